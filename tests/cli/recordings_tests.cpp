/*
 * Checks the recordings command at three levels: argument syntax, the number and path helpers, and
 * searches over two destination folders. The syntax tests use an empty folder, so an accepted
 * command yields an empty list and a malformed one yields the usage text. The search tests share a
 * fixture of files that should and should not be listed, with fixed file times because those times
 * decide both order and date. Results are read as JSON, mostly through the list of names in the
 * order returned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cli/command_arguments.h"
#include "cli/recordings.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::oneSecondWav;
using testing::ScratchFolder;
using testing::setFileTime;
using testing::writeAll;

// Malformed options of list and show, and bad numbers given straight to filterNumber, all end in
// this one text.
constexpr char usage[] =
    "recordings list [--date today|YYYY-MM-DD] [--folder 1|2] [--query NAME] [--limit N] [--json], "
    "recordings show ID [--json]";

using testing::failureOf;

// Keeps the order of the result, so comparing with a vector checks sorting as well as content. The
// key must be present, because indexing a const JSON object does not create it.
std::vector<std::string> names(const nlohmann::json& result) {
  std::vector<std::string> found;
  for (const auto& recording : result["recordings"]) found.push_back(recording["name"]);
  return found;
}

TEST(RecordingsArguments, MalformedCommandsAreUsageErrors) {
  const ScratchFolder folder;
  // One digit short of a 64-digit ID. Adding "g" gives the right length with a bad digit, and
  // adding "a" gives a well-formed ID, so in that row the extra argument is the error.
  const std::wstring hex63(63, L'a');
  // Numbers allow one plus sign and at most 12 digits, so thirteen digits are refused even when
  // their value is 5. Dates must exist in the calendar: 2023 has no 29 February and April has no
  // 31st. An option may not be repeated, and a value beginning with two dashes is refused, even
  // for --query.
  const std::vector<std::vector<std::wstring>> cases = {
      {},
      {L"--json"},
      {L"lists"},
      {L"List"},
      {L"list", L"--limit"},
      {L"list", L"--limit", L"0"},
      {L"list", L"--limit", L"201"},
      {L"list", L"--limit", L"5x"},
      {L"list", L"--limit", L"+"},
      {L"list", L"--limit", L""},
      {L"list", L"--limit", L"++5"},
      {L"list", L"--limit", L" 5"},
      {L"list", L"--limit", L"0000000000005"},
      {L"list", L"--folder", L"3"},
      {L"list", L"--folder", L"1234567890123"},
      {L"list", L"--date", L"2023-02-29"},
      {L"list", L"--date", L"2024-13-01"},
      {L"list", L"--date", L"0000-01-01"},
      {L"list", L"--date", L"2024-1-01"},
      {L"list", L"--date", L"2024-04-31"},
      {L"list", L"--date", L"2024/01/01"},
      {L"list", L"--date", L"Today"},
      {L"list", L"--query", L"--x"},
      {L"list", L"--limit", L"5", L"--limit", L"6"},
      {L"list", L"--Limit", L"5"},
      {L"list", L"--other", L"1"},
      {L"list", L"5"},
      {L"show"},
      {L"show", hex63},
      {L"show", hex63 + L"g"},
      {L"show", hex63 + L"a", L"extra"},
      {L"show", L"--json"},
  };
  for (const auto& arguments : cases) {
    // Joins the arguments so that a failing row can be recognised in the output.
    std::wstring trace;
    for (const auto& argument : arguments) trace += argument + L" ";
    SCOPED_TRACE(utf8(trace));
    EXPECT_EQ(failureOf([&] { recordings(folder.path(), folder.path(), arguments); }), usage);
  }
}

TEST(RecordingsArguments, AcceptedOptionForms) {
  const ScratchFolder folder;
  // --json is taken out before options are paired with values, so in "--limit --json 5" the 5
  // still belongs to --limit, and the flag may even come before the command. 2000 is a leap year
  // because it is divisible by 400. An empty query and a single dash are both valid query values.
  const std::vector<std::vector<std::wstring>> cases = {
      {L"list"},
      {L"list", L"--json"},
      {L"list", L"--limit", L"+5"},
      {L"list", L"--limit", L"--json", L"5"},
      {L"--json", L"list", L"--limit", L"200", L"--folder", L"2"},
      {L"list", L"--date", L"2024-02-29"},
      {L"list", L"--date", L"2000-02-29"},
      {L"list", L"--date", L"today"},
      {L"list", L"--query", L""},
      {L"list", L"--query", L"-"},
      {L"list", L"--limit", L"000000000001"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments.size());
    const nlohmann::json result = recordings(folder.path(), folder.path(), arguments);
    EXPECT_EQ(result["schemaVersion"], 1);
    EXPECT_TRUE(result["recordings"].empty());
  }
  // Upper-case digits pass the syntax check but never match an ID.
  EXPECT_EQ(failureOf([&] {
              recordings(folder.path(), folder.path(), {{L"show", std::wstring(64, L'A')}});
            }),
            "Запись не найдена. Выполните recordings list ещё раз.");
}

TEST(RecordingsArguments, FilterNumbersAndDisplayPaths) {
  EXPECT_EQ(filterNumber(L"+200", 200), 200u);
  EXPECT_EQ(filterNumber(L"000000000002", 2), 2u);
  // This is 2 to the power 64, plus 1. Unchecked 64-bit arithmetic would wrap it to 1, which is in
  // range, so it has to be refused before that can happen.
  EXPECT_EQ(failureOf([] { filterNumber(L"18446744073709551617", 200); }), usage);
  EXPECT_EQ(displayPath(L"\\\\?\\C:\\Записи\\a.wav"), L"C:\\Записи\\a.wav");
  // The long UNC form gets its two leading backslashes back, so the result is an ordinary network
  // path.
  EXPECT_EQ(displayPath(L"\\\\?\\UNC\\server\\share\\a.wav"), L"\\\\server\\share\\a.wav");
  // With no server after it, "UNC\" is not treated as a network path and just the general prefix
  // is removed.
  EXPECT_EQ(displayPath(L"\\\\?\\UNC\\"), L"UNC\\");
  EXPECT_EQ(displayPath(L"\\\\?\\"), L"");
  EXPECT_EQ(displayPath(L"C:\\a.wav"), L"C:\\a.wav");
}

// Two destinations with the kinds of entries a search meets.
class RecordingsSearch : public ::testing::Test {
 protected:
  // Four of these files are to be listed: one lying directly in the second folder and three in
  // subfolders of the first. The others each break one rule, so a new file added here changes the
  // counts in the tests below.
  void SetUp() override {
    writeAll(second / L"Обзор.WAV", oneSecondWav(1));
    // Left out for its leading dot; the next file is left out for its hidden attribute.
    writeAll(second / L".hidden.wav", oneSecondWav());
    writeAll(second / L"Hidden.WAV", oneSecondWav());
    SetFileAttributesW((second / L"Hidden.WAV").c_str(), FILE_ATTRIBUTE_HIDDEN);
    // Marks an unfinished recording, and the ending is recognised in capitals too.
    writeAll(second / L"busy.RECORDING.WAV", oneSecondWav());
    writeAll(second / L"notes.txt", "x");
    // The folder and its WAV have names that would be listed, so the hidden attribute on the
    // folder is what keeps them out.
    const auto hidden = second / L"2026-12-08 15-00-00";
    std::filesystem::create_directory(hidden);
    writeAll(hidden / L"2026-12-08 15-00-00.wav", oneSecondWav());
    SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);

    // Holds two WAVs, of which the one sharing the folder's start time and "1234ABCD" ending is
    // listed and other.wav is not.
    const auto mac = first / L"Purrnote 2026-12-08 16-00-00 1234ABCD";
    std::filesystem::create_directory(mac);
    writeAll(mac / L"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav", oneSecondWav(2));
    writeAll(mac / L"other.wav", oneSecondWav());
    // A WAV named after its folder is the recording, and the unfinished file beside it is ignored.
    const auto own = first / L"2026-12-08 09-00-00";
    std::filesystem::create_directory(own);
    writeAll(own / L"2026-12-08 09-00-00.wav", oneSecondWav(3));
    writeAll(own / L"2026-12-08 09-00-00.recording.wav", oneSecondWav());
    // A single WAV is accepted under any name when its folder is named by date and time.
    const auto loose = first / L"2026-12-08 10-00-00";
    std::filesystem::create_directory(loose);
    writeAll(loose / L"Импорт.wav", oneSecondWav(4));
    // With two WAVs and neither named after the folder, there is no way to choose, so none is
    // listed.
    const auto crowded = first / L"2026-12-08 11-00-00";
    std::filesystem::create_directory(crowded);
    writeAll(crowded / L"a.wav", oneSecondWav());
    writeAll(crowded / L"b.wav", oneSecondWav());
    // The folder name is not a date and time, so its single WAV is not listed.
    std::filesystem::create_directory(first / L"Not a recording");
    writeAll(first / L"Not a recording" / L"x.wav", oneSecondWav());

    // Set after writing, since a write would move the time again. The four times differ, which
    // makes the newest-first order definite: 11:00, 10:00, 09:00, then the day before.
    setFileTime(second / L"Обзор.WAV", 2026, 12, 8, 10, 0);
    setFileTime(mac / L"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav", 2026, 12, 8, 11, 0);
    setFileTime(own / L"2026-12-08 09-00-00.wav", 2026, 12, 8, 9, 0);
    setFileTime(loose / L"Импорт.wav", 2026, 12, 7, 9, 0);
  }
  nlohmann::json list(std::vector<std::wstring> arguments) const {
    arguments.insert(arguments.begin(), L"list");
    return recordings(first.path(), second.path(), arguments);
  }

  // Passed in this order, they become folder 1 and folder 2 in the results.
  ScratchFolder first, second;
};

TEST_F(RecordingsSearch, ListsVisibleFinishedRecordingsNewestFirst) {
  const nlohmann::json result = list({});
  EXPECT_EQ(names(result), (std::vector<std::string>{"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav",
                                                     "Обзор.WAV", "2026-12-08 09-00-00.wav", "Импорт.wav"}));
  EXPECT_EQ(result["unavailableFolders"], nlohmann::json::array());
  const nlohmann::json& newest = result["recordings"][0];
  EXPECT_EQ(newest["folder"], 1);
  EXPECT_EQ(newest["folderName"], "Рабочие");
  // The date comes from the file time in UTC, not from the name, which says 16-00-00.
  EXPECT_EQ(newest["date"], "2026-12-08T11:00:00Z");
  // Built from the checked directory and stripped of its long-path prefix, because the reported
  // path has that form and the ID is the hash of its UTF-8 bytes. Moving or renaming a recording
  // therefore changes its ID.
  const std::wstring wav =
      displayPath(checkedDirectory(first.path()) / L"Purrnote 2026-12-08 16-00-00 1234ABCD" /
                  L"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav");
  EXPECT_EQ(newest["wav"], utf8(wav));
  EXPECT_EQ(newest["id"], hashBytes(utf8(wav)));
  EXPECT_EQ(result["recordings"][1]["folderName"], "Личные");

  // The limit applies after filtering and sorting, so 1 gives the newest recording of folder 1.
  EXPECT_EQ(names(list({L"--folder", L"1", L"--limit", L"1"})),
            std::vector<std::string>{"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav"});
  EXPECT_EQ(names(list({L"--limit", L"2"})).size(), 2u);
  // Filters by file time too: this WAV was set to 7 December although its folder is named for the
  // 8th.
  EXPECT_EQ(names(list({L"--date", L"2026-12-07"})), std::vector<std::string>{"Импорт.wav"});
  // The query ignores case for Cyrillic and, as the next check shows, can match the extension as
  // well.
  EXPECT_EQ(names(list({L"--query", L"ОБЗОР", L"--folder", L"2"})), std::vector<std::string>{"Обзор.WAV"});
  EXPECT_EQ(names(list({L"--query", L"обзор.wav"})), std::vector<std::string>{"Обзор.WAV"});
  EXPECT_TRUE(names(list({L"--query", L"ОБЗОР", L"--folder", L"1"})).empty());
}

TEST_F(RecordingsSearch, AWavHeldOpenWithoutSharingIsStillListed) {
  const auto wav =
      first / L"Purrnote 2026-12-08 16-00-00 1234ABCD" / L"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav";
  // Share mode 0 makes another open for reading fail, so listing must not depend on reading the
  // WAV's content. If it did, the older recording of folder 1 would take its place under the limit
  // of 1.
  const HANDLE held = CreateFileW(wav.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(names(list({L"--folder", L"1", L"--limit", L"1"})),
            std::vector<std::string>{"2026-12-08 16-00-00 00h00m01s 1234ABCD.wav"});
  CloseHandle(held);
}

TEST_F(RecordingsSearch, TheSameFolderTwiceIsListedOnceAsFolderOne) {
  const nlohmann::json result = recordings(first.path(), first.path(), {{L"list"}});
  // The first folder holds three listed recordings; searching it twice without noticing would give
  // six.
  ASSERT_EQ(result["recordings"].size(), 3u);
  for (const auto& recording : result["recordings"]) EXPECT_EQ(recording["folder"], 1);
}

TEST_F(RecordingsSearch, EqualTimesOrderByNameThenFolder) {
  const ScratchFolder third;
  // Written in an order other than the expected one, so creation order cannot pass for sorting.
  for (const wchar_t* name : {L"b.wav", L"a.wav", L"c.wav"}) {
    writeAll(third / name, oneSecondWav());
    setFileTime(third / name, 2026, 12, 8, 12, 0);
  }
  writeAll(second / L"a.wav", oneSecondWav());
  setFileTime(second / L"a.wav", 2026, 12, 8, 12, 0);
  // Four files share 12:00 and fill the limit, pushing out "Обзор.WAV" from 10:00. Name is
  // compared before folder, so both "a.wav" come first, folder 1 ahead of folder 2.
  const nlohmann::json result = recordings(third.path(), second.path(), {{L"list", L"--limit", L"4"}});
  EXPECT_EQ(names(result), (std::vector<std::string>{"a.wav", "a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(result["recordings"][0]["folder"], 1);
  EXPECT_EQ(result["recordings"][1]["folder"], 2);
}

TEST_F(RecordingsSearch, UnconfiguredAndBrokenFoldersAreReportedMissingOnesAreNot) {
  // An empty path means the folder is not configured, and that is reported by its number.
  EXPECT_EQ(recordings({}, second.path(), {{L"list"}})["unavailableFolders"], nlohmann::json::array({1}));
  // A folder excluded by --folder is not reported, even when it is not configured.
  EXPECT_EQ(recordings(first.path(), {}, {{L"list", L"--folder", L"1"}})["unavailableFolders"],
            nlohmann::json::array());
  // A configured folder that does not exist counts as empty and is not reported. The one name left
  // is from the second folder.
  const nlohmann::json missing = recordings(first / L"нет", second.path(), {{L"list"}});
  EXPECT_EQ(missing["unavailableFolders"], nlohmann::json::array());
  EXPECT_EQ(names(missing).size(), 1u);
  writeAll(first / L"файл", "x");
  // A plain file where a folder is expected is reported, and the other folder's three recordings
  // are still listed.
  const nlohmann::json broken = recordings(first.path(), first / L"файл", {{L"list"}});
  EXPECT_EQ(broken["unavailableFolders"], nlohmann::json::array({2}));
  EXPECT_EQ(names(broken).size(), 3u);

  // Has the 64 digits the syntax check asks for, so the lookup runs and fails there.
  const std::wstring id(64, L'0');
  // When a folder could not be searched, the message says so, because the recording may be in that
  // folder. With both folders readable, the check below expects advice to run the list again.
  EXPECT_EQ(failureOf([&] {
              recordings(first.path(), first / L"файл", {{L"show", id}});
            }),
            "Запись не найдена. Часть папок Purrnote недоступна.");
  EXPECT_EQ(failureOf([&] {
              recordings(first.path(), second.path(), {{L"show", id}});
            }),
            "Запись не найдена. Выполните recordings list ещё раз.");
}

}  // namespace
}  // namespace purrnote
