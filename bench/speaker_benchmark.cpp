// Diarization time per hour of audio and the worker's peak memory: the shipped program's speaker
// worker, in the build of the tests that reads its package table from the application-data
// folder, runs on a generated call of two alternating tone voices, with the real engine
// libraries and the tone models of the tests (build/tests/speakers/engine).
// Then how precise the voice edges are against the call's known turns, how much of each line
// its one voice leaves uncovered, and the share of lines the review asks to check, with the
// review's bound and with a bound of 1 ms.
// Usage: speaker_benchmark [MINUTES]   (default 10)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "speakers/review.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "foundation/text.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

using namespace purrnote;

namespace {

void printSpread(const char* what, std::vector<double> values) {
  if (values.empty()) {
    std::printf("%s: none\n", what);
    return;
  }
  std::sort(values.begin(), values.end());
  std::printf("%s: %zu, min %.0f ms, median %.0f ms, 95th %.0f ms, max %.0f ms\n", what, values.size(),
              values.front() * 1000, values[values.size() / 2] * 1000,
              values[values.size() * 95 / 100] * 1000, values.back() * 1000);
}

// The voice edges against the turns they were found for, and each line's uncovered part.
void printPrecision(const SpeakerAnalysis& analysis, const std::vector<Segment>& lines) {
  std::vector<double> edges;
  for (const Segment& line : lines) {
    const auto nearest = [&](auto edgeOf, double at) {
      double best = INFINITY;
      for (const VoiceInterval& interval : analysis.intervals)
        best = std::min(best, std::fabs(edgeOf(interval) - at));
      return best;
    };
    edges.push_back(nearest([](const VoiceInterval& i) { return i.start; }, line.start));
    edges.push_back(nearest([](const VoiceInterval& i) { return i.end; }, line.end));
  }
  printSpread("voice edges off the turns' edges", edges);

  // The uncovered part of each line heard by one voice only (the union of its intervals).
  std::vector<double> shortfalls;
  int flaggedByOneMillisecond = 0;
  for (const Segment& line : lines) {
    std::map<std::int32_t, std::vector<std::pair<double, double>>> pieces;
    for (const VoiceInterval& interval : analysis.intervals) {
      const double lo = std::max(interval.start, line.start), hi = std::min(interval.end, line.end);
      if (lo < hi) pieces[interval.speaker].emplace_back(lo, hi);
    }
    if (pieces.size() != 1) {
      ++flaggedByOneMillisecond;
      continue;
    }
    auto& spans = pieces.begin()->second;
    std::sort(spans.begin(), spans.end());
    double covered = 0, reached = line.start;
    for (const auto& [lo, hi] : spans) {
      if (hi > reached) covered += hi - std::max(lo, reached);
      reached = std::max(reached, hi);
    }
    const double shortfall = line.end - line.start - covered;
    shortfalls.push_back(shortfall);
    if (shortfall > 0.001) ++flaggedByOneMillisecond;
  }
  printSpread("uncovered part of lines with one voice", shortfalls);

  const SpeakerReview review = reviewSpeakers(analysis, lines, {});
  const std::size_t flagged = nlohmann::json::parse(review.json)["transcriptReview"].size();
  std::printf("lines to check: %d of %zu (%.0f%%) with a 1 ms bound, %zu of %zu (%.0f%%) with the review's\n",
              flaggedByOneMillisecond, lines.size(), 100.0 * flaggedByOneMillisecond / lines.size(), flagged,
              lines.size(), 100.0 * static_cast<double>(flagged) / static_cast<double>(lines.size()));
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const double minutes = argc > 1 ? std::wcstod(argv[1], nullptr) : 10;
  // This program lives in build/bench, beside build/tests.
  const std::filesystem::path build = std::filesystem::path(executablePath()).parent_path().parent_path();
  const std::filesystem::path parts = build / L"tests" / L"speakers" / L"engine";
  if (!std::filesystem::exists(parts / L"sherpa-onnx-c-api.dll")) {
    std::puts("speaker_benchmark: the engine libraries are not in the build (scripts/fetch-speakers.sh)");
    return 1;
  }
  try {
    const testing::TestPackage package(std::array<std::string, 4>{
        testing::readAll(parts / L"onnxruntime.dll"), testing::readAll(parts / L"sherpa-onnx-c-api.dll"),
        testing::readAll(parts / L"segmentation.onnx"), testing::readAll(parts / L"embedding.onnx")});
    const testing::ScratchFolder folder, appData;
    package.write(folder / L"package.purrnotespeakers");
    installSpeakerModels(folder / L"package.purrnotespeakers", appData.path(), package.table());
    package.writeTable(appData.path());

    // Turns of 2 to 9 seconds, changing voice each time, with a pause of half a second.
    std::vector<std::int16_t> samples;
    std::vector<Segment> segments;
    double at = 0;
    for (int turn = 0; at < minutes * 60; ++turn) {
      const double length = 2 + turn * 7 % 8;
      testing::appendTone(samples, turn % 2 ? 1000 : 200, length);
      segments.push_back({at, at + length, "реплика", "mono"});
      testing::appendTone(samples, 0, 0.5);
      at += length + 0.5;
    }
    const std::filesystem::path wav = folder / L"call.wav";
    testing::writeWav(wav, samples);
    const TranscriptContent content = testing::transcribe(wav, false, false, segments);

    // The process is started here rather than through ChildProcess to read its counters after it ends.
    std::wstring commandLine = L"\"" +
                               (build / L"tests" / L"speakers" / L"test_speaker_worker.exe").wstring() +
                               L"\" --speaker-worker \"" + wav.wstring() + L"\" import \"" +
                               appData.path().wstring() + L"\" " + utf16(content.sourceSHA256);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    const auto begin = std::chrono::steady_clock::now();
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &process))
      fail("Не удалось запустить анализ голосов.");
    const File processHandle(process.hProcess), thread(process.hThread);
    WaitForSingleObject(processHandle.get(), INFINITE);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    DWORD code = 1;
    GetExitCodeProcess(processHandle.get(), &code);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    const bool counted =
        GetProcessMemoryInfo(processHandle.get(), &memory, sizeof(memory)) && memory.PeakWorkingSetSize > 0;
    std::printf("audio %.1f min, worker exit %lu, %.1f s (%.1f s per hour of audio, %.3fx real time)\n",
                at / 60, code, seconds, seconds * 3600 / at, seconds / at);
    // Wine does not always keep the counters of a process that has ended.
    if (counted)
      std::printf("worker peak working set %.1f MB, peak private bytes %.1f MB%s\n",
                  memory.PeakWorkingSetSize / 1048576.0, memory.PeakPagefileUsage / 1048576.0,
                  testing::runningUnderWine() ? " (under Wine)" : "");
    else
      std::puts("worker peak memory: not reported by the system for the ended process");
    if (code != 0) return 1;
    const std::optional<SpeakerAnalysis> analysis = savedSpeakers(wav, content);
    if (!analysis) fail("Анализ не оставил результата.");
    printPrecision(*analysis, content.segments);
    return 0;
  } catch (const std::exception& error) {
    std::printf("speaker_benchmark: %s\n", error.what());
    return 1;
  }
}
