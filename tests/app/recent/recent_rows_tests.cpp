/*
 * Checks how the recent list is built, without a panel. Most tests lay out recordings in two
 * scratch folders, call scanHistory directly and compare the returned rows, their order and the
 * notes kept for each destination. Others cover the small helpers for sort clicks, header marks,
 * paths and the Explorer folder. The last one drives HistoryScanner, which runs such a scan on a
 * worker, posts a message to a window when it is done and holds the result until take() collects
 * it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/recent/recent_rows.h"
#include "app/run/recording_scene.h"
#include "app/recent/recent_scanner.h"
#include "library/titles.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;
using testing::setFileTime;
using testing::wavBytes;
using testing::writeAll;

// Both destinations exist and are empty when a test starts. The minute given to putRecording sets
// a recording's age, so it decides the newest-first order the tests expect.
class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(work);
    std::filesystem::create_directory(personal);
  }
  // Reduces rows to file names in list order. The folder is lost, so recordings within one test
  // need distinct names.
  std::vector<std::wstring> names(const History& history) const {
    std::vector<std::wstring> found;
    for (const Row& row : history.rows) found.push_back(std::filesystem::path(row.path).filename().wstring());
    return found;
  }
  ScratchFolder root;
  std::filesystem::path work = root / L"Рабочие";
  std::filesystem::path personal = root / L"Личные";
};

// The recordings that must be left out carry minutes 10 to 15, later than the listed 1 to 4, so
// one accepted by mistake would show up at the top.
TEST_F(HistoryTest, ListsLooseFilesAndRecordingFoldersOfBothDestinationsNewestFirst) {
  putRecording(work / L"Встреча.wav", 1);
  putRecording(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 2);
  putRecording(
      personal / L"Purrnote 2025-03-14 09-05-07 3F2A91C0" / L"2025-03-14 09-05-07 00h00m01s 3F2A91C0.wav", 3);
  // The hidden attribute does not keep a recording out of the list; a name starting with a dot
  // does, as a later case shows.
  const std::filesystem::path hidden = putRecording(personal / L"Скрытая.wav", 4);
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Never listed: upper-case extension, in progress, dot names, a folder without a native WAV,
  // and a macOS-edition folder holding two recordings.
  putRecording(work / L"Запись.WAV", 10);
  putRecording(work / L"Встреча.recording.wav", 11);
  putRecording(work / L".скрыто.wav", 12);
  // The folder and file are named like the accepted pair above, so only the replaced contents can
  // keep this one out.
  writeAll(putRecording(work / L"2025-03-15 10-00-00" / L"2025-03-15 10-00-00.wav", 13),
           wavBytes(2, 48000, 16, 96));
  putRecording(
      work / L"Purrnote 2025-03-16 09-05-07 AAAAAAAA" / L"2025-03-16 09-05-07 00h00m01s AAAAAAAA.wav", 14);
  // Either of these two files alone would match the accepted folder of minute 3. It is the second
  // recording that makes the folder ambiguous and drops both.
  putRecording(
      work / L"Purrnote 2025-03-16 09-05-07 AAAAAAAA" / L"2025-03-16 09-05-07 00h00m02s AAAAAAAA.wav", 15);

  const History history = scanHistory({work, personal}, HistorySort::date, false);
  EXPECT_EQ(names(history),
            (std::vector<std::wstring>{L"Скрытая.wav", L"2025-03-14 09-05-07 00h00m01s 3F2A91C0.wav",
                                       L"2025-03-14 09-05-07.wav", L"Встреча.wav"}));
  ASSERT_EQ(history.rows.size(), 4u);
  const Row& mac = history.rows[1];
  EXPECT_TRUE(mac.ownFolder);
  // The index is the position in the list of destinations passed to the scan, so 1 means
  // `personal`.
  EXPECT_EQ(mac.folderIndex, 1u);
  EXPECT_EQ(mac.folderLabel, L"Личные");
  EXPECT_FALSE(history.rows[3].ownFolder);
  EXPECT_EQ(history.rows[3].folderLabel, L"Рабочие");
  // Untitled rows show their date in place of the title.
  EXPECT_TRUE(history.rows[3].title.empty());
  EXPECT_FALSE(history.rows[3].date.empty());
  EXPECT_EQ(displayTitle(history.rows[3]), history.rows[3].date);
  // The latest recording is kept for each destination separately. For `work` it is minute 2, since
  // the later files there are not listed and must not count here either.
  EXPECT_EQ(history.latestRecording[0],
            normalPath(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav"));
  EXPECT_EQ(history.latestRecording[1], normalPath(personal / L"Скрытая.wav"));
  EXPECT_FALSE(history.unavailable[0] || history.unavailable[1]);
  for (const Row& row : history.rows) EXPECT_FALSE(row.packaged);
}

// A row counts as packaged when its recording has a folder of its own and all three transcript
// files are in it. The files hold just "{}", so the scan goes by their presence and does not judge
// their contents.
TEST_F(HistoryTest, TheScanNotesWhichRecordingFoldersHoldTheirPackageFiles) {
  const std::filesystem::path packaged =
      putRecording(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 3);
  const std::filesystem::path partly =
      putRecording(work / L"2025-03-14 09-06-07" / L"2025-03-14 09-06-07.wav", 2);
  // A loose file's Transcripts folder is shared by every file beside it: no row of its own.
  const std::filesystem::path loose = putRecording(work / L"Встреча.wav", 1);
  for (const std::filesystem::path& wav : {packaged, partly, loose})
    std::filesystem::create_directories(wav.parent_path() / L"Transcripts");
  for (const wchar_t* name : {L"transcript.json", L"transcript.txt", L"transcript.srt"}) {
    writeAll(packaged.parent_path() / L"Transcripts" / name, "{}");
    writeAll(loose.parent_path() / L"Transcripts" / name, "{}");
  }
  // One file of three is not enough, so this row must stay unpackaged.
  writeAll(partly.parent_path() / L"Transcripts" / L"transcript.json", "{}");

  const History history = scanHistory({work, personal}, HistorySort::date, false);
  ASSERT_EQ(names(history), (std::vector<std::wstring>{L"2025-03-14 09-05-07.wav", L"2025-03-14 09-06-07.wav",
                                                       L"Встреча.wav"}));
  EXPECT_TRUE(history.rows[0].packaged);
  EXPECT_FALSE(history.rows[1].packaged);
  // All three files exist here too; the row is refused because its recording lies loose in the
  // destination.
  EXPECT_FALSE(history.rows[2].packaged);
}

// Eleven recordings, minutes 0 to 10, leave one too many. The ten newest must be chosen before
// sorting: cutting after an ascending date sort would keep minutes 0 to 9 and lose the newest.
TEST_F(HistoryTest, OnlyTheTenNewestAreListedWhateverTheSort) {
  for (WORD minute = 0; minute < 11; ++minute)
    putRecording(work / (L"Запись " + std::to_wstring(minute) + L".wav"), minute);
  for (const HistorySort sort : {HistorySort::date, HistorySort::folder, HistorySort::title})
    for (const bool ascending : {false, true}) {
      const History history = scanHistory({work, personal}, sort, ascending);
      ASSERT_EQ(history.rows.size(), 10u);
      for (const Row& row : history.rows)
        EXPECT_NE(std::filesystem::path(row.path).filename(), L"Запись 0.wav");
    }
}

// Ascending titles run "Апрель", "встреча 9", "Встреча 10", "Январь", then the row of "Я". Letter
// case is ignored and 9 comes before 10, where a plain character comparison would put "10" first.
TEST_F(HistoryTest, SortsByTitleFolderAndDateInBothDirections) {
  // Titles in Cyrillic order by the user's language, numbers by value, a long title.
  const std::wstring longTitle(300, L'Я');
  saveRecordingTitle(putRecording(work / L"a.wav", 1), L"Январь");
  saveRecordingTitle(putRecording(personal / L"b.wav", 2), L"Апрель");
  saveRecordingTitle(putRecording(work / L"c.wav", 3), L"Встреча 10");
  saveRecordingTitle(putRecording(personal / L"d.wav", 4), L"встреча 9");
  saveRecordingTitle(putRecording(work / L"e.wav", 5), longTitle);
  struct Case {
    HistorySort sort;
    bool ascending;
    std::vector<std::wstring> expected;
  };
  // Reversing the folder order swaps the groups but not the rows within them: `personal` stays d,
  // b and `work` stays e, c, a in both directions.
  const Case cases[] = {
      {HistorySort::date, false, {L"e.wav", L"d.wav", L"c.wav", L"b.wav", L"a.wav"}},
      {HistorySort::date, true, {L"a.wav", L"b.wav", L"c.wav", L"d.wav", L"e.wav"}},
      {HistorySort::title, true, {L"b.wav", L"d.wav", L"c.wav", L"a.wav", L"e.wav"}},
      {HistorySort::title, false, {L"e.wav", L"a.wav", L"c.wav", L"d.wav", L"b.wav"}},
      // Equal folders keep the newest first.
      {HistorySort::folder, true, {L"d.wav", L"b.wav", L"e.wav", L"c.wav", L"a.wav"}},
      {HistorySort::folder, false, {L"e.wav", L"c.wav", L"a.wav", L"d.wav", L"b.wav"}},
  };
  for (const Case& c : cases) {
    const History history = scanHistory({work, personal}, c.sort, c.ascending);
    // The message gives the sort and direction, since one loop covers all the cases.
    EXPECT_EQ(names(history), c.expected) << static_cast<int>(c.sort) << " " << c.ascending;
  }
  const History byTitle = scanHistory({work, personal}, HistorySort::title, false);
  // The 300-character title comes back whole; the scan does not shorten it.
  EXPECT_EQ(byTitle.rows.front().title, longTitle);
}

// With equal times the greater full path comes first, giving b.wav, a.wav, c.wav, as "Рабочие" is
// greater than "Личные". Without this tie-break, rows of equal age could change places between
// refreshes.
TEST_F(HistoryTest, EqualTimesAreOrderedByPathSoTheOrderIsTotal) {
  putRecording(work / L"a.wav", 1);
  putRecording(work / L"b.wav", 1);
  putRecording(personal / L"c.wav", 1);
  const History history = scanHistory({work, personal}, HistorySort::date, false);
  ASSERT_EQ(history.rows.size(), 3u);
  EXPECT_GT(history.rows[0].path, history.rows[1].path);
  EXPECT_GT(history.rows[1].path, history.rows[2].path);
}

TEST_F(HistoryTest, AMissingDestinationIsEmptyAndOnlyAnUnreadableOneIsMarked) {
  putRecording(work / L"a.wav", 1);
  // Before the first recording the default folder does not exist yet: nothing to mark.
  const History missing = scanHistory({work, root / L"нет такой" / L"Личные"}, HistorySort::date, false);
  EXPECT_EQ(names(missing), std::vector<std::wstring>{L"a.wav"});
  EXPECT_FALSE(missing.unavailable[0]);
  EXPECT_FALSE(missing.unavailable[1]);
  // A destination without recordings has an empty latest path, so callers must check for that
  // before using it.
  EXPECT_TRUE(missing.latestRecording[1].empty());
  // A file where the folder should be cannot hold recordings: that is worth a note.
  writeAll(root / L"файл", "x");
  const History blocked = scanHistory({work, root / L"файл"}, HistorySort::date, false);
  EXPECT_EQ(names(blocked), std::vector<std::wstring>{L"a.wav"});
  EXPECT_TRUE(blocked.unavailable[1]);
  // An empty path means that no folder is set, which is not reported as unavailable.
  const History unset = scanHistory({work, {}}, HistorySort::date, false);
  EXPECT_FALSE(unset.unavailable[1]);
  const History none = scanHistory({}, HistorySort::date, false);
  EXPECT_TRUE(none.rows.empty());
}

// Another program holding a title without sharing (a backup or sync client), or a folder in the
// title's place, leaves that one row untitled; every other row keeps its title.
TEST_F(HistoryTest, ATitleThatCannotBeReadLeavesOnlyItsRowUntitled) {
  const auto first = putRecording(work / L"Первая.wav", 1);
  const auto held = putRecording(work / L"Занятая.wav", 2);
  const auto blocked = putRecording(personal / L"Папка вместо названия.wav", 3);
  saveRecordingTitle(first, L"Планёрка");
  saveRecordingTitle(held, L"Занято");
  // A directory now sits where the title file would be, so it cannot be read as a file.
  std::filesystem::create_directory(titlePath(blocked));
  // A share mode of 0 makes other attempts to open the file fail while this handle is open, so it
  // has to stay open across the scan.
  const File hold(CreateFileW(titlePath(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(hold);
  const History history = scanHistory({work, personal}, HistorySort::date, false);
  ASSERT_EQ(names(history),
            (std::vector<std::wstring>{L"Папка вместо названия.wav", L"Занятая.wav", L"Первая.wav"}));
  EXPECT_EQ(history.rows[0].title, L"");
  EXPECT_EQ(history.rows[1].title, L"");
  EXPECT_EQ(history.rows[2].title, L"Планёрка");
  // A title that cannot be read is the row's matter alone and must not mark its destination as
  // unavailable.
  EXPECT_FALSE(history.unavailable[0] || history.unavailable[1]);
}

// "Показать в Проводнике": where the first listed recording lies, never a missing folder.
TEST_F(HistoryTest, ExplorerOpensTheFolderOfTheFirstRow) {
  putRecording(personal / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 1);
  const History history = scanHistory({work, personal}, HistorySort::date, false);
  ASSERT_EQ(history.rows.size(), 1u);
  const std::optional<std::filesystem::path> first = explorerFolder(history.rows, work);
  ASSERT_TRUE(first);
  // Compares the folders themselves rather than their spelling, so a differently written path to
  // the same place passes.
  EXPECT_TRUE(std::filesystem::equivalent(*first, personal / L"2025-03-14 09-05-07"));
  // With no rows the fallback folder is returned, but only if it exists. A missing or empty
  // fallback gives no folder at all.
  EXPECT_EQ(explorerFolder({}, work), work);
  EXPECT_EQ(explorerFolder({}, root / L"нет такой"), std::nullopt);
  EXPECT_EQ(explorerFolder({}, {}), std::nullopt);
}

// chooseHistorySort changes its last two arguments in place. Clicking the current column flips its
// direction; clicking another selects it with that column's starting direction, ascending for
// titles and folders and descending for dates.
TEST(HistorySortTest, HeaderClicksAndSortMarks) {
  struct Case {
    HistorySort sort;
    bool ascending;
    HistorySort clicked;
    HistorySort nextSort;
    bool nextAscending;
  };
  const Case cases[] = {
      {HistorySort::date, false, HistorySort::date, HistorySort::date, true},
      {HistorySort::date, true, HistorySort::title, HistorySort::title, true},
      {HistorySort::title, true, HistorySort::title, HistorySort::title, false},
      {HistorySort::title, false, HistorySort::folder, HistorySort::folder, true},
      {HistorySort::folder, true, HistorySort::date, HistorySort::date, false},
  };
  for (const Case& c : cases) {
    HistorySort sort = c.sort;
    bool ascending = c.ascending;
    chooseHistorySort(c.clicked, sort, ascending);
    EXPECT_EQ(sort, c.nextSort);
    EXPECT_EQ(ascending, c.nextAscending);
  }
  EXPECT_EQ(sortHeader(L"Дата", HistorySort::date, HistorySort::date, false), L"Дата ↓");
  EXPECT_EQ(sortHeader(L"Название", HistorySort::title, HistorySort::title, true), L"Название ↑");
  // The arrow belongs to the column in use; the others show their bare label whatever the
  // direction is.
  EXPECT_EQ(sortHeader(L"Папка", HistorySort::folder, HistorySort::date, true), L"Папка");
}

// Both long forms are covered: a drive path loses the prefix, and a network path also gets its two
// leading backslashes back in place of "UNC". A path without the prefix is returned unchanged.
TEST(HistoryPathTest, NormalPathDropsTheLongPathPrefix) {
  EXPECT_EQ(normalPath(L"\\\\?\\C:\\Записи\\a.wav"), L"C:\\Записи\\a.wav");
  EXPECT_EQ(normalPath(L"\\\\?\\UNC\\server\\share\\a.wav"), L"\\\\server\\share\\a.wav");
  EXPECT_EQ(normalPath(L"C:\\a.wav"), L"C:\\a.wav");
}

// A scan that hangs must not hold the caller; the last request wins.
TEST(HistoryScannerTest, RunsOffTheCallingThreadAndTheLastRequestWins) {
  // A message-only window is enough to receive the scanner's messages; it is not shown and takes
  // no part in the desktop.
  const HWND sink =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(sink, nullptr);
  HistoryScanner scanner;
  // Makes a scan that takes 400 ms and returns one row whose path is the label, which later tells
  // whose result arrived.
  const auto slow = [](const wchar_t* label) {
    return [label] {
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      History history;
      Row row;
      row.path = label;
      history.rows.push_back(row);
      return history;
    };
  };
  const auto before = std::chrono::steady_clock::now();
  scanner.request(slow(L"first"), sink, WM_APP + 20);
  scanner.request(slow(L"second"), sink, WM_APP + 20);
  scanner.request(slow(L"third"), sink, WM_APP + 20);
  // The limit for three requests is below the 400 ms of a single scan, so it would be exceeded if
  // even one ran on the calling thread.
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(300));
  EXPECT_TRUE(scanner.busy());
  // Polls for the completion message for about 5 seconds, 100 tries 50 ms apart, so a scanner that
  // stays silent fails the test instead of hanging it.
  const auto finished = [sink] {
    MSG message{};
    for (int i = 0; i < 100; ++i) {
      if (PeekMessageW(&message, sink, WM_APP + 20, WM_APP + 20, PM_REMOVE)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  };
  ASSERT_TRUE(finished());
  // Done but not yet taken: whoever waits for the list is not finished yet.
  EXPECT_FALSE(scanner.busy());
  EXPECT_FALSE(scanner.settled());
  std::wstring error;
  const std::optional<History> result = scanner.take(error);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->rows.at(0).path, L"third");
  EXPECT_TRUE(scanner.settled());
  // A result can be taken once; a second call finds nothing until another scan finishes.
  EXPECT_FALSE(scanner.take(error));

  // An exception inside a scan must not escape the worker. Completion is still announced, take()
  // returns no list, and the exception's text comes back through `error`.
  scanner.request([]() -> History { throw std::runtime_error("Файл или папка записи является ссылкой."); },
                  sink, WM_APP + 20);
  ASSERT_TRUE(finished());
  EXPECT_FALSE(scanner.take(error));
  EXPECT_EQ(error, L"Файл или папка записи является ссылкой.");
  // The sink goes last because the scanner posts to it; by now the final request has already been
  // announced.
  DestroyWindow(sink);
}

}  // namespace
}  // namespace purrnote
