/*
 * Runs a search room against real recordings in scratch folders, then checks the wording of its
 * notes on answers built by hand. The room answers in the background, so the first test puts a
 * question and polls the current answer until it fits. The second test needs no room, index or
 * files.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/search/search_room.h"
#include "storage/sha256.h"
#include "storage/transcript_package.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// Generous: the index's workers share a loaded machine with the rest of the suite.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, so a condition that came true during the final sleep still counts.
  return condition();
}

void record(const std::filesystem::path& destination, const std::wstring& name, const std::string& line) {
  const std::filesystem::path folder = destination / name;
  std::filesystem::create_directories(folder);
  const std::filesystem::path wav = folder / (name + L".wav");
  // The name must not be empty: its last character goes to the fixture, '1' and '2' for the two
  // recordings here.
  testing::writeAll(wav, testing::oneSecondWav(static_cast<char>(name.back())));
  TranscriptDraft draft;
  // The hash is read back from the file, so the recording must be written first.
  draft.sourceSHA256 = hashFile(wav, {});
  draft.duration = 1.0;
  draft.segments = {{0.25, 0.75, line, "mono"}};
  exportDraft(folder / L"Transcripts", draft);
}

TEST(SearchRoom, AnswersTheBoxWhileTheIndexFollowsTheFolders) {
  const testing::ScratchFolder scratch;
  const IndexDestinations destinations = {scratch / L"Рабочие", scratch / L"Личные"};
  record(destinations[0], L"2026-12-08 09-00-01", "Бюджет на год.");
  SearchRoom room;
  room.start(nullptr, scratch / L"Index" / L"search.sqlite3");
  room.refresh(destinations);
  room.ask(L"бюджет");
  EXPECT_TRUE(eventually([&] { return room.answer().hits.size() == 1; }));
  EXPECT_EQ(room.answer().query, L"бюджет");

  // A publication is read on its own, and the open question is answered again.
  record(destinations[1], L"2026-12-09 09-00-02", "Бюджету конец.");
  // The open question "бюджет" must now also match "Бюджету", whatever the case and ending.
  room.published(destinations, destinations[1] / L"2026-12-09 09-00-02" / L"2026-12-09 09-00-02.wav");
  EXPECT_TRUE(eventually([&] { return room.answer().hits.size() == 2; }));

  room.ask(L"жираф");
  // Waits on the query, since until it changes the answer still belongs to the previous question.
  EXPECT_TRUE(eventually([&] { return room.answer().query == L"жираф"; }));
  EXPECT_EQ(searchNote(room.answer()), L"Ничего не найдено.");
  room.ask(L"");
  // Checked without polling: an empty question must clear the answer before ask returns.
  EXPECT_TRUE(room.answer().hits.empty());
  EXPECT_EQ(searchNote(room.answer()), L"");
  room.stop();
}

TEST(SearchRoom, NotesTellTheBuildAndTheFailure) {
  SearchAnswer answer;
  answer.query = L"бюджет";
  answer.indexed = 1200;
  answer.total = 10000;
  EXPECT_EQ(searchNote(answer), L"Индекс строится: 1 200 из 10 000 записей");
  // With indexed still 1200, a zero total alone ends the progress note.
  answer.total = 0;
  EXPECT_EQ(searchNote(answer), L"Ничего не найдено.");
  answer.hits.resize(1);
  EXPECT_EQ(searchNote(answer), L"");
  // The one hit is still there, so a failure outranks hits.
  answer.failure = L"Индекс поиска недоступен.";
  EXPECT_EQ(searchNote(answer), L"Индекс поиска недоступен.");
}

}  // namespace
}  // namespace purrnote
