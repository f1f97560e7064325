#include "capture/wav_header.h"

#include <cstring>

namespace purrnote {

namespace {

void put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

std::array<std::uint8_t, wavHeaderSize> wavHeader(std::uint32_t channels, std::uint64_t frames) {
  // Callers keep frames × channels below wavSampleLimit, so the sizes fit in 32 bits.
  const auto dataSize = static_cast<std::uint32_t>(frames * channels * 2);
  std::array<std::uint8_t, wavHeaderSize> header{};
  std::uint8_t* at = header.data();
  std::memcpy(at, "RIFF", 4);
  put32(at + 4, 36 + dataSize);
  std::memcpy(at + 8, "WAVEfmt ", 8);
  put32(at + 16, 16);
  put16(at + 20, 1);
  put16(at + 22, static_cast<std::uint16_t>(channels));
  put32(at + 24, recordingRate);
  put32(at + 28, recordingRate * 2 * channels);
  put16(at + 32, static_cast<std::uint16_t>(2 * channels));
  put16(at + 34, 16);
  std::memcpy(at + 36, "data", 4);
  put32(at + 40, dataSize);
  return header;
}

}  // namespace purrnote
