/*
 * Checks the queue's bookkeeping as plain values, with no worker thread or speech engine. Most
 * tests build a fresh QueueRules, add jobs or recordings, move one to active with start, hand a
 * JobEnd to finish, and read the outcome back as a status text and a row state. That order
 * matters, because finish files its outcome for the job start made active. Outcomes are stored
 * under the path's wide string, which ties adding, renaming and row lookup together. The remaining
 * tests call free functions that find a package, match control ids to the active job, and vet a
 * chosen file.
 */
#include "app/queue/queue_rules.h"

#include <gtest/gtest.h>

#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// Sets paths without creating any file. The stem drops the extension, so "2026-12-14 09-05-07.wav"
// gets the in-progress name "2026-12-14 09-05-07.recording.wav" in the same folder.
std::shared_ptr<Recording> recordingAt(const std::filesystem::path& finalPath) {
  auto recording = std::make_shared<Recording>();
  recording->finalPath = finalPath;
  recording->inProgressPath = finalPath.parent_path() / (finalPath.stem().wstring() + L".recording.wav");
  return recording;
}

const std::filesystem::path meeting = L"C:\\Записи\\2026-12-14 09-05-07\\2026-12-14 09-05-07.wav";
const std::filesystem::path other = L"C:\\Музыка\\интервью.mp3";

// Passes false for "a package exists", so the answer comes from the rules' own records and the two
// model flags.
int state(const QueueRules& rules, const std::filesystem::path& path, bool modelUsable = true,
          bool recognitionOn = true) {
  return rules.rowState(path, false, modelUsable, recognitionOn);
}

TEST(QueueRules, ARecordingKeepsOneJobBoundToItWhateverIsAskedLater) {
  QueueRules rules;
  const auto recording = recordingAt(meeting);
  EXPECT_TRUE(rules.addRecording(recording, {}));
  EXPECT_FALSE(rules.addRecording(recording, {}));
  // The path alone makes this a duplicate: the job differs in its null recording and its term, yet
  // is refused.
  EXPECT_FALSE(rules.add(Job{meeting, true, nullptr, {"термин"}}, {}));
  ASSERT_EQ(rules.queue.size(), 1u);
  // The first job keeps its link to the recording; the refused request must not replace it with
  // its null pointer.
  EXPECT_EQ(rules.queue.front().recording, recording);
  EXPECT_EQ(state(rules, meeting), row::queued);
  EXPECT_EQ(state(rules, meeting, false), row::modelMissing);
  // With the model unusable and recognition off at once, the switched-off state wins over the
  // missing model.
  EXPECT_EQ(state(rules, meeting, false, false), row::modelDisabled);

  // Active at the stop: nothing new is queued and the row stays active.
  ASSERT_TRUE(rules.start());
  // start has taken the job out of the queue, so the duplicate check has to look at the active job
  // as well.
  EXPECT_FALSE(rules.addRecording(recording, {}));
  EXPECT_FALSE(rules.add(Job{meeting, true, nullptr, {}}, {}));
  EXPECT_TRUE(rules.queue.empty());
  EXPECT_EQ(state(rules, meeting), row::active);
  EXPECT_EQ(rules.active->title(), L"2026-12-14 09-05-07");
}

TEST(QueueRules, IgnoresTheRecordingBeingMovedAndDuplicates) {
  QueueRules rules;
  // The second argument is the path being moved. A job for that same path is refused, while an
  // unrelated moving path, as in the next call, blocks nothing.
  EXPECT_FALSE(rules.add(Job{other, false, nullptr, {}}, other));
  EXPECT_TRUE(rules.add(Job{other, false, nullptr, {}}, meeting));
  EXPECT_FALSE(rules.add(Job{other, false, nullptr, {}}, {}));
  EXPECT_EQ(rules.queue.size(), 1u);
  EXPECT_FALSE(rules.addRecording(recordingAt(meeting), meeting));
  EXPECT_EQ(rules.queue.size(), 1u);
}

TEST(QueueRules, AMovedRecordingKeepsItsOutcomeUnderItsNewPath) {
  const std::filesystem::path moved = L"C:\\Личные\\Встреча.wav";
  // One outcome per pass with fresh rules, because each lives in its own container and rename has
  // to carry over all four.
  for (const int outcome : {row::ready, row::cancelled, row::failed, row::unsaved}) {
    SCOPED_TRACE(outcome);
    QueueRules rules;
    const std::wstring key = other.wstring();
    if (outcome == row::ready) rules.completed.insert(key);
    if (outcome == row::cancelled) rules.cancelled.insert(key);
    if (outcome == row::failed) rules.failed[key] = L"Модель Q5 не прошла проверку.";
    if (outcome == row::unsaved) rules.unsaved[key] = TranscriptDraft{};
    rules.rename(key, moved.wstring());
    EXPECT_EQ(rules.rowState(moved, false, true, true), outcome);
    // Nothing may stay under the old key, or a different file later placed at that path would
    // inherit this outcome.
    EXPECT_EQ(rules.rowState(other, false, true, true), row::untranscribed);
  }
}

TEST(QueueRules, OutcomesDecideTheRowAndWhetherAPublishedRecordingIsQueuedAgain) {
  struct Case {
    const char* name;
    JobEnd end;
    std::wstring status;
    int row;
  };
  TranscriptDraft draft{"ab", false, 1.5, {}};
  // Each JobEnd lists published, error, draft, cancel request, and a number that selects the CPU,
  // GPU or fallback wording. A cancel outranks a finished draft, so that row is cancelled and not
  // unsaved. An unpublished draft without a cancel gives unsaved, and a fixed text replaces the
  // write error.
  const Case cases[] = {
      {"published on the CPU", {true, L"", std::nullopt, false, 0}, L"Текст готов · CPU", row::ready},
      {"published on the GPU", {true, L"", std::nullopt, false, 1}, L"Текст готов · GPU", row::ready},
      {"GPU fell back", {true, L"", std::nullopt, false, 2}, L"Текст готов · переключено на CPU", row::ready},
      {"cancelled", {false, L"", std::nullopt, true, 0}, L"Распознавание отменено", row::cancelled},
      {"cancelled after recognition",
       {false, L"", draft, true, 0},
       L"Распознавание отменено",
       row::cancelled},
      {"failed",
       {false, L"Модель Q5 не прошла проверку.", std::nullopt, false, 0},
       L"Модель Q5 не прошла проверку.",
       row::failed},
      {"not published",
       {false, L"Не удалось записать файл.", draft, false, 0},
       L"Текст готов. Не удалось сохранить рядом с записью. Откройте текст для экспорта.",
       row::unsaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueRules rules;
    const auto recording = recordingAt(meeting);
    ASSERT_TRUE(rules.addRecording(recording, {}));
    ASSERT_TRUE(rules.start());
    EXPECT_EQ(rules.finish(c.end), c.status);
    EXPECT_FALSE(rules.active);
    EXPECT_EQ(state(rules, meeting), c.row);
    // Publishing the WAV later does not queue it again.
    EXPECT_FALSE(rules.addRecording(recording, {}));
    EXPECT_TRUE(rules.queue.empty());
    // A failure text is repeated when the WAV is published, so the save message does not hide it.
    // The other outcomes give the plain save text.
    EXPECT_EQ(publishedStatus(rules, *recording), c.row == row::failed ? c.status : L"Запись сохранена");
    // An explicit retry replaces the outcome; a draft that could not be saved stays for export.
    if (c.row == row::unsaved) {
      EXPECT_TRUE(rules.unsaved.contains(meeting.wstring()));
      continue;
    }
    // The same path that addRecording has just refused is accepted through add, even after a
    // success: an outcome blocks the automatic request but not the explicit one.
    EXPECT_TRUE(rules.add(Job{meeting, true, nullptr, {}}, {}));
    EXPECT_EQ(state(rules, meeting), row::queued);
    EXPECT_TRUE(rules.completed.empty() && rules.cancelled.empty() && rules.failed.empty());
  }
}

TEST(QueueRules, PossibleGapsAreMentionedWhenTheJobEndsAndWhenTheWavIsPublished) {
  QueueRules rules;
  const auto recording = recordingAt(meeting);
  recording->gaps = systemSoundGap;
  // No job exists yet, so the gap note follows the plain save text.
  EXPECT_EQ(publishedStatus(rules, *recording), L"Запись сохранена. Возможны пропуски звука.");
  rules.addRecording(recording, {});
  rules.start();
  EXPECT_EQ(rules.finish({false, L"Речь не распознана.", std::nullopt, false, 0}),
            L"Речь не распознана. Возможны пропуски звука.");
  // The note appears once. Had finish stored its text with the note included, adding it again here
  // would double it.
  EXPECT_EQ(publishedStatus(rules, *recording), L"Речь не распознана. Возможны пропуски звука.");
}

TEST(QueueRules, ARecordingThatWasNotSavedLosesItsWaitingJobsOnly) {
  QueueRules rules;
  const auto lost = recordingAt(meeting);
  const auto kept = recordingAt(L"C:\\Записи\\b\\b.wav");
  rules.add(Job{other, false, nullptr, {}}, {});
  rules.addRecording(lost, {});
  rules.addRecording(kept, {});
  // The queue holds other, lost, kept. Dropping takes out the middle job and leaves the rest in
  // order, including the file job whose recording is null.
  rules.dropRecording(lost.get());
  ASSERT_EQ(rules.queue.size(), 2u);
  EXPECT_EQ(rules.queue[0].path, other);
  EXPECT_EQ(rules.queue[1].recording, kept);
  // A dropped job leaves no outcome behind, so the row reads as if it had never been queued.
  EXPECT_EQ(state(rules, meeting), row::untranscribed);
}

TEST(QueueRules, RowStatesInTheirOrder) {
  QueueRules rules;
  EXPECT_EQ(rules.rowState(meeting, true, false, false), row::ready);  // a package needs no model
  EXPECT_EQ(rules.rowState(meeting, false, true, true), row::untranscribed);
  rules.unsaved[meeting.wstring()] = TranscriptDraft{};
  rules.completed.insert(meeting.wstring());
  // The path is now unsaved, completed and has a package, and unsaved wins. Testing the other two
  // first would hide the draft that still awaits export.
  EXPECT_EQ(rules.rowState(meeting, true, true, true), row::unsaved);
  rules.add(Job{meeting, true, nullptr, {}}, {});  // an explicit request keeps the unsaved draft
  rules.start();
  // Active outranks even the unsaved draft, which is still stored at this point.
  EXPECT_EQ(rules.rowState(meeting, true, true, true), row::active);
}

TEST(QueueRules, FindsAPackageByItsThreeRegularFiles) {
  const testing::ScratchFolder folder;
  const std::filesystem::path wav = folder / L"2026-12-14 09-05-07.wav";
  std::filesystem::create_directory(folder / L"Transcripts");
  testing::writeAll(folder / L"Transcripts" / L"transcript.txt", "x");
  testing::writeAll(folder / L"Transcripts" / L"transcript.srt", "x");
  // A folder takes the third name, so a check for mere existence would wrongly find a complete
  // package.
  std::filesystem::create_directory(folder / L"Transcripts" / L"transcript.json");
  EXPECT_FALSE(hasPackageFiles(wav));
  // The name has to be free before a regular file can be written there; remove succeeds because
  // the folder is empty.
  std::filesystem::remove(folder / L"Transcripts" / L"transcript.json");
  testing::writeAll(folder / L"Transcripts" / L"transcript.json", "{}");
  EXPECT_TRUE(hasPackageFiles(wav));
}

TEST(QueueRules, PauseAndCancelActOnlyThroughTheActiveJobsOwnControls) {
  struct Case {
    int id;
    int activeIndex;
    bool acts;
  };
  // An index of -1 means the job is in none of the listed rows, and then 228 and 229 act. With the
  // job in row 2, 322 and 342 act while their neighbours 321 and 341 do not. With -1, 320 and 340
  // must not be taken for a match.
  const Case cases[] = {
      {228, -1, true},  {229, -1, true},  {228, 2, false},  {229, 0, false},  // separate row only
      {322, 2, true},   {342, 2, true},   {321, 2, false},  {341, 2, false},  // row 2 holds the job
      {320, -1, false}, {340, -1, false}, {230, -1, false}, {300, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " with the job in row " + std::to_string(c.activeIndex));
    EXPECT_EQ(controlActsOnActiveJob(c.id, c.activeIndex), c.acts);
  }
}

TEST(QueueRules, AChosenFileMustBeARegularFileAndIsComparedInItsFinalForm) {
  const testing::ScratchFolder folder;
  testing::writeAll(folder / L"интервью.mp3", "ID3");
  const ChosenAudio chosen = chosenAudio(folder / L"интервью.mp3");
  // Paths are compared as strings, so the same file with this prefix would count as a different
  // one and escape the duplicate check.
  EXPECT_FALSE(chosen.path.wstring().starts_with(LR"(\\?\)")) << chosen.path;
  EXPECT_EQ(chosen.path.filename(), L"интервью.mp3");
  EXPECT_FALSE(chosen.recordingFlag);
  // A folder and a missing file end in the same message, so the caller needs no separate case for
  // either.
  EXPECT_EQ(testing::failureOf([&] { chosenAudio(folder.path()); }), "Выберите обычный аудиофайл.");
  EXPECT_EQ(testing::failureOf([&] { chosenAudio(folder / L"нет.wav"); }), "Выберите обычный аудиофайл.");
}

}  // namespace
}  // namespace purrnote
