// A stand-in voice detector for pipeline tests: whatever is louder than a quiet room is speech,
// padded and merged as the real detector does, and every call is counted.
#pragma once

#include <atomic>
#include <cmath>
#include <memory>

#include "transcription/voice_detector.h"

namespace purrnote::testing {

class FakeDetector final : public VoiceDetector {
 public:
  explicit FakeDetector(std::shared_ptr<std::atomic<int>> calls) : calls_(std::move(calls)) {}

  std::vector<SpeechRegion> speech(std::span<const float> samples) override {
    ++*calls_;
    constexpr std::size_t pad = 480;     // 30 ms
    constexpr std::size_t merge = 3200;  // gaps under 0.2 s
    std::vector<SpeechRegion> regions;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (std::fabs(samples[i]) < 0.01f) continue;
      const std::size_t start = i > pad ? i - pad : 0;
      if (!regions.empty() && start <= regions.back().end + merge)
        regions.back().end = std::min(i + 1 + pad, samples.size());
      else
        regions.push_back({start, std::min(i + 1 + pad, samples.size())});
    }
    return regions;
  }

 private:
  std::shared_ptr<std::atomic<int>> calls_;
};

inline VoiceDetectorFactory fakeDetector(const std::shared_ptr<std::atomic<int>>& calls) {
  return [calls] { return std::make_unique<FakeDetector>(calls); };
}

}  // namespace purrnote::testing
