// Publishing recordings that a crash left under their in-progress name.
#include "app/recording/interrupted_recordings.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

#include "capture/wav_header.h"
#include "library/listing.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/publish.h"
#include "storage/recording_names.h"

namespace purrnote {

namespace {

constexpr std::wstring_view inProgressSuffix = L".recording.wav";

bool readExactly(HANDLE file, void* buffer, DWORD size) {
  DWORD read = 0;
  return ReadFile(file, buffer, size, &read, nullptr) && read == size;
}

// Whether any sample of the data is not zero: pure digital silence is no recording.
bool holdsSound(HANDLE file, std::uint64_t bytes) {
  LARGE_INTEGER start{};
  start.QuadPart = wavHeaderSize;
  if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return false;
  std::vector<char> buffer(1 << 16);
  while (bytes > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(bytes, buffer.size()));
    if (!readExactly(file, buffer.data(), chunk)) return false;
    if (std::any_of(buffer.begin(), buffer.begin() + chunk, [](char c) { return c != 0; })) return true;
    bytes -= chunk;
  }
  return false;
}

bool isInProgressName(const std::filesystem::path& path) {
  const std::wstring name = path.filename().wstring();
  return name.size() > inProgressSuffix.size() && name.ends_with(inProgressSuffix);
}

}  // namespace

std::filesystem::path publishInterruptedRecording(const std::filesystem::path& inProgress) {
  if (!isInProgressName(inProgress)) return {};
  const std::wstring name = inProgress.filename().wstring();
  const std::filesystem::path finalPath =
      inProgress.parent_path() / (name.substr(0, name.size() - inProgressSuffix.size()) + L".wav");
  {
    // No sharing: a file that a running capture (of any session) still writes stays untouched.
    File file(CreateFileW(inProgress.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        info.nNumberOfLinks != 1)
      return {};
    char header[wavHeaderSize]{};
    if (!readExactly(file.get(), header, wavHeaderSize)) return {};
    const int channels = nativeWavHeaderChannels(std::string_view(header, 36));
    if (channels == 0) return {};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size) || size.QuadPart < static_cast<LONGLONG>(wavHeaderSize)) return {};
    const std::uint64_t blockAlign = 2u * static_cast<std::uint64_t>(channels);
    const std::uint64_t frames =
        std::min<std::uint64_t>((static_cast<std::uint64_t>(size.QuadPart) - wavHeaderSize) / blockAlign,
                                wavSampleLimit / static_cast<std::uint64_t>(channels));
    if (frames == 0 || !holdsSound(file.get(), frames * blockAlign)) return {};
    // Cut a partly written last frame and anything beyond the header's limit.
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(wavHeaderSize + frames * blockAlign);
    if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.get())) return {};
    const auto fixed = wavHeader(static_cast<std::uint32_t>(channels), frames);
    LARGE_INTEGER start{};
    DWORD written = 0;
    if (!SetFilePointerEx(file.get(), start, nullptr, FILE_BEGIN) ||
        !WriteFile(file.get(), fixed.data(), wavHeaderSize, &written, nullptr) || written != wavHeaderSize ||
        !FlushFileBuffers(file.get()))
      return {};
  }
  // As the writer publishes: never over an existing file.
  if (publishByRename(inProgress, finalPath, Replacing::no) != ERROR_SUCCESS) return {};
  return finalPath;
}

std::vector<std::filesystem::path> publishInterruptedRecordings(const Destinations& destinations) {
  // Listed first, published afterwards: renaming while a folder is enumerated may skip entries.
  std::vector<std::filesystem::path> candidates;
  for (const std::filesystem::path& destination : destinations) {
    if (destination.empty()) continue;
    // The long-path form: a recording's files may lie beyond 260 characters.
    std::filesystem::path checked;
    try {
      checked = checkedDirectory(destination);
    } catch (const std::exception&) {
      continue;
    }
    eachFolderEntry(checked, [&](const WIN32_FIND_DATAW& folder) {
      const std::filesystem::path folderPath = checked / folder.cFileName;
      if ((folder.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
              FILE_ATTRIBUTE_DIRECTORY ||
          groupedRecordingName(folderPath).empty())
        return;
      eachFolderEntry(folderPath, [&](const WIN32_FIND_DATAW& file) {
        const std::filesystem::path filePath = folderPath / file.cFileName;
        if (isInProgressName(filePath)) candidates.push_back(filePath);
      });
    });
  }
  std::vector<std::filesystem::path> published;
  for (const std::filesystem::path& candidate : candidates) {
    const std::filesystem::path finalPath = publishInterruptedRecording(candidate);
    if (!finalPath.empty()) published.push_back(finalPath);
  }
  return published;
}

std::wstring interruptedRecordingsStatus(const std::vector<std::filesystem::path>& published) {
  if (published.empty()) return {};
  if (published.size() == 1)
    return L"Восстановлена прерванная запись: " + published.front().filename().wstring() + L".";
  return L"Восстановлены прерванные записи: " + std::to_wstring(published.size()) + L".";
}

}  // namespace purrnote
