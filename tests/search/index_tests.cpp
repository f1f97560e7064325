/*
 * Runs the search index against real files in a scratch folder. The fixture writes WAVs with
 * transcript packages, SearchIndex reads them on refresh or refreshRecording, and search returns
 * the matching lines. New packages and titles show only after a refresh, whereas lines whose WAV
 * or package has gone or changed vanish from results even before one. Folder numbers follow
 * IndexDestinations: 1 is work, 2 is personal, and 0 searches both. Later tests damage the index
 * file, share it between two connections and cancel a refresh halfway.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/text.h"
#include "library/titles.h"
#include "search/database.h"
#include "search/index.h"
#include "speakers/speaker_analysis.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "storage/transcript_package.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

// GoogleTest builds a new fixture for each test, so the folders, the index file and the fill
// counter start afresh. SetUp makes the two destinations but not the parent folder of indexFile.
class SearchIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(personal);
  }

  // A recording in its own folder with a published package of these lines (0.1 s apart).
  std::filesystem::path record(const std::filesystem::path& destination, const std::wstring& name,
                               const std::vector<std::string>& lines) {
    const std::filesystem::path folder = destination / name;
    std::filesystem::create_directories(folder);
    const std::filesystem::path wav = folder / (name + L".wav");
    // A new fill value gives every WAV different bytes and so a different SHA-256. With equal
    // bytes, two recordings would share one digest, and a package could no longer be tied to a
    // single WAV.
    writeAll(wav, testing::oneSecondWav(static_cast<char>(++fill)));
    publish(folder / L"Transcripts", wav, lines);
    return wav;
  }

  // A loose audio file with its package in Transcripts/SHA-256.
  std::filesystem::path loose(const std::filesystem::path& destination, const std::wstring& name,
                              const std::vector<std::string>& lines) {
    const std::filesystem::path wav = destination / name;
    writeAll(wav, testing::oneSecondWav(static_cast<char>(++fill)));
    std::filesystem::create_directories(destination / L"Transcripts");
    // The digest names the package folder, so several loose files can share one Transcripts folder
    // without overwriting each other's packages.
    publish(destination / L"Transcripts" / utf16(hashFile(wav, {})), wav, lines);
    return wav;
  }

  // The WAV must already be written, because the draft takes the digest of its present bytes. Line
  // i runs from 0.1 * i for 0.05 s, so the third line covers 0.2 to 0.25. With a duration of 1.0,
  // ten lines fit; an eleventh would start at the very end.
  static void publish(const std::filesystem::path& directory, const std::filesystem::path& wav,
                      const std::vector<std::string>& lines) {
    TranscriptDraft draft;
    draft.sourceSHA256 = hashFile(wav, {});
    draft.duration = 1.0;
    for (std::size_t i = 0; i < lines.size(); ++i)
      draft.segments.push_back(
          {0.1 * static_cast<double>(i), 0.1 * static_cast<double>(i) + 0.05, lines[i], "mono"});
    exportDraft(directory, draft);
  }

  // Returns the matching lines sorted by bytes, so tests compare what was found without depending
  // on the order of the hits. Tests about order call search directly. The limit of 50 is well
  // above what a test here publishes.
  std::vector<std::string> texts(SearchIndex& index, std::string_view query, std::uint32_t folder = 0) {
    std::vector<std::string> found;
    for (const SearchHit& hit : index.search(query, folder, 50)) found.push_back(hit.text);
    std::sort(found.begin(), found.end());
    return found;
  }

  ScratchFolder scratch;
  std::filesystem::path work = scratch / L"Рабочие";
  std::filesystem::path personal = scratch / L"Личные";
  std::filesystem::path indexFile = scratch / L"Index" / L"search.sqlite3";
  // Declared after work and personal because members are initialised in declaration order and this
  // one copies or refers to their values.
  IndexDestinations destinations{work, personal};
  int fill = 0;
};

using Strings = std::vector<std::string>;

TEST_F(SearchIndexTest, QueriesFindWordsAsPeopleTypeThem) {
  record(work, L"2026-12-08 09-00-00",
         {"Обсудили размер бюджета на следующий год.", "Павел показал демонстрацию продукта.",
          "Перенесём встречу на пятницу.", "Ёлка стоит в зале."});
  record(personal, L"2026-12-09 10-00-00",
         {"По бюджету вопросов нет.", "The budget meeting was moved to Friday.",
          "Quarterly reports are ready."});
  SearchIndex index(indexFile);
  index.refresh(destinations);

  const std::string budget = "Обсудили размер бюджета на следующий год.";
  const std::string noQuestions = "По бюджету вопросов нет.";
  const std::string english = "The budget meeting was moved to Friday.";
  // Bare words must all occur in a line, in any order and any inflected form: "демонстрация павел"
  // finds its line, "бюджет жираф" finds none. Quoted words must stand next to each other in the
  // given order, so "показал продукта" fails on the word between them. Operators have no effect:
  // OR and NEAR are looked up as plain words, which no line contains, while the star and minus in
  // "бюджет* -год" are dropped and both words are required. A query without words finds nothing.
  const struct {
    const char* query;
    Strings expected;
  } cases[] = {
      {"бюджет", {budget, noQuestions}},
      {"БЮДЖЕТОМ", {budget, noQuestions}},
      {"встреча", {"Перенесём встречу на пятницу."}},
      {"перенесем", {"Перенесём встречу на пятницу."}},
      {"елки", {"Ёлка стоит в зале."}},
      {"демонстрация павел", {"Павел показал демонстрацию продукта."}},
      {"\"перенесём встречу\"", {"Перенесём встречу на пятницу."}},
      {"\"встречу перенесём\"", {}},
      {"\"показал продукта\"", {}},
      {"Meetings", {english}},
      {"BUDGET friday", {english}},
      {"\"budget meeting\"", {english}},
      {"отчёт", {}},
      {"бюджет жираф", {}},
      {"", {}},
      {"\"(*:^", {}},
      {"NEAR(бюджет", {}},
      {"бюджет* -год", {budget}},
      {"бюджет OR жираф", {}},
      {"\"", {}},
      {"'; DROP TABLE lines; --", {}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.query);
    Strings expected = test.expected;
    // texts sorts its result, so the expected lines need the same order before the two are
    // compared.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts(index, test.query), expected);
  }
  // Both destinations have a line about the budget; folder 2 leaves just the one from personal.
  EXPECT_EQ(texts(index, "бюджет", 2), Strings{noQuestions});
}

TEST_F(SearchIndexTest, HitsNameTheirRecordingAndMarkTheWords) {
  // The matching line is the second one, so its segment index is 1 and its times are 0.1 and 0.15.
  const auto wav = record(work, L"2026-12-08 09-00-00", {"Начало.", "Бюджет и снова бюджета хватит."});
  saveRecordingTitle(wav, L"Планёрка");
  SearchIndex index(indexFile);
  index.refresh(destinations);
  const std::vector<SearchHit> hits = index.search("бюджет", 0, 10);
  ASSERT_EQ(hits.size(), 1u);
  const SearchHit& hit = hits[0];
  // The hit carries the path in its checked display form, so the expected value is built through
  // the same two functions and not from the scratch path.
  EXPECT_EQ(hit.wav, displayPath(checkedDirectory(work)) + L"\\2026-12-08 09-00-00\\2026-12-08 09-00-00.wav");
  // The id is a hash of the displayed path in UTF-8, not of the audio, so a recording that moves
  // gets another id.
  EXPECT_EQ(hit.id, hashBytes(utf8(hit.wav)));
  EXPECT_TRUE(hit.ownFolder);
  EXPECT_EQ(hit.title, L"Планёрка");
  EXPECT_EQ(hit.folder, 1u);
  EXPECT_EQ(hit.segment, 1u);
  EXPECT_DOUBLE_EQ(hit.start, 0.1);
  // 0.1 + 0.05 need not equal the literal 0.15 to the last bit, so the comparison allows a few
  // units in the last place.
  EXPECT_DOUBLE_EQ(hit.end, 0.15);
  EXPECT_EQ(hit.source, "mono");
  std::vector<std::string> marked;
  // Marks are byte offsets into the UTF-8 text with the end excluded. Here they are 0 to 12 and 27
  // to 41, as each Cyrillic letter takes two bytes. They cover the word as it is written in the
  // line, with its case and ending, not the query.
  for (const auto& [begin, end] : hit.marks) marked.push_back(hit.text.substr(begin, end - begin));
  EXPECT_EQ(marked, (Strings{"Бюджет", "бюджета"}));
}

TEST_F(SearchIndexTest, LinesOfSeparatedVoicesCarryTheirSpeaker) {
  const auto wav = record(work, L"2026-12-08 09-00-00", {"Первый про бюджет.", "Второй про бюджет."});
  SearchIndex index(indexFile);
  index.refresh(destinations);
  EXPECT_EQ(index.search("бюджет", 0, 5).at(0).speaker, "");

  // The voices separated afterwards: the lines are read again with their speakers.
  SpeakerAnalysis analysis;
  analysis.sourceSHA256 = hashFile(wav, {});
  analysis.model = "test-voices";
  analysis.modelRevision = "1";
  analysis.duration = 1.0;
  // The first line, 0 to 0.05, lies inside the interval of speaker 1, and the second, 0.1 to 0.15,
  // inside that of speaker 2.
  analysis.intervals = {{0.0, 0.08, 1}, {0.08, 0.2, 2}};
  const auto speakers = wav.parent_path() / L"Speakers" / utf16(analysis.sourceSHA256);
  std::filesystem::create_directories(speakers);
  // Neither the WAV nor the transcript changes here, so the refresh has to notice the speaker file
  // itself to read the lines again.
  writeAll(speakers / L"diarization.json", speakerFileText(analysis, nlohmann::json::array()));
  index.refresh(destinations);
  const auto hits = index.search("бюджет", 0, 5);
  // With room for both, the lines of one recording come in time order. The speakers have no names
  // of their own, so a numbered label stands in.
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].speaker, "Спикер 1");
  EXPECT_EQ(hits[1].speaker, "Спикер 2");
}

TEST_F(SearchIndexTest, TheLimitKeepsTheLatestLinesNewestRecordingFirst) {
  record(work, L"2026-12-08 09-00-00", {"план один", "план два"});
  const auto newer = record(work, L"2026-12-09 09-00-00", {"план три"});
  // The two WAVs are written moments apart, so a time is set explicitly to make their order
  // certain. It must be set before the refresh that reads it.
  testing::setFileTime(newer, 2030, 1, 1, 0, 0);
  SearchIndex index(indexFile);
  index.refresh(destinations);
  // Three lines match and two are wanted. The one dropped is "план один", the earliest line of the
  // older recording.
  const auto hits = index.search("план", 0, 2);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].text, "план три");
  EXPECT_EQ(hits[1].text, "план два");
}

// The steps build on each other: each checks the index as the previous one left it, and several
// search both before and after the refresh to show which of the two reacts to a change.
TEST_F(SearchIndexTest, FollowsPublishTitleMoveAndDelete) {
  SearchIndex index(indexFile);
  IndexProgress progress;
  // The returned list names folders that could not be read. An existing folder without recordings
  // is not one of them.
  EXPECT_TRUE(index.refresh(destinations, &progress).empty());
  EXPECT_EQ(progress.total, 0u);

  // Published while the index is open: one recording is read at once.
  const auto wav = record(work, L"2026-12-08 09-00-00", {"Итоги квартала."});
  EXPECT_EQ(texts(index, "квартал"), Strings{});
  // The recording is named by its display path, the form in which hits carry it.
  index.refreshRecording(destinations, displayPath(wav));
  EXPECT_EQ(texts(index, "квартал"), Strings{"Итоги квартала."});

  const auto other = loose(personal, L"Обзор.wav", {"Обзор квартала."});
  std::filesystem::create_directories(personal / L"2026-12-10 09-00-00");
  // This WAV has no package. It stays out of total and is the one counted as unread below.
  writeAll(personal / L"2026-12-10 09-00-00" / L"2026-12-10 09-00-00.recording.wav", testing::oneSecondWav());
  index.refresh(destinations, &progress);
  // The recording already read by refreshRecording counts again, so done reaches 2 and not 1.
  EXPECT_EQ(progress.done, 2u);
  EXPECT_EQ(progress.total, 2u);
  EXPECT_EQ(progress.unread, 1u);
  // The expected lines are written in byte order to match texts: И is D0 98 and О is D0 9E.
  EXPECT_EQ(texts(index, "квартал"), (Strings{"Итоги квартала.", "Обзор квартала."}));
  EXPECT_EQ(index.indexedRecordings(), 2u);

  saveRecordingTitle(wav, L"Квартальный отчёт");
  // A new title leaves the transcript package untouched, yet a refresh has to pick it up.
  index.refresh(destinations);
  EXPECT_EQ(index.search("итоги", 0, 5).at(0).title, L"Квартальный отчёт");

  // Moved to the other folder: shown no more under the old path, found under the new one.
  ASSERT_TRUE(
      MoveFileW((work / L"2026-12-08 09-00-00").c_str(), (personal / L"2026-12-08 09-00-00").c_str()));
  // No refresh has run since the move; the search itself leaves out lines whose WAV is no longer
  // at its path.
  EXPECT_EQ(texts(index, "итоги"), Strings{});
  index.refresh(destinations);
  const auto moved = index.search("итоги", 0, 5);
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].folder, 2u);
  // The title moved along with the recording's folder and was not saved again.
  EXPECT_EQ(moved[0].title, L"Квартальный отчёт");
  EXPECT_EQ(texts(index, "итоги", 1), Strings{});

  // Just the WAV goes; its package stays in Transcripts. A package without its audio must not be
  // found.
  std::filesystem::remove(other);
  EXPECT_EQ(texts(index, "обзор"), Strings{});
  index.refresh(destinations);
  EXPECT_EQ(texts(index, "квартал"), Strings{"Итоги квартала."});
  // The refresh also removes the recording from the index, beyond hiding its lines.
  EXPECT_EQ(index.indexedRecordings(), 1u);
}

TEST_F(SearchIndexTest, ChangesMadeOutsideDropTheLines) {
  const auto wav = record(work, L"2026-12-08 09-00-00", {"Старый текст."});
  const auto second = record(work, L"2026-12-09 09-00-00", {"Другой текст."});
  SearchIndex index(indexFile);
  index.refresh(destinations);
  // Both lines are found first, so the empty results below can only come from the two changes.
  ASSERT_EQ(texts(index, "текст").size(), 2u);

  // Another recording written over the WAV: its package no longer belongs to it.
  writeAll(wav, testing::oneSecondWav(99));
  // A package file edited by hand: the package is no longer complete.
  const auto text = second.parent_path() / L"Transcripts" / L"transcript.txt";
  writeAll(text, readAll(text) + "x");
  // Checked before the refresh: the search compares the files with what was indexed and does not
  // show text that no longer belongs to them.
  EXPECT_EQ(texts(index, "текст"), Strings{});
  index.refresh(destinations);
  EXPECT_EQ(texts(index, "текст"), Strings{});
  EXPECT_EQ(index.indexedRecordings(), 0u);
}

TEST_F(SearchIndexTest, AnUnconfiguredFolderIsReportedAndKeepsItsLines) {
  record(personal, L"2026-12-08 09-00-00", {"Личная заметка."});
  SearchIndex index(indexFile);
  index.refresh(destinations);
  // An empty path means the folder is not set, which says nothing about its recordings. Its number
  // is returned and its lines stay. Once the path is set again but the folder has gone from the
  // disk, they disappear.
  EXPECT_EQ(index.refresh({work, L""}), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(texts(index, "заметка"), Strings{"Личная заметка."});
  std::filesystem::remove_all(personal);
  index.refresh(destinations);
  EXPECT_EQ(texts(index, "заметка"), Strings{});
}

TEST_F(SearchIndexTest, ADamagedOrForeignIndexIsBuiltAnew) {
  record(work, L"2026-12-08 09-00-00", {"Бюджет утверждён."});
  { SearchIndex(indexFile).refresh(destinations); }
  // The index above is a temporary and is closed by now. SQLite moves its write-ahead log into the
  // main file when the last connection closes, so these bytes hold the whole index.
  const std::string built = readAll(indexFile);
  ASSERT_FALSE(built.empty());
  // Three kinds of damage: no SQLite header at all, a genuine first half followed by 0xFF bytes,
  // and a file of 215 bytes that has little more than the start of the header.
  const std::string damages[] = {
      std::string(4096, 'x'),
      built.substr(0, built.size() / 2) + std::string(built.size() / 2, '\xff'),
      "SQLite format 3" + std::string(200, '\0'),
  };
  for (const std::string& damage : damages) {
    SCOPED_TRACE(damage.size());
    // A log left from the previous pass could be replayed into the damaged file and blur the case.
    // Removing a file that does not exist is no error.
    std::filesystem::remove(indexFile.wstring() + L"-wal");
    std::filesystem::remove(indexFile.wstring() + L"-shm");
    writeAll(indexFile, damage);
    SearchIndex index(indexFile);
    std::vector<std::uint32_t> unavailable;
    // There is no refresh in this loop, so currentHits has to bring the rebuilt, empty index up to
    // date before it searches.
    const auto hits = currentHits(index, destinations, "бюджет", 0, 10, unavailable);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].text, "Бюджет утверждён.");
  }
  // Another connection keeps the file open meanwhile (the panel's other worker does): the index
  // is emptied in place and both go on with the new one.
  SearchIndex reader(indexFile);
  {
    // The changed user_version marks the file as not made by this index. The inner scope closes
    // this connection before the next SearchIndex opens, while reader stays open.
    Database database(indexFile);
    database.execute("PRAGMA user_version = 99");
  }
  SearchIndex index(indexFile);
  // Opening has already emptied the index, and nothing is read again until the refresh.
  EXPECT_EQ(index.indexedRecordings(), 0u);
  index.refresh(destinations);
  EXPECT_EQ(index.indexedRecordings(), 1u);
  // reader was opened before the index was emptied, and it finds the new lines without being
  // reopened.
  EXPECT_EQ(texts(reader, "бюджет"), Strings{"Бюджет утверждён."});
}

TEST_F(SearchIndexTest, CancelledRefreshKeepsWhatItRead) {
  for (int i = 0; i < 3; ++i) record(work, L"2026-12-0" + std::to_wstring(i + 1) + L" 09-00-00", {"Строка."});
  SearchIndex index(indexFile);
  IndexProgress progress;
  int asked = 0;
  // The callback answers false twice and true the third time. It is asked before each recording,
  // so two are read and the third is not.
  index.refresh(destinations, &progress, [&] { return ++asked > 2; });
  EXPECT_EQ(progress.done, 2u);
  EXPECT_EQ(index.indexedRecordings(), 2u);
  // Without a callback the refresh runs to its end and adds the missing recording to the two kept.
  index.refresh(destinations, &progress);
  EXPECT_EQ(index.indexedRecordings(), 3u);
}

}  // namespace
}  // namespace purrnote
