// Directory scans for finished recordings, shared by the recent list and the recordings command.
#include "library/listing.h"

#include <string_view>

#include "foundation/errors.h"
#include "foundation/handles.h"
#include "storage/recording_names.h"

namespace purrnote {

namespace {

bool endsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  const std::wstring_view tail = text.substr(text.size() - suffix.size());
  return CompareStringOrdinal(tail.data(), static_cast<int>(tail.size()), suffix.data(),
                              static_cast<int>(suffix.size()), TRUE) == CSTR_EQUAL;
}

FILETIME listingTime(const WIN32_FILE_ATTRIBUTE_DATA& attributes) {
  const FILETIME created = attributes.ftCreationTime;
  return created.dwLowDateTime == 0 && created.dwHighDateTime == 0 ? attributes.ftLastWriteTime : created;
}

}  // namespace

bool eachFolderEntry(const std::filesystem::path& folder,
                     const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
  WIN32_FIND_DATAW entry{};
  const FindHandle find(FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") visit(entry);
  } while (FindNextFileW(find.get(), &entry));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

bool wavFile(const std::filesystem::path& path, WIN32_FILE_ATTRIBUTE_DATA& attributes) {
  const std::wstring name = path.filename().wstring();
  if (name.size() < 4 || name.front() == L'.' || !endsWithNoCase(name, L".wav") ||
      endsWithNoCase(name, L".recording.wav"))
    return false;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return false;
  return !(attributes.dwFileAttributes &
           (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::optional<std::filesystem::path> groupedWav(const std::filesystem::path& folder,
                                                WIN32_FILE_ATTRIBUTE_DATA& attributes) {
  const std::filesystem::path expected = folder / groupedRecordingName(folder);
  if (wavFile(expected, attributes)) return expected;
  std::filesystem::path lastWav, lastCompatible;
  int wavs = 0, compatible = 0;
  const bool complete = eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    const std::filesystem::path path = folder / entry.cFileName;
    WIN32_FILE_ATTRIBUTE_DATA ignored{};
    if (!wavFile(path, ignored)) return;
    ++wavs;
    lastWav = path;
    if (compatibleRecordingName(path)) {
      ++compatible;
      lastCompatible = path;
    }
  });
  if (!complete) return std::nullopt;
  std::filesystem::path chosen;
  if (compatible == 1)
    chosen = lastCompatible;
  else if (compatible == 0 && wavs == 1)
    chosen = lastWav;
  else
    return std::nullopt;
  if (!wavFile(chosen, attributes)) return std::nullopt;
  return chosen;
}

std::vector<FoundRecording> recordingsIn(const std::filesystem::path& folder) {
  std::vector<FoundRecording> found;
  const bool complete = eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    const std::filesystem::path path = folder / entry.cFileName;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    std::optional<std::filesystem::path> candidate;
    if (wavFile(path, attributes)) {
      candidate = path;
    } else if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY |
                                          FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY &&
               !groupedRecordingName(path).empty()) {
      candidate = groupedWav(path, attributes);
    }
    if (candidate) found.push_back({std::move(*candidate), listingTime(attributes)});
  });
  if (!complete) fail("Не удалось прочитать папку записей.");
  return found;
}

}  // namespace purrnote
