// Recordings laid out as the recent list finds them, for the self-check runs and the tests: a
// dated stereo recording in the program's own format with its title, and a published package.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "storage/transcript_package.h"

namespace purrnote {

// `seconds` of silence in the recorded format (24 kHz, 16-bit, two channels) at `path`, its
// folders made, its last-write time 2025-03-14 09:mm UTC with the hour moved back by
// `hoursBack`, and its title saved when one is given.
std::filesystem::path putRecording(const std::filesystem::path& path, WORD minute,
                                   const std::wstring& title = L"", double seconds = 1, WORD hoursBack = 0);

// Publishes a transcript package of `wav` with these lines in its folder's "Transcripts", the
// way a finished job does for a recording in a folder of its own.
void putPackage(const std::filesystem::path& wav, const std::vector<Segment>& segments, double duration);

}  // namespace purrnote
