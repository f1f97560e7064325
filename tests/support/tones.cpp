#include "tests/support/tones.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace purrnote::testing {

StereoChannels stereoChannels(std::string_view file) {
  StereoChannels channels;
  for (std::size_t at = 44; at + 4 <= file.size(); at += 4) {
    std::int16_t left, right;
    std::memcpy(&left, file.data() + at, 2);
    std::memcpy(&right, file.data() + at + 2, 2);
    channels.left.push_back(left / 32767.0);
    channels.right.push_back(right / 32767.0);
  }
  return channels;
}

double tonePower(const std::vector<double>& channel, double frequency) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / 24000);
  double sum = 0;
  for (std::size_t at = 0; at + 480 <= channel.size(); at += 480) {
    double previous = 0, beforePrevious = 0;
    for (std::size_t i = at; i < at + 480; ++i) {
      const double current = channel[i] + coefficient * previous - beforePrevious;
      beforePrevious = previous;
      previous = current;
    }
    sum += previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  }
  return sum;
}

std::vector<float> toneAt(std::size_t silenceBefore, std::size_t length, std::size_t total) {
  std::vector<float> samples(total, 0.0f);
  for (std::size_t i = 0; i < length; ++i)
    samples[silenceBefore + i] =
        0.3f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / 16000));
  return samples;
}

}  // namespace purrnote::testing
