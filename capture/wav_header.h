// The 44-byte header of the only WAV format Purrnote records: 24 kHz, 16-bit PCM, 1 or 2 channels.
#pragma once

#include <array>
#include <cstdint>

namespace purrnote {

inline constexpr std::uint32_t recordingRate = 24000;
inline constexpr std::uint32_t wavHeaderSize = 44;
// Samples (of all channels) a data chunk may hold: one more and its RIFF size, data size + 36,
// would no longer fit in 32 bits.
inline constexpr std::uint64_t wavSampleLimit = 2147483630;

std::array<std::uint8_t, wavHeaderSize> wavHeader(std::uint32_t channels, std::uint64_t frames);

}  // namespace purrnote
