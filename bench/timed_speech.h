// The real speech engine behind the pipeline's seam, for benchmarks: a chosen library and thread
// count, a record of every window it was handed (its channel, its language, its engine time),
// and, when asked, one marker segment per window over the window's whole sound, so that a
// benchmark sees when each window's text reached the transcript even for a model without
// weights, which recognises no words.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "transcription/pipeline.h"
#include "transcription/speech.h"

namespace purrnote::bench {

inline constexpr char windowMarker[] = "\x01window";

struct TimedWindow {
  std::string source;
  std::string language;  // as handed to the engine; empty: the engine found it
  double seconds = 0;    // of 16 kHz audio
  double engineSeconds = 0;
};

struct TimedSpeechOptions {
  int threads = 1;
  // How the program recognised before the language was kept: every window finds it again.
  bool everyWindowFindsLanguage = false;
  bool markWindows = false;
};

class TimedSpeech final : public Recognizer {
 public:
  TimedSpeech(const std::filesystem::path& model, SpeechLibrary& library, TimedSpeechOptions options,
              std::shared_ptr<std::vector<TimedWindow>> windows)
      : speech_(model, SpeechDevice::cpu, {}, library), options_(options), windows_(std::move(windows)) {
    speech_.setThreads(options.threads);
  }

  bool usesGPU() const override { return speech_.usesGPU(); }
  std::string deviceName() const override { return speech_.deviceName(); }
  std::string language() const override { return speech_.language(); }

  void decode(std::span<const float> samples, double offset, const std::string& source,
              const std::string& language, const std::function<bool()>& cancel,
              std::vector<Segment>& segments, const std::function<void(int)>& progress,
              const std::function<void(CpuFallback)>& fallback) override {
    const std::string handed = options_.everyWindowFindsLanguage ? std::string() : language;
    const auto start = std::chrono::steady_clock::now();
    speech_.decode(samples, offset, source, handed, cancel, segments, progress, fallback);
    const double engine = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    windows_->push_back({source, handed, static_cast<double>(samples.size()) / 16000, engine});
    if (options_.markWindows && !samples.empty())
      segments.push_back(
          {offset, offset + static_cast<double>(samples.size()) / 16000, windowMarker, source});
  }

 private:
  Speech speech_;
  TimedSpeechOptions options_;
  std::shared_ptr<std::vector<TimedWindow>> windows_;
};

inline RecognizerFactory timedSpeech(SpeechLibrary& library, TimedSpeechOptions options,
                                     const std::shared_ptr<std::vector<TimedWindow>>& windows) {
  return [&library, options, windows](const std::filesystem::path& model, SpeechDevice,
                                      const std::vector<std::string>&) {
    return std::make_unique<TimedSpeech>(model, library, options, windows);
  };
}

}  // namespace purrnote::bench
