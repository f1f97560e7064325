// Finding finished recordings in a destination folder: loose WAVs and grouped recording folders.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace purrnote {

// One finished recording of a destination.
struct FoundRecording {
  std::filesystem::path path;  // as the directory scan produced it, with the long-path prefix
  FILETIME time{};             // creation time, or last-write time when that is zero
};

// Calls visit for every entry of a folder except "." and ".."; false when the folder could not
// be read to its end. An empty drive root, which lacks even "." and "..", is read to its end.
bool eachFolderEntry(const std::filesystem::path& folder,
                     const std::function<void(const WIN32_FIND_DATAW&)>& visit);

// A visible, finished WAV file (not in progress, not hidden, not a folder or link); its
// attributes are returned for the listing's time.
bool wavFile(const std::filesystem::path& path, WIN32_FILE_ATTRIBUTE_DATA& attributes);

// The one WAV that a recording folder inside a destination stands for, if any.
std::optional<std::filesystem::path> groupedWav(const std::filesystem::path& folder,
                                                WIN32_FILE_ATTRIBUTE_DATA& attributes);

// Every recording directly in a checked destination folder, in directory order; fails when
// the folder cannot be read to its end.
std::vector<FoundRecording> recordingsIn(const std::filesystem::path& folder);

}  // namespace purrnote
