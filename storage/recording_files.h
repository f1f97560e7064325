// Recording folders and WAVs on disk: recognising them and creating a new one.
#pragma once

#include <windows.h>

#include <filesystem>

namespace purrnote {

// Channel count of a WAV that begins with the native format; 0 otherwise or when unreadable.
int nativeWavChannels(const std::filesystem::path& path);

// A recording of this application (or its macOS edition) in the native format: the name fits,
// the file exists, is neither a folder nor a link, and its header is native.
bool compatibleFolder(const std::filesystem::path& path);

struct RecordingPaths {
  std::filesystem::path folder;
  std::filesystem::path inProgressPath;  // name + ".recording.wav"
  std::filesystem::path finalPath;       // name + ".wav"
};

// Creates the private folder of a recording started now (local time) in the destination. When
// the name is taken, one retry adds 8 characters of a fresh GUID; a second collision fails.
RecordingPaths createRecordingFolder(const std::filesystem::path& destination);
RecordingPaths createRecordingFolder(const std::filesystem::path& destination, const SYSTEMTIME& localTime);

}  // namespace purrnote
