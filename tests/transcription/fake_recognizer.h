// A stand-in speech engine for pipeline tests: one segment per decoded channel that spans its
// non-silent samples, and a record of every call.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transcription/pipeline.h"

namespace purrnote::testing {

struct DecodeCall {
  double offset = 0;
  std::string source;
  std::size_t samples = 0;
};

struct FakeSpeech {
  std::mutex mutex;
  std::vector<DecodeCall> calls;
  bool startOnGPU = false;
  int gpuFailsAtCall = -1;  // this call's GPU run fails and is repeated on the CPU
  // Runs inside decode with the call's index.
  std::function<void(std::size_t)> onDecode;

  std::vector<DecodeCall> callsSoFar() {
    const std::lock_guard lock(mutex);
    return calls;
  }
};

class FakeRecognizer : public Recognizer {
 public:
  explicit FakeRecognizer(std::shared_ptr<FakeSpeech> speech)
      : speech_(std::move(speech)), gpu_(speech_->startOnGPU) {}

  bool usesGPU() const override { return gpu_; }

  void decode(std::span<const float> samples, double offset, const std::string& source, const std::string&,
              const std::function<bool()>& cancel, std::vector<Segment>& segments,
              const std::function<void(int)>& progress,
              const std::function<void(CpuFallback)>& fallback) override {
    std::size_t index = 0;
    {
      const std::lock_guard lock(speech_->mutex);
      index = speech_->calls.size();
      speech_->calls.push_back({offset, source, samples.size()});
    }
    if (speech_->onDecode) speech_->onDecode(index);
    if (progress) progress(50);
    if (gpu_ && static_cast<int>(index) == speech_->gpuFailsAtCall) {
      fallback(CpuFallback::switching);
      progress(0);
      gpu_ = false;
      fallback(CpuFallback::decodingAgain);
    }
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (std::fabs(samples[i]) < 6e-5f) continue;
      first = std::min(first, i);
      last = i;
    }
    if (first == samples.size() || (cancel && cancel())) return;
    segments.push_back({offset + first / 16000.0, offset + (last + 1) / 16000.0,
                        source + " " + std::to_string(static_cast<int>(offset)), source});
  }

 private:
  std::shared_ptr<FakeSpeech> speech_;
  bool gpu_;
};

inline RecognizerFactory fakeRecognizer(const std::shared_ptr<FakeSpeech>& speech) {
  return [speech](const std::filesystem::path&, SpeechDevice, const std::vector<std::string>&) {
    return std::make_unique<FakeRecognizer>(speech);
  };
}

}  // namespace purrnote::testing
