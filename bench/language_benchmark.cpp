// What keeping each channel's language saves under the automatic language setting: the call's
// first SECONDS (scripts/make-speech-fixtures.sh) transcribed with the voice detector through the
// real engine on the weightless production-shaped model (the real model's encoder cost), once with
// every window finding the language again (as the program did before) and once with the language
// found on each channel's first window and handed on; wall time, windows and each kind of window's
// engine time, and from those what the check every languageRecheckSeconds of speech costs.
// Usage: language_benchmark FIXTURES [SECONDS] [THREADS]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/speech_bench.h"
#include "bench/timed_speech.h"
#include "tests/support/test_model.h"
#include "transcription/pipeline.h"
#include "transcription/speech_audio.h"
#include "transcription/spoken_language.h"

namespace {

using namespace purrnote;
using Clock = std::chrono::steady_clock;

// The job's first window also pays for the engine's first run (its buffers, the weights' pages), so
// the means leave it out.
struct Figures {
  double wall = 0;
  std::size_t windows = 0;
  double first = 0;           // engine time of the job's first window
  std::size_t finding = 0;    // later windows that found the language
  double findingSeconds = 0;  // and their engine time
  double handedSeconds = 0;   // of those that were handed it
  double handedAudio = 0;
  std::string each;  // every window's engine time in order, "*" where it found the language

  double findingMean() const { return finding ? findingSeconds / static_cast<double>(finding) : 0; }
  std::size_t handed() const { return windows - finding - (windows ? 1 : 0); }
  double handedMean() const { return handed() ? handedSeconds / static_cast<double>(handed()) : 0; }
};

Figures run(const std::filesystem::path& folder, const std::wstring& name,
            const std::vector<std::int16_t>& call, double wanted, const std::filesystem::path& model,
            int threads, bool everyWindow) {
  auto windows = std::make_shared<std::vector<bench::TimedWindow>>();
  TranscriptionRequest request;
  request.source = bench::writeCallRecording(folder, name, call, wanted);
  request.recordingFlag = true;
  request.modelPath = model;
  request.model = testing::productionShapedModelIdentity();
  request.recognizer = bench::timedSpeech(whisperLibrary(), {threads, everyWindow, false}, windows);
  TranscriptionMetrics metrics;
  std::optional<TranscriptDraft> draft;
  const auto start = Clock::now();
  try {
    transcribe(request, metrics, draft);
  } catch (const std::exception& error) {
    // A model without weights recognises no words; the work is done all the same.
    if (std::string(error.what()) != "Речь не распознана.") throw;
  }
  Figures figures;
  figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
  figures.windows = windows->size();
  for (const bench::TimedWindow& window : *windows) {
    char text[48];
    std::snprintf(text, sizeof text, "%s%s %.1f%s", figures.each.empty() ? "" : ", ",
                  window.source == "microphone" ? "mic" : "pc", window.engineSeconds,
                  window.language.empty() ? "*" : "");
    figures.each += text;
    if (&window == &windows->front()) {
      figures.first = window.engineSeconds;
    } else if (window.language.empty()) {
      ++figures.finding;
      figures.findingSeconds += window.engineSeconds;
    } else {
      figures.handedSeconds += window.engineSeconds;
      figures.handedAudio += window.seconds;
    }
  }
  return figures;
}

void print(const char* title, const Figures& figures) {
  std::printf(
      "  %-34s %7.1f s wall, %2zu windows: the first %.1f s; of the later ones %2zu found the language (%.1f "
      "s "
      "each), %2zu were handed it",
      title, figures.wall, figures.windows, figures.first, figures.finding, figures.findingMean(),
      figures.handed());
  if (figures.handed()) std::printf(" (%.1f s each)", figures.handedMean());
  std::printf("\n    windows in order, engine seconds (* found the language): %s\n", figures.each.c_str());
  std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 4) {
    std::fputs("usage: language_benchmark FIXTURES [SECONDS] [THREADS]\n", stderr);
    return 2;
  }
  return bench::inScratchFolder([&](const std::filesystem::path& folder) {
    const std::vector<std::int16_t> call = bench::callFrames(argv[1]);
    const double wanted = argc > 2 ? _wtof(argv[2]) : 150;
    const int threads = argc > 3 ? _wtoi(argv[3]) : speechThreads(std::thread::hardware_concurrency());
    const std::filesystem::path model = testing::writeProductionShapedModel(folder);
    std::printf(
        "automatic language, %.0f s of the call with the voice detector, weightless production-shaped "
        "model, CPU, %d thread(s); load average %s\n",
        std::min(wanted, static_cast<double>(call.size() / 2) / 24000), threads,
        bench::loadAverage().c_str());
    std::fflush(stdout);
    const Figures before = run(folder, L"2025-03-14 09-00-00", call, wanted, model, threads, true);
    print("every window finds the language:", before);
    const Figures after = run(folder, L"2025-03-14 10-00-00", call, wanted, model, threads, false);
    print("found once per channel:", after);
    std::printf("  wall time before / after: %.2f; load average now %s\n", before.wall / after.wall,
                bench::loadAverage().c_str());
    if (after.handed() && before.finding)
      std::printf("  a later window before / after: %.2f\n", before.findingMean() / after.handedMean());
    if (after.finding && after.handed()) {
      const double extra = after.findingMean() - after.handedMean();
      const double windowSeconds = after.handedAudio / static_cast<double>(after.handed());
      const double perCheck = languageRecheckSeconds / windowSeconds;
      std::printf(
          "  a window that finds the language costs %.1f s more (%.2fx); the check after every %.0f s of "
          "speech (about %.1f windows of %.1f s) adds %.1f%% to a channel's engine time\n",
          extra, after.findingMean() / after.handedMean(), languageRecheckSeconds, perCheck, windowSeconds,
          100 * extra / (perCheck * after.handedMean()));
    }
  });
}
