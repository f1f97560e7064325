// Prints what the search index costs over 10 000 generated 30-minute transcripts (recording
// folders of their own, split between the two destinations): the time to build the index, its
// size on disk, a refresh with nothing to do, the time of ordinary queries (median and worst) and
// the time from a package's publication to its words being found. Usage: search_benchmark [COUNT]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/recording_fixture.h"
#include "foundation/text.h"
#include "search/index.h"
#include "storage/sha256.h"
#include "storage/transcript_package.h"

namespace {

using Clock = std::chrono::steady_clock;

// Publishes generated transcripts through the same export function for every recording, then
// drives one index file through its life: a build from nothing, a reopening, a refresh with no
// changes, repeated queries and the addition of a single recording. The order matters, because
// each stage works on what the previous one left on disk. The index file lies under the same
// scratch root as the recordings, so one removal at the end clears everything. An exception from
// any stage skips the remaining ones and gives exit code 1.
double seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Words of meetings, so that queries meet lines in all their forms and frequencies.
const char* const vocabulary[] = {
    "бюджет",   "бюджета",   "бюджету",      "встреча",      "встречу", "встречи", "проект", "проекта",
    "клиент",   "клиенту",   "договор",      "договора",     "сроки",   "срок",    "релиз",  "релиза",
    "задача",   "задачу",    "команда",      "команды",      "план",    "плана",   "продаж", "продажи",
    "отчёт",    "отчёта",    "демонстрация", "демонстрацию", "Павел",   "Мария",   "нужно",  "сделать",
    "обсудить", "перенести", "пятницу",      "понедельник",  "вопрос",  "вопросы", "и",      "в",
    "на",       "что",       "это",          "мы",           "не",      "по",      "к",      "с",
    "так",      "вот",       "да",           "ну",           "тогда",   "release", "budget", "meeting",
    "deadline", "review",    "customer",     "the",          "and",     "to",      "of",
};

// Joins 6 to 18 random words with spaces and ends with a full stop. Both bounds of the
// distribution are inclusive, hence the size minus one for the last index.
std::string line(std::mt19937& random) {
  std::uniform_int_distribution<std::size_t> word(0, std::size(vocabulary) - 1), length(6, 18);
  std::string text;
  const std::size_t count = length(random);
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text += vocabulary[word(random)];
  }
  return text + ".";
}

// A recording folder with a 30-minute package: a line every 4.5 s.
std::filesystem::path publish(const std::filesystem::path& destination, int number, std::mt19937& random,
                              const std::string& extra = {}) {
  wchar_t name[64];
  // The date parts are only remainders that stay valid: days stop at 28, so they fit every month.
  // The number in hexadecimal keeps the names apart where dates repeat. Number 1441 gives
  // "2026-02-14 01-00-01 000005A1".
  std::swprintf(name, 64, L"2026-%02d-%02d %02d-%02d-%02d %08X", 1 + number % 12, 1 + number % 28,
                number % 24, number / 24 % 60, number / 1440 % 60, number);
  const std::filesystem::path folder = destination / name;
  std::filesystem::create_directories(folder);
  const std::filesystem::path wav = folder / (std::wstring(name) + L".wav");
  // The silence is the same for each recording, so the number appended after it gives every WAV
  // different bytes and therefore its own hash. The hash is taken below, once the file is
  // complete.
  purrnote::bench::writeNewFile(wav, purrnote::bench::silentWav(1, 10) + std::to_string(number));
  purrnote::TranscriptDraft draft;
  draft.sourceSHA256 = purrnote::hashFile(wav, {});
  draft.duration = 1800;
  for (int i = 0; i < 400; ++i)
    draft.segments.push_back(
        {i * 4.5, i * 4.5 + 4.0, i == 200 && !extra.empty() ? extra : line(random), "mono"});
  purrnote::exportDraft(folder / L"Transcripts", draft);
  return wav;
}

// A file that is missing or can't be read counts as 0, so the write-ahead log can be added to the
// total even when there is none.
std::uintmax_t sizeOf(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // At least two recordings, so that both destinations get one. Text that isn't a number is read
  // as 0 and also becomes 2.
  const int count = argc > 1 ? std::max(2, _wtoi(argv[1])) : 10000;
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (L"purrnote-bench-" + purrnote::uniqueText());
  const purrnote::IndexDestinations destinations = {root / L"Рабочие", root / L"Личные"};
  const std::filesystem::path indexFile = root / L"Index" / L"search.sqlite3";
  int status = 0;
  try {
    // The fixed seed gives the same random sequence in each run, so figures from different runs
    // are for like texts.
    std::mt19937 random(7);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) publish(destinations[i % 2], i, random);
    std::printf("fixture: %d recordings with 400 lines (30 min) each, made in %.1f s\n", count,
                seconds(start));

    start = Clock::now();
    {
      // The inner block closes this index before the sizes are read and the file is opened again
      // below.
      purrnote::SearchIndex index(indexFile);
      purrnote::IndexProgress progress;
      index.refresh(destinations, &progress);
      std::printf("build: %u recordings indexed in %.1f s (%.1f recordings/s)\n", progress.done.load(),
                  seconds(start), progress.done / seconds(start));
    }
    // The megabytes include the write-ahead log, while the bytes per line count the main file
    // alone, divided by 400 lines per recording: 4 000 000 lines for the default count.
    std::printf("index on disk: %.1f MB (%.0f bytes per line)\n",
                (sizeOf(indexFile) + sizeOf(indexFile.wstring() + L"-wal")) / 1e6,
                static_cast<double>(sizeOf(indexFile)) / (400.0 * count));

    purrnote::SearchIndex index(indexFile);
    start = Clock::now();
    index.refresh(destinations);
    std::printf("refresh with nothing changed: %.2f s\n", seconds(start));

    const char* const queries[] = {
        "бюджет",  "встреча",         "\"план продаж\"",          "Павел договор", "демонстрацию", "отчет",
        "release", "customer review", "\"перенести на пятницу\"", "сроки релиза",  "жираф",        "клиенту"};
    std::vector<double> times;
    for (int round = 0; round < 3; ++round)
      for (const char* query : queries) {
        start = Clock::now();
        const auto hits = index.search(query, 0, 50);
        // The time is stored before anything is printed, so console output stays out of it. Twelve
        // queries in three rounds give 36 times, and the median printed is times[18], the upper of
        // the two middle values.
        times.push_back(seconds(start));
        if (round == 0) std::printf("  %-26s %zu hits in %.1f ms\n", query, hits.size(), times.back() * 1000);
      }
    std::sort(times.begin(), times.end());
    std::printf("query (limit 50, %zu runs): median %.1f ms, worst %.1f ms\n", times.size(),
                times[times.size() / 2] * 1000, times.back() * 1000);

    // A new package, then the panel's path: that one recording read, then a search that finds it.
    start = Clock::now();
    // The fixture used the numbers 0 to count - 1, so count names a folder that doesn't exist yet.
    const auto wav = publish(destinations[0], count, random, "Уникальное слово зеленоглазка.");
    const double published = seconds(start);
    start = Clock::now();
    index.refreshRecording(destinations, wav);
    // The word isn't in the vocabulary, so a hit can come only from the recording just published.
    // The time printed below covers the refresh and this search, with the writing of the package
    // shown apart.
    const bool found = !index.search("зеленоглазка", 0, 5).empty();
    std::printf("publication to findable: %.1f ms (%s; writing the package took %.1f ms)\n",
                seconds(start) * 1000, found ? "found" : "NOT FOUND", published * 1000);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  // The index was declared inside the try block, so it is already closed here; Windows may refuse
  // to delete a file that is still open.
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return status;
}
