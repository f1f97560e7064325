// Generated recordings for the benchmarks: silent WAVs in the recorded format and destination
// folders holding thousands of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace purrnote::bench {

// A 24 kHz 16-bit WAV of silence with one or two channels.
std::string silentWav(std::uint32_t channels, unsigned milliseconds);

// Creates a new file with the bytes; throws when it exists or cannot be written.
void writeNewFile(const std::filesystem::path& path, const std::string& bytes);

// `count` recordings numbered from `first`: every other one a loose "Встреча N.wav", the rest
// in recording folders of their own ("2026-MM-DD hh-mm-ss NNNNNNNN").
void makeRecordingFolder(const std::filesystem::path& folder, int first, int count);

}  // namespace purrnote::bench
