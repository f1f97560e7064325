// Reading back the header fields of a recorded WAV in tests.
#pragma once

#include <cstdint>
#include <string>

namespace purrnote::testing {

struct WavFacts {
  std::string riff, wave, fmt, data;
  std::uint32_t riffSize = 0, fmtSize = 0, rate = 0, byteRate = 0, dataSize = 0;
  std::uint16_t format = 0, channels = 0, blockAlign = 0, bits = 0;
};

inline std::uint32_t littleEndian(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
  return value;
}

inline WavFacts wavFacts(const std::string& bytes) {
  WavFacts facts;
  facts.riff = bytes.substr(0, 4);
  facts.riffSize = littleEndian(bytes, 4, 4);
  facts.wave = bytes.substr(8, 4);
  facts.fmt = bytes.substr(12, 4);
  facts.fmtSize = littleEndian(bytes, 16, 4);
  facts.format = static_cast<std::uint16_t>(littleEndian(bytes, 20, 2));
  facts.channels = static_cast<std::uint16_t>(littleEndian(bytes, 22, 2));
  facts.rate = littleEndian(bytes, 24, 4);
  facts.byteRate = littleEndian(bytes, 28, 4);
  facts.blockAlign = static_cast<std::uint16_t>(littleEndian(bytes, 32, 2));
  facts.bits = static_cast<std::uint16_t>(littleEndian(bytes, 34, 2));
  facts.data = bytes.substr(36, 4);
  facts.dataSize = littleEndian(bytes, 40, 4);
  return facts;
}

// A recognisable, never-zero sample for frame `frame` of channel `channel`.
inline std::int16_t patternSample(std::uint64_t frame, std::uint32_t channel) {
  return static_cast<std::int16_t>((frame * 7 + channel * 3) % 20000 + 1);
}

}  // namespace purrnote::testing
