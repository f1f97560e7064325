// Builds WAV files for the transcription tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace purrnote::testing {

// A canonical 44-byte-header PCM WAV with the given interleaved 16-bit samples.
inline std::string wavBytes(std::uint32_t channels, std::uint32_t rate,
                            const std::vector<std::int16_t>& samples) {
  const auto u32 = [](std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  const auto u16 = [](std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
  };
  const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  std::string wav = "RIFF";
  u32(wav, 36 + dataSize);
  wav += "WAVEfmt ";
  u32(wav, 16);
  u16(wav, 1);
  u16(wav, channels);
  u32(wav, rate);
  u32(wav, rate * channels * 2);
  u16(wav, channels * 2);
  u16(wav, 16);
  wav += "data";
  u32(wav, dataSize);
  const size_t header = wav.size();
  wav.resize(header + dataSize);
  std::memcpy(wav.data() + header, samples.data(), dataSize);
  return wav;
}

// Interleaved frames whose channel c of frame i is a distinct, recognisable value.
inline std::vector<std::int16_t> numberedFrames(std::size_t frames, std::uint32_t channels) {
  std::vector<std::int16_t> samples(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (std::uint32_t c = 0; c < channels; ++c)
      samples[i * channels + c] = static_cast<std::int16_t>(
          c == 0 ? static_cast<int>(i % 20000) - 10000 : static_cast<int>((i * 7 + c) % 30000) - 15000);
  return samples;
}

}  // namespace purrnote::testing
