// A stand-in speech engine for pipeline tests: one segment per decoded channel that spans its
// non-silent samples (or one per burst of sound), the language it was asked for or, asked to
// find it, the one it is told to hear, and a record of every call.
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
  std::string language;  // as handed to the engine; empty asks it to find the language
};

struct FakeSpeech {
  std::mutex mutex;
  std::vector<DecodeCall> calls;
  bool startOnGPU = false;
  int gpuFailsAtCall = -1;  // this call's GPU run fails and is repeated on the CPU
  // One segment for each burst of sound, bursts parted by at least 0.05 s of silence, so that
  // a test sees where every sound it recorded landed.
  bool segmentPerBurst = false;
  // What a call that is asked to find the language finds; a call with no sound, like the real
  // engine, runs nothing and tells nothing.
  std::string heard = "ru";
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
  std::string language() const override { return language_; }

  void decode(std::span<const float> samples, double offset, const std::string& source,
              const std::string& language, const std::function<bool()>& cancel,
              std::vector<Segment>& segments, const std::function<void(int)>& progress,
              const std::function<void(CpuFallback)>& fallback) override {
    std::size_t index = 0;
    {
      const std::lock_guard lock(speech_->mutex);
      index = speech_->calls.size();
      speech_->calls.push_back({offset, source, samples.size(), language});
    }
    language_.clear();
    if (speech_->onDecode) speech_->onDecode(index);
    if (progress) progress(50);
    if (gpu_ && static_cast<int>(index) == speech_->gpuFailsAtCall) {
      fallback(CpuFallback::switching);
      progress(0);
      gpu_ = false;
      fallback(CpuFallback::decodingAgain);
    }
    if (cancel && cancel()) return;
    const std::size_t parting = speech_->segmentPerBurst ? 800 : samples.size();
    std::size_t first = samples.size();
    std::size_t last = 0;
    const auto emit = [&] {
      if (first == samples.size()) return;
      segments.push_back({offset + first / 16000.0, offset + (last + 1) / 16000.0,
                          source + " " + std::to_string(static_cast<int>(offset)), source});
      first = samples.size();
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (std::fabs(samples[i]) < 6e-5f) continue;
      if (first != samples.size() && i - last > parting) emit();
      if (first == samples.size()) first = i;
      last = i;
    }
    if (first != samples.size()) language_ = language.empty() ? speech_->heard : language;
    emit();
  }

 private:
  std::shared_ptr<FakeSpeech> speech_;
  bool gpu_;
  std::string language_;
};

inline RecognizerFactory fakeRecognizer(const std::shared_ptr<FakeSpeech>& speech) {
  return [speech](const std::filesystem::path&, SpeechDevice, const std::vector<std::string>&) {
    return std::make_unique<FakeRecognizer>(speech);
  };
}

}  // namespace purrnote::testing
