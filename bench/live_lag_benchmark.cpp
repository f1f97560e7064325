// How far live text trails speech while a meeting is recorded: the two-person call of
// scripts/make-speech-fixtures.sh is fed to the recording writer in real time, 0.1 s at a time as
// capture does, while the pipeline recognises the growing file with the voice detector through the
// real engine; per engine thread count, the lag of each speech window from the end of its speech
// to its text being handed to the transcript window (median and worst), and the wait from the
// stop at the call's end to the published package. The language is automatic, as by default.
// MODEL is "turbo" (the weightless production-shaped Turbo model, the real model's encoder cost;
// the default), "parakeet" (the same for Parakeet TDT 0.6B v3) or the path of a whisper model file;
// THREADS a comma-separated list (default 1,2,4); SECONDS feeds only the call's beginning.
// Usage: live_lag_benchmark FIXTURES [MODEL [THREADS [SECONDS]]]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>

#include "bench/speech_bench.h"
#include "bench/timed_speech.h"
#include "capture/recording_writer.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "storage/recording_files.h"
#include "storage/sha256.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/test_model.h"
#include "transcription/pipeline.h"

namespace {

using namespace purrnote;
using Clock = std::chrono::steady_clock;

constexpr std::size_t blockFrames = 2400;  // 0.1 s at 24 kHz

double seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

struct LiveFigures {
  std::vector<double> lags;  // one per speech window, in the order the text came
  double stopToPackage = 0;
  double engineSeconds = 0;
  std::size_t windowsAfterStop = 0;  // whose text came after the stop
};

LiveFigures liveRun(const std::filesystem::path& folder, const std::filesystem::path& model,
                    const ModelIdentity& identity, const std::vector<std::int16_t>& call, std::size_t frames,
                    int threads) {
  auto recording = std::make_shared<Recording>();
  const RecordingPaths paths = createRecordingFolder(folder);
  recording->inProgressPath = paths.inProgressPath;
  recording->finalPath = paths.finalPath;
  recording->channels = 2;
  recording->pending = false;

  auto windows = std::make_shared<std::vector<bench::TimedWindow>>();
  LiveFigures figures;
  Clock::time_point fed;  // when the call's first frame was spoken
  std::size_t seen = 0;
  std::vector<double> speechEnds;  // beside lags: where each window's speech ended in the call
  TranscriptionRequest request;
  request.source = paths.finalPath;
  request.recordingFlag = true;
  request.recording = recording;
  request.modelPath = model;
  request.model = identity;
  SpeechLibrary& library = identity.kind == SpeechModelKind::parakeet ? parakeetLibrary() : whisperLibrary();
  request.recognizer = bench::timedSpeech(library, {threads, false, true}, windows);
  // The worker hands every segment so far; new ones are at the end.
  request.segments = [&](const std::vector<Segment>& segments) {
    const Clock::time_point now = Clock::now();
    for (; seen < segments.size(); ++seen)
      if (segments[seen].text == bench::windowMarker) {
        speechEnds.push_back(segments[seen].end);
        figures.lags.push_back(seconds(now - fed) - segments[seen].end);
      }
  };
  TranscriptionMetrics metrics;
  std::string failure;
  RecordingWriter writer(recording);
  fed = Clock::now();
  std::thread worker([&] {
    try {
      std::optional<TranscriptDraft> draft;
      transcribe(request, metrics, draft);
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  for (std::size_t at = 0; at < frames; at += blockFrames) {
    std::this_thread::sleep_until(fed +
                                  std::chrono::microseconds(static_cast<long long>(at) * 1000000 / 24000));
    const std::size_t count = std::min(blockFrames, frames - at);
    const Chunk block(call.begin() + static_cast<std::ptrdiff_t>(at * 2),
                      call.begin() + static_cast<std::ptrdiff_t>((at + count) * 2));
    while (!writer.push(block)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_until(fed +
                                std::chrono::microseconds(static_cast<long long>(frames) * 1000000 / 24000));
  // What the capture thread does when the user stops.
  const Clock::time_point stop = Clock::now();
  recording->noteUserStop();
  writer.stop();
  recording->stopped = true;
  worker.join();
  if (!failure.empty()) fail(failure);
  if (!metrics.exportTime) fail("Пакет не опубликован.");
  figures.stopToPackage = seconds(*metrics.exportTime - stop);
  for (const bench::TimedWindow& window : *windows) figures.engineSeconds += window.engineSeconds;
  const double stopped = seconds(stop - fed);
  for (std::size_t i = 0; i < figures.lags.size(); ++i)
    if (speechEnds[i] + figures.lags[i] > stopped) ++figures.windowsAfterStop;
  return figures;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::vector<int> threadCounts(const std::wstring& list) {
  std::vector<int> counts;
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(L',', at), list.size());
    const int count = _wtoi(list.substr(at, comma - at).c_str());
    if (count < 1 || count > 64) fail("Число потоков должно быть от 1 до 64.");
    counts.push_back(count);
    at = comma + 1;
  }
  return counts;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 5) {
    std::fputs("usage: live_lag_benchmark FIXTURES [MODEL [THREADS [SECONDS]]]\n", stderr);
    return 2;
  }
  return bench::inScratchFolder([&](const std::filesystem::path& folder) {
    const std::vector<std::int16_t> call = bench::callFrames(argv[1]);
    const std::wstring modelArgument = argc > 2 ? argv[2] : L"turbo";
    std::filesystem::path model;
    ModelIdentity identity;
    if (modelArgument == L"turbo") {
      model = testing::writeProductionShapedModel(folder);
      identity = testing::productionShapedModelIdentity();
    } else if (modelArgument == L"parakeet") {
      model = testing::writeProductionShapedParakeet(folder);
      identity = testing::productionShapedParakeetIdentity();
    } else {
      model = modelArgument;
      identity.size = std::filesystem::file_size(model);
      identity.sha256 = hashFile(model, nullptr);
    }
    const std::vector<int> counts = threadCounts(argc > 3 ? argv[3] : L"1,2,4");
    const std::size_t frames = std::min(
        call.size() / 2, argc > 4 ? static_cast<std::size_t>(_wtof(argv[4]) * 24000) : call.size() / 2);
    std::printf(
        "live text behind speech, %.0f s of the two-person call fed in real time, model %s, CPU, "
        "automatic language, voice detector on\n",
        static_cast<double>(frames) / 24000, utf8(model.filename().wstring()).c_str());
    std::printf("%8s %8s %12s %12s %16s %14s %14s  %s\n", "threads", "windows", "median lag", "worst lag",
                "stop -> package", "after stop", "engine time", "load average at start / end");
    std::fflush(stdout);
    for (const int threads : counts) {
      const std::string loadBefore = bench::loadAverage();
      const LiveFigures figures = liveRun(folder, model, identity, call, frames, threads);
      const double worst =
          figures.lags.empty() ? 0 : *std::max_element(figures.lags.begin(), figures.lags.end());
      std::printf("%8d %8zu %10.1f s %10.1f s %14.1f s %9zu windows %12.1f s  %s / %s\n", threads,
                  figures.lags.size(), median(figures.lags), worst, figures.stopToPackage,
                  figures.windowsAfterStop, figures.engineSeconds, loadBefore.c_str(),
                  bench::loadAverage().c_str());
      std::fflush(stdout);
    }
  });
}
