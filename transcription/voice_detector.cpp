// Silero VAD through whisper.cpp's own voice-activity code.
#include "transcription/voice_detector.h"

#include <whisper.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/errors.h"
#include "transcription/engine_api.h"
#include "transcription/speech_backends.h"

namespace purrnote {

namespace {

constexpr const char* detectorFailed = "Ошибка детектора речи.";

// whisper.cpp reads the model through a loader; ours reads the built-in bytes.
struct ModelBytes {
  std::span<const std::byte> bytes;
  std::size_t at = 0;

  static size_t read(void* context, void* output, size_t size) {
    auto& model = *static_cast<ModelBytes*>(context);
    const std::size_t count = std::min(size, model.bytes.size() - model.at);
    std::memcpy(output, model.bytes.data() + model.at, count);
    model.at += count;
    return count;
  }
  static bool eof(void* context) {
    const auto& model = *static_cast<ModelBytes*>(context);
    return model.at >= model.bytes.size();
  }
  static void close(void*) {}
};

int sampleCount(std::span<const float> samples) {
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) fail(detectorFailed);
  return static_cast<int>(samples.size());
}

}  // namespace

SileroDetector::SileroDetector() {
  ModelBytes model{voiceDetectorModel()};
  // The detector runs on ggml's CPU backend, which is loaded at run time.
  cpuBackend();
  whisper_model_loader loader{&model, ModelBytes::read, ModelBytes::eof, ModelBytes::close};
  whisper_vad_context_params params = engine().whisper_vad_default_context_params();
  // A window is a small graph: one thread costs least, and the speech engine keeps the rest.
  params.n_threads = 1;
  params.use_gpu = false;
  try {
    context_ = engine().whisper_vad_init_with_params(&loader, params);
  } catch (const std::exception&) {
    context_ = nullptr;
  }
  if (!context_) fail("Не удалось загрузить детектор речи.");
}

SileroDetector::~SileroDetector() {
  engine().whisper_vad_free(context_);
}

std::vector<float> SileroDetector::probabilities(std::span<const float> samples) {
  if (samples.empty()) return {};
  if (!engine().whisper_vad_detect_speech(context_, samples.data(), sampleCount(samples)))
    fail(detectorFailed);
  const float* probabilities = engine().whisper_vad_probs(context_);
  return {probabilities, probabilities + engine().whisper_vad_n_probs(context_)};
}

std::vector<SpeechRegion> SileroDetector::speech(std::span<const float> samples) {
  if (samples.empty()) return {};
  std::unique_ptr<whisper_vad_segments, decltype(&whisper_vad_free_segments)> found(
      engine().whisper_vad_segments_from_samples(context_, engine().whisper_vad_default_params(),
                                                 samples.data(), sampleCount(samples)),
      engine().whisper_vad_free_segments);
  if (!found) fail(detectorFailed);
  std::vector<SpeechRegion> regions;
  const int count = engine().whisper_vad_segments_n_segments(found.get());
  for (int i = 0; i < count; ++i) {
    // Times come in hundredths of a second.
    const auto at = [&](float centiseconds) {
      return std::min(static_cast<std::size_t>(std::max(0.0f, centiseconds)) * 160, samples.size());
    };
    const std::size_t start = at(engine().whisper_vad_segments_get_segment_t0(found.get(), i));
    const std::size_t end = at(engine().whisper_vad_segments_get_segment_t1(found.get(), i));
    if (start < end) regions.push_back({start, end});
  }
  return regions;
}

}  // namespace purrnote
