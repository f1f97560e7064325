// The voice detector in front of the speech engine: where a stretch of one channel holds speech.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "transcription/speech_packing.h"

struct whisper_vad_context;

namespace purrnote {

class VoiceDetector {
 public:
  virtual ~VoiceDetector() = default;
  // The speech in 16 kHz mono samples, padding included, in order.
  virtual std::vector<SpeechRegion> speech(std::span<const float> samples) = 0;
};

using VoiceDetectorFactory = std::function<std::unique_ptr<VoiceDetector>()>;

// Silero VAD v5 run by whisper.cpp, from the model built into the program.
class SileroDetector final : public VoiceDetector {
 public:
  // Checks the built-in model's digest ("Детектор речи повреждён.") and loads it
  // ("Не удалось загрузить детектор речи.").
  SileroDetector();
  ~SileroDetector() override;
  SileroDetector(const SileroDetector&) = delete;
  SileroDetector& operator=(const SileroDetector&) = delete;

  std::vector<SpeechRegion> speech(std::span<const float> samples) override;
  // The probability of speech in each 512-sample window (32 ms), the detector state starting
  // afresh; "Ошибка детектора речи." when the library fails.
  std::vector<float> probabilities(std::span<const float> samples);

 private:
  whisper_vad_context* context_ = nullptr;
};

// The built-in model in whisper.cpp's layout, after its SHA-256 was found to be the one the
// build converted; "Детектор речи повреждён." otherwise.
std::span<const std::byte> voiceDetectorModel();

}  // namespace purrnote
