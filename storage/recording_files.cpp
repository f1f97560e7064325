#include "storage/recording_files.h"

#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/recording_names.h"
#include "foundation/text.h"

namespace purrnote {

int nativeWavChannels(const std::filesystem::path& path) {
  const File file(CreateFileW(path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) return 0;
  char bytes[36];
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes, sizeof bytes, &read, nullptr)) return 0;
  return nativeWavHeaderChannels(std::string_view(bytes, read));
}

bool compatibleFolder(const std::filesystem::path& path) {
  if (!compatibleRecordingName(path)) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  return nativeWavChannels(path) != 0;
}

RecordingPaths createRecordingFolder(const std::filesystem::path& destination) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return createRecordingFolder(destination, now);
}

RecordingPaths createRecordingFolder(const std::filesystem::path& destination, const SYSTEMTIME& localTime) {
  std::wstring name = recordingFolderName(localTime.wYear, localTime.wMonth, localTime.wDay, localTime.wHour,
                                          localTime.wMinute, localTime.wSecond);
  // One retry only: a second collision is left to privateDirectory, which refuses it.
  if (GetFileAttributesW((destination / name).c_str()) != INVALID_FILE_ATTRIBUTES)
    name += L" " + uniqueText().substr(0, 8);
  RecordingPaths paths;
  paths.folder = destination / name;
  privateDirectory(paths.folder);
  paths.inProgressPath = paths.folder / (name + L".recording.wav");
  paths.finalPath = paths.folder / (name + L".wav");
  return paths;
}

}  // namespace purrnote
