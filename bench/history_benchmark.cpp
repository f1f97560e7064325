// Prints how long the recent list's refresh takes over 10 000 recordings in two folders, and
// how long the transcript window takes to open a three-hour transcript of 2 000 segments.
// "--show THEME SECONDS" keeps that window open in the given theme (1 light, 2 dark violet,
// 3 dark blue) for screenshots. The fixture lives in the temporary folder and is removed.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/panel/app_seam.h"
#include "app/panel/app.h"
#include "app/recent/recent_rows.h"
#include "bench/recording_fixture.h"
#include "foundation/text.h"

namespace {

constexpr int recordingsPerFolder = 5000;
constexpr int segmentCount = 2000;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

purrnote::TranscriptContent threeHours() {
  purrnote::TranscriptContent content;
  content.stereo = true;
  content.duration = 3 * 3600;
  const double step = content.duration / segmentCount;
  for (int i = 0; i < segmentCount; ++i)
    content.segments.push_back(
        {i * step, i * step + step * 0.9,
         "Фрагмент " + std::to_string(i) + ": обсуждаем сроки, бюджет и следующий шаг проекта.",
         i % 3 ? "microphone" : "mac"});
  return content;
}

void pumpFor(double limit) {
  const auto start = std::chrono::steady_clock::now();
  MSG message{};
  while (seconds(start) < limit) {
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(20);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool show = argc == 4 && std::wstring(argv[1]) == L"--show";
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (L"purrnote-bench-" + purrnote::uniqueText());
  const std::filesystem::path first = root / L"Рабочие", second = root / L"Личные";
  int status = 0;
  ULONG_PTR gdiplus = 0;
  const Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr);
  try {
    purrnote::App app;
    if (show) purrnote::AppSeam(app).settings().theme = std::stoi(argv[2]);
    if (!show) {
      auto start = std::chrono::steady_clock::now();
      purrnote::bench::makeRecordingFolder(first, 0, recordingsPerFolder);
      purrnote::bench::makeRecordingFolder(second, recordingsPerFolder, recordingsPerFolder);
      std::printf("fixture: %d recordings in two folders, made in %.1f s\n", 2 * recordingsPerFolder,
                  seconds(start));
      std::vector<double> times;
      size_t rows = 0;
      for (int i = 0; i < 5; ++i) {
        start = std::chrono::steady_clock::now();
        rows = purrnote::scanHistory({first, second}, purrnote::HistorySort::title, true).rows.size();
        times.push_back(seconds(start));
      }
      const double firstRun = times.front();
      std::sort(times.begin(), times.end());
      std::printf("refreshHistory over two folders: first %.3f s, median of 5 %.3f s, %zu rows\n", firstRun,
                  times[2], rows);
    }

    std::filesystem::create_directories(first);
    const std::filesystem::path recording = first / L"Совещание.wav";
    purrnote::bench::writeNewFile(recording, purrnote::bench::silentWav(2, 20000));
    purrnote::App::registerWindowClasses(GetModuleHandleW(nullptr));
    const purrnote::TranscriptContent content = threeHours();
    auto start = std::chrono::steady_clock::now();
    purrnote::AppSeam(app).displayTranscript(recording.wstring(), false, root, content);
    const purrnote::TranscriptState& state = purrnote::AppSeam(app).transcript().state;
    std::printf(
        "open a 3-hour transcript (%d segments, %zu characters): %.3f s to the first %zu characters\n",
        segmentCount, state.transcriptText.size(), seconds(start), state.filled);
    // The rest goes in through the message loop, which the panel shares: its longest step is
    // how long the panel may wait.
    double longest = 0;
    int steps = 0;
    MSG message{};
    while (state.filled < state.transcriptText.size() && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      const auto step = std::chrono::steady_clock::now();
      DispatchMessageW(&message);
      longest = std::max(longest, seconds(step));
      ++steps;
    }
    std::printf("the rest in %d messages: whole text after %.3f s, longest step %.3f s\n", steps,
                seconds(start), longest);
    // The text and its links alone, without the window, the player and the package read.
    purrnote::AppSeam(app).transcript().render({}, false, "");
    start = std::chrono::steady_clock::now();
    purrnote::AppSeam(app).transcript().update();
    purrnote::AppSeam(app).transcript().completeFill();
    std::printf("set the whole text and time-code links at once: %.3f s\n", seconds(start));
    start = std::chrono::steady_clock::now();
    purrnote::AppSeam(app).transcript().update();
    std::printf("render the same text again: %.4f s\n", seconds(start));
    start = std::chrono::steady_clock::now();
    std::vector<purrnote::Segment> grown = content.segments;
    grown.push_back({3 * 3600, 3 * 3600 + 2, "Ещё одна фраза.", "microphone"});
    purrnote::AppSeam(app).transcript().render(grown, false, "");
    std::printf("render with one more live segment: %.3f s\n", seconds(start));
    if (show) {
      purrnote::AppSeam(app).transcript().render(content.segments, false, "");
      SetWindowTextW(purrnote::AppSeam(app).transcript().state.search, L"бюджет");
      purrnote::AppSeam(app).transcript().seekPlayback(10000, false);
      purrnote::AppSeam(app).transcript().jumpToPlayback();
      pumpFor(std::stod(argv[3]));
    }
    DestroyWindow(purrnote::AppSeam(app).transcript().state.window);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  Gdiplus::GdiplusShutdown(gdiplus);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
