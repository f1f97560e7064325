// Prints how long "recordings list --json" takes over 10 000 recordings in two folders:
// half loose WAVs, half recording folders of their own. The fixture is generated in the
// temporary folder and removed afterwards.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/recording_fixture.h"
#include "cli/recordings.h"
#include "storage/json_output.h"
#include "foundation/text.h"

namespace {

constexpr int recordingsPerFolder = 5000;

double run(const std::filesystem::path& first, const std::filesystem::path& second,
           const std::vector<std::wstring>& arguments, size_t& printedBytes) {
  const auto start = std::chrono::steady_clock::now();
  printedBytes = purrnote::outputText(purrnote::recordings(first, second, arguments)).size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int wmain() {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (L"purrnote-bench-" + purrnote::uniqueText());
  const std::filesystem::path first = root / L"Рабочие", second = root / L"Личные";
  int status = 0;
  try {
    auto start = std::chrono::steady_clock::now();
    purrnote::bench::makeRecordingFolder(first, 0, recordingsPerFolder);
    purrnote::bench::makeRecordingFolder(second, recordingsPerFolder, recordingsPerFolder);
    std::printf("fixture: %d recordings in two folders, made in %.1f s\n", 2 * recordingsPerFolder,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const std::vector<std::vector<std::wstring>> commands = {{L"list", L"--json"},
                                                             {L"list", L"--limit", L"200", L"--json"},
                                                             {L"list", L"--query", L"встреча", L"--json"}};
    for (const auto& command : commands) {
      std::vector<double> times;
      size_t bytes = 0;
      for (int i = 0; i < 5; ++i) times.push_back(run(first, second, command, bytes));
      const double firstRun = times.front();
      std::sort(times.begin(), times.end());
      std::wstring text;
      for (const auto& argument : command) text += argument + L" ";
      std::printf("recordings %s: first %.3f s, median of 5 %.3f s, %zu bytes printed\n",
                  purrnote::utf8(text).c_str(), firstRun, times[2], bytes);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
