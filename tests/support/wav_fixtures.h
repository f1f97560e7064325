// Small WAV files, file times and JSON strings for tests of recordings on disk.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace purrnote::testing {

// A PCM WAV of dataBytes bytes of the given fill byte.
std::string wavBytes(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits,
                     std::uint32_t dataBytes, char fill = 0);

// A 16-bit PCM WAV holding the given interleaved samples.
std::string wavBytes(std::uint32_t channels, std::uint32_t sampleRate,
                     const std::vector<std::int16_t>& samples);

// Interleaved frames whose channel c of frame i is a distinct, recognisable value.
std::vector<std::int16_t> numberedFrames(std::size_t frames, std::uint32_t channels);

// 24 kHz mono 16-bit with 48 000 data bytes: one second.
inline std::string oneSecondWav(char fill = 0) {
  return wavBytes(1, 24000, 16, 48000, fill);
}

// Sets the creation and last-write time of a file or folder (UTC).
void setFileTime(const std::filesystem::path& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                 WORD second = 0);

// The JSON text of a string, the way the command prints it.
std::string jsonString(const std::string& text);

}  // namespace purrnote::testing
