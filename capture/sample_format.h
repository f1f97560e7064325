// The sample formats a capture device may deliver, and their conversion to one mono channel.
#pragma once

#include <windows.h>
#include <mmreg.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace purrnote {

// What the capture loop needs to know about a device's mix format.
struct SampleFormat {
  bool floating = false;   // 32-bit IEEE float; otherwise integer PCM
  std::uint32_t bits = 0;  // container bits per sample: 8, 16, 24 or 32
  std::uint32_t channels = 0;
  std::uint32_t rate = 0;  // frames per second
  std::uint32_t bytesPerFrame = 0;
};

// Accepts integer PCM of 8, 16, 24 or 32 bits and 32-bit float, plain or extensible;
// anything else fails with the sentence the user would see for that device.
SampleFormat sampleFormat(const WAVEFORMATEX& format);

// The average of the channels of every frame, full scale 1.0. Float samples that are NaN or
// infinite count as 0; integer samples are left-aligned to 32 bits and scaled by 2^-31.
void convertToMono(const std::byte* data, std::uint32_t frames, const SampleFormat& format,
                   std::vector<float>& mono);

}  // namespace purrnote
