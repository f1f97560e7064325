// What the name of a folder or WAV tells about a recording: ours, the macOS edition's, or neither.
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

namespace purrnote {

// Folder names written here: "2025-03-14 09-05-07", optionally with " 3F2A91C0" (either case).
extern const std::wregex windowsRecordingName;
// Folder names written by the macOS edition: "Purrnote 2025-03-14 09-05-07 3F2A91C0".
extern const std::wregex macRecordingName;
// Stem of the WAV in a macOS-edition folder: "2025-03-14 09-05-07 01h02m03s 3F2A91C0".
const std::wregex& macFile();

// The folder name for a recording started at this local time.
std::wstring recordingFolderName(int year, int month, int day, int hour, int minute, int second);

// Name of the WAV a recording folder is expected to hold; empty when the folder's last path
// element is not a recording folder name.
std::wstring groupedRecordingName(const std::filesystem::path& folder);

// The path names a recording WAV inside its own recording folder (by name alone).
bool compatibleRecordingName(const std::filesystem::path& path);

// Channel count (1 or 2) when the first 36 bytes describe the native format (24 kHz, 16-bit
// integer PCM); 0 for anything else, including fewer bytes.
int nativeWavHeaderChannels(std::string_view firstBytes);

}  // namespace purrnote
