// What the voice detector saves on a two-person call (scripts/make-speech-fixtures.sh):
// the detector's own cost per hour of audio, and the transcription of the call's first SECONDS
// with and without it through the real engine on the weightless production-shaped model (the
// real model's encoder cost; the thread rule of the program): wall time and engine windows.
// Usage: voice_benchmark FIXTURES [SECONDS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/speech_bench.h"
#include "foundation/errors.h"
#include "storage/recording_files.h"
#include "tests/support/test_model.h"
#include "transcription/pipeline.h"
#include "transcription/samples.h"
#include "transcription/speech_audio.h"
#include "transcription/voice_detector.h"

namespace {

using namespace purrnote;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: voice_benchmark FIXTURES [SECONDS]\n", stderr);
    return 2;
  }
  return bench::inScratchFolder([&](const std::filesystem::path& folder) {
    const std::vector<std::int16_t> call = bench::callFrames(argv[1]);
    const std::size_t frames = call.size() / 2;

    // The detector alone, as the pipeline runs it: 28 s of one channel at a time.
    SileroDetector detector;
    double detecting = 0;
    std::size_t regions = 0;
    constexpr std::size_t chunk = 28 * 24000;
    for (std::size_t at = 0; at < frames; at += chunk) {
      const std::size_t count = std::min(chunk, frames - at);
      const auto piece = std::span(call).subspan(at * 2, count * 2);
      for (std::uint32_t k = 0; k < 2; ++k) {
        const std::vector<float> samples = resample(extractChannel(piece, count, 2, k), 24000, 16000);
        const auto start = Clock::now();
        regions += detector.speech(samples).size();
        detecting += seconds(Clock::now() - start);
      }
    }
    const double callSeconds = static_cast<double>(frames) / 24000;
    std::printf(
        "voice detector: %.2f s for 2 x %.0f s of audio (%zu speech regions), %.1f s per hour of one "
        "channel\n",
        detecting, callSeconds, regions, detecting / (2 * callSeconds) * 3600);
    std::fflush(stdout);

    const double wanted = argc == 3 ? _wtof(argv[2]) : callSeconds;
    const std::size_t used = std::min(frames, static_cast<std::size_t>(wanted * 24000));
    const std::filesystem::path model = testing::writeProductionShapedModel(folder);
    std::printf("transcribe, %.0f s of the call, weightless production-shaped model, CPU, %d thread(s):\n",
                static_cast<double>(used) / 24000, speechThreads(std::thread::hardware_concurrency()));
    std::fflush(stdout);
    for (const bool detect : {false, true}) {
      TranscriptionRequest request;
      request.source = bench::writeCallRecording(
          folder, detect ? L"2025-03-14 10-00-00" : L"2025-03-14 09-00-00", call, wanted);
      request.recordingFlag = compatibleFolder(request.source);
      request.modelPath = model;
      request.model = testing::productionShapedModelIdentity();
      request.voiceDetection = detect;
      TranscriptionMetrics metrics;
      std::optional<TranscriptDraft> draft;
      const auto start = Clock::now();
      try {
        transcribe(request, metrics, draft);
      } catch (const std::exception& error) {
        // A model without weights recognises no words; the work is done all the same.
        if (std::string(error.what()) != "Речь не распознана.") throw;
      }
      std::printf("  %-20s %8.1f s wall, %3u engine windows, speech %.1f s\n",
                  detect ? "with the detector:" : "without it:", seconds(Clock::now() - start),
                  metrics.engineWindows,
                  metrics.speechSeconds.value_or(2 * static_cast<double>(used) / 24000));
      std::fflush(stdout);
    }
  });
}
