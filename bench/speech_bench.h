// What the speech benchmarks share: the two-person call of scripts/make-speech-fixtures.sh, the
// recordings they make of it, a scratch folder for their files and the load of the shared machine
// they print beside their figures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace purrnote::bench {

// The interleaved 16-bit frames of FIXTURES/call.wav, a canonical 24 kHz stereo WAV.
std::vector<std::int16_t> callFrames(const std::filesystem::path& fixtures);

// The first `seconds` of those frames (all of them when there are fewer) as a native recording in
// a recording folder of its own under `folder`, named by `name`; returns the WAV's path.
std::filesystem::path writeCallRecording(const std::filesystem::path& folder, const std::wstring& name,
                                         const std::vector<std::int16_t>& frames, double seconds);

// Runs body with a new folder under the temporary folder and removes the folder afterwards; a
// failure is printed. Returns the benchmark's exit code.
int inScratchFolder(const std::function<void(const std::filesystem::path& folder)>& body);

// The host's load averages over 1, 5 and 15 minutes, as uptime prints them.
std::string loadAverage();

}  // namespace purrnote::bench
