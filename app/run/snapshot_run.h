// The "--snapshot=DIR" run: two pictures of the panel in the dark violet theme, then exit.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string_view>

namespace purrnote {

// The folder of a snapshot run when the raw command line (without the program) begins with
// "--snapshot="; surrounding quotes of the folder are dropped.
std::optional<std::filesystem::path> snapshotFolder(std::wstring_view commandLine);

// Writes "windows-recording.bmp" and "windows-settings.bmp" into the folder with default
// settings (the user's are never read); 0 on success, 1 on failure.
int runSnapshot(HINSTANCE instance, const std::filesystem::path& folder);

}  // namespace purrnote
