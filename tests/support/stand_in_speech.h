// A speech engine and a voice detector for test configurations of the application: every
// stretch with sound is speech, and every decoded window yields the same words over its whole
// span, so runs publish real packages without a real model.
#pragma once

#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "transcription/pipeline.h"
#include "transcription/voice_detector.h"

namespace purrnote::testing {

inline constexpr char standInWords[] = "Проверка связи.";

class StandInRecognizer final : public Recognizer {
 public:
  // Each channel may take its time (in tenths of a second), so that a run can be watched.
  explicit StandInRecognizer(int tenths = 0) : tenths_(tenths) {}
  bool usesGPU() const override { return false; }
  void decode(std::span<const float> samples, double offset, const std::string& source, const std::string&,
              const std::function<bool()>& cancel, std::vector<Segment>& segments,
              const std::function<void(int)>& progress, const std::function<void(CpuFallback)>&) override {
    for (int i = 0; i < tenths_ && !(cancel && cancel()); ++i) {
      Sleep(100);
      if (progress) progress(i * 100 / tenths_);
    }
    if (progress) progress(100);
    if (samples.empty()) return;
    segments.push_back({offset, offset + samples.size() / 16000.0, standInWords, source});
  }

 private:
  int tenths_;
};

// Whatever is not digital silence is speech: the test sound server's tones become text, padded
// by 30 ms on each side as the real detector pads what it finds.
class StandInDetector final : public VoiceDetector {
 public:
  std::vector<SpeechRegion> speech(std::span<const float> samples) override {
    constexpr std::size_t pad = 480;
    const auto sound = [](float sample) { return sample >= 6e-5f || sample <= -6e-5f; };
    const auto first = std::find_if(samples.begin(), samples.end(), sound);
    if (first == samples.end()) return {};
    const auto last = std::find_if(samples.rbegin(), samples.rend(), sound);
    const auto start = static_cast<std::size_t>(first - samples.begin());
    const std::size_t end = samples.size() - static_cast<std::size_t>(last - samples.rbegin());
    return {{start > pad ? start - pad : 0, std::min(end + pad, samples.size())}};
  }
};

inline VoiceDetectorFactory standInDetector() {
  return [] { return std::make_unique<StandInDetector>(); };
}

inline RecognizerFactory standInSpeech(int tenths = 0) {
  return [tenths](const std::filesystem::path&, SpeechDevice, const std::vector<std::string>&) {
    return std::make_unique<StandInRecognizer>(tenths);
  };
}

}  // namespace purrnote::testing
