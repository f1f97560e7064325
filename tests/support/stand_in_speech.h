// A speech engine for test configurations of the application: every decoded channel yields
// the same words over its whole span, so runs publish real packages without a real model.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "transcription/pipeline.h"

namespace purrnote::testing {

inline constexpr char standInWords[] = "Проверка связи.";

class StandInRecognizer final : public Recognizer {
 public:
  bool usesGPU() const override { return false; }
  void decode(std::span<const float> samples, double offset, const std::string& source, const std::string&,
              const std::function<bool()>&, std::vector<Segment>& segments,
              const std::function<void(int)>& progress, const std::function<void(CpuFallback)>&) override {
    if (progress) progress(100);
    if (samples.empty()) return;
    segments.push_back({offset, offset + samples.size() / 16000.0, standInWords, source});
  }
};

inline RecognizerFactory standInSpeech() {
  return [](const std::filesystem::path&, SpeechDevice, const std::vector<std::string>&) {
    return std::make_unique<StandInRecognizer>();
  };
}

}  // namespace purrnote::testing
