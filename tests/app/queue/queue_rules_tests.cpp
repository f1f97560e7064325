/*
 * Checks the rules that decide which jobs wait, which one runs and what a history row shows,
 * without a panel, an engine or sound. Jobs enter through add or addRecording, start moves one
 * from the queue to active, and finish turns its end into a status text and a stored outcome.
 * rowState then reads the queue, the active job and the outcomes, all found by path. The last
 * tests cover the helpers around the queue: package files on disk, job control ids and the choice
 * of an audio file.
 */
#include "app/queue/queue_rules.h"

#include <gtest/gtest.h>

#include "app/panel/panel_layout.h"
#include "storage/transcript_package.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// Makes a recording in memory only; no file is created. The growing file lies beside the final
// one: for a final name a.wav it is a.recording.wav in the same folder.
std::shared_ptr<Recording> recordingAt(const std::filesystem::path& finalPath) {
  auto recording = std::make_shared<Recording>();
  recording->finalPath = finalPath;
  recording->inProgressPath = finalPath.parent_path() / (finalPath.stem().wstring() + L".recording.wav");
  return recording;
}

// A recording's path, with folder and file of the same name, and below it an ordinary audio file
// from elsewhere. Neither needs to exist, as the rules compare paths only.
const std::filesystem::path meeting = L"C:\\Записи\\2026-12-14 09-05-07\\2026-12-14 09-05-07.wav";
const std::filesystem::path other = L"C:\\Музыка\\интервью.mp3";

// The row's state with no package on disk, so that only the rules' own records and the two model
// flags decide.
RowState state(const QueueRules& rules, const std::filesystem::path& path, bool modelUsable = true,
               bool recognitionOn = true) {
  return rules.rowState(path, false, modelUsable, recognitionOn);
}

// The first job for a path wins: later requests are refused while it waits and while it runs, even
// an explicit one with its own terms.
TEST(QueueRules, ARecordingKeepsOneJobBoundToItWhateverIsAskedLater) {
  QueueRules rules;
  const auto recording = recordingAt(meeting);
  EXPECT_TRUE(rules.addRecording(recording, {}));
  EXPECT_FALSE(rules.addRecording(recording, {}));
  EXPECT_FALSE(rules.add(Job{meeting, true, nullptr, {"термин"}}, {}));
  ASSERT_EQ(rules.queue.size(), 1u);
  // The waiting job is still the one bound to the recording, not the refused request without one.
  EXPECT_EQ(rules.queue.front().recording, recording);
  EXPECT_EQ(state(rules, meeting), RowState::queued);
  // For a waiting job without a usable model, the last flag decides the wording: missing while
  // recognition is on, disabled while it is off.
  EXPECT_EQ(state(rules, meeting, false), RowState::modelMissing);
  EXPECT_EQ(state(rules, meeting, false, false), RowState::modelDisabled);

  // Active at the stop: nothing new is queued and the row stays active.
  ASSERT_TRUE(rules.start());
  // The queue is empty now, so these refusals can come only from the active job.
  EXPECT_FALSE(rules.addRecording(recording, {}));
  EXPECT_FALSE(rules.add(Job{meeting, true, nullptr, {}}, {}));
  EXPECT_TRUE(rules.queue.empty());
  EXPECT_EQ(state(rules, meeting), RowState::active);
  EXPECT_EQ(rules.active->title(), L"2026-12-14 09-05-07");
}

// The second argument is the path being moved at the moment: a job for that path is refused, one
// for another path is not, and an empty path blocks nothing.
TEST(QueueRules, IgnoresTheRecordingBeingMovedAndDuplicates) {
  QueueRules rules;
  EXPECT_FALSE(rules.add(Job{other, false, nullptr, {}}, other));
  EXPECT_TRUE(rules.add(Job{other, false, nullptr, {}}, meeting));
  EXPECT_FALSE(rules.add(Job{other, false, nullptr, {}}, {}));
  EXPECT_EQ(rules.queue.size(), 1u);
  // The queue does not hold this path, so the move alone is the reason for the refusal.
  EXPECT_FALSE(rules.addRecording(recordingAt(meeting), meeting));
  EXPECT_EQ(rules.queue.size(), 1u);
}

TEST(QueueRules, AMovedRecordingKeepsItsOutcomeUnderItsNewPath) {
  const std::filesystem::path moved = L"C:\\Личные\\Встреча.wav";
  // Each outcome is kept in a container of its own, so rename has to carry over all four; the loop
  // fills one at a time.
  for (const RowState outcome : {RowState::ready, RowState::cancelled, RowState::failed, RowState::unsaved}) {
    SCOPED_TRACE(static_cast<int>(outcome));
    QueueRules rules;
    const std::wstring key = other.wstring();
    if (outcome == RowState::ready) rules.completed.insert(key);
    if (outcome == RowState::cancelled) rules.cancelled.insert(key);
    if (outcome == RowState::failed) rules.failed[key] = L"Модель Q5 не прошла проверку.";
    if (outcome == RowState::unsaved) rules.unsaved[key] = TranscriptDraft{};
    rules.rename(key, moved.wstring());
    EXPECT_EQ(rules.rowState(moved, false, true, true), outcome);
    // Nothing may stay under the old path, or a new file put there would inherit the outcome.
    EXPECT_EQ(rules.rowState(other, false, true, true), RowState::untranscribed);
  }
}

// Runs each way a job can end through the same steps: the status text, the row, the later
// publishing of the WAV, and an explicit retry.
TEST(QueueRules, OutcomesDecideTheRowAndWhetherAPublishedRecordingIsQueuedAgain) {
  struct Case {
    const char* name;
    // In order: published, the error text, a draft of the text, cancelled, and the device result,
    // where 0 reads as CPU, 1 as GPU and 2 as switched to CPU.
    JobEnd end;
    std::wstring status;
    RowState row;
  };
  // The same draft is used in two rows of the table: with the cancelled flag it ends as cancelled,
  // without it as unsaved. Cancelling therefore outranks a finished text.
  TranscriptDraft draft{"ab", false, 1.5, {}};
  const Case cases[] = {
      {"published on the CPU", {true, L"", std::nullopt, false, 0}, L"Текст готов · CPU", RowState::ready},
      {"published on the GPU", {true, L"", std::nullopt, false, 1}, L"Текст готов · GPU", RowState::ready},
      {"GPU fell back",
       {true, L"", std::nullopt, false, 2},
       L"Текст готов · переключено на CPU",
       RowState::ready},
      {"cancelled", {false, L"", std::nullopt, true, 0}, L"Распознавание отменено", RowState::cancelled},
      {"cancelled after recognition",
       {false, L"", draft, true, 0},
       L"Распознавание отменено",
       RowState::cancelled},
      {"failed",
       {false, L"Модель Q5 не прошла проверку.", std::nullopt, false, 0},
       L"Модель Q5 не прошла проверку.",
       RowState::failed},
      {"not published",
       {false, L"Не удалось записать файл.", draft, false, 0},
       L"Текст готов. Не удалось сохранить рядом с записью. Откройте текст для экспорта.",
       RowState::unsaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QueueRules rules;
    const auto recording = recordingAt(meeting);
    ASSERT_TRUE(rules.addRecording(recording, {}));
    ASSERT_TRUE(rules.start());
    // finish needs an active job, hence the add and the start before it.
    EXPECT_EQ(rules.finish(c.end), c.status);
    EXPECT_FALSE(rules.active);
    EXPECT_EQ(state(rules, meeting), c.row);
    // Publishing the WAV later does not queue it again.
    EXPECT_FALSE(rules.addRecording(recording, {}));
    EXPECT_TRUE(rules.queue.empty());
    // Only a failure is repeated when the WAV is published; after the other ends the line just
    // says that the recording is saved.
    EXPECT_EQ(publishedStatus(rules, *recording), c.row == RowState::failed ? c.status : L"Запись сохранена");
    // An explicit retry replaces the outcome; a draft that could not be saved stays for export.
    if (c.row == RowState::unsaved) {
      EXPECT_TRUE(rules.unsaved.contains(meeting.wstring()));
      continue;
    }
    // Unlike addRecording above, add is accepted after an outcome. It also clears that outcome, so
    // the row shows queued instead of the old result.
    EXPECT_TRUE(rules.add(Job{meeting, true, nullptr, {}}, {}));
    EXPECT_EQ(state(rules, meeting), RowState::queued);
    EXPECT_TRUE(rules.completed.empty() && rules.cancelled.empty() && rules.failed.empty());
  }
}

// The note is added to whichever text is shown: the plain saved message before a job has ended,
// the failure text after it.
TEST(QueueRules, PossibleGapsAreMentionedWhenTheJobEndsAndWhenTheWavIsPublished) {
  QueueRules rules;
  const auto recording = recordingAt(meeting);
  recording->gaps = systemSoundGap;
  EXPECT_EQ(publishedStatus(rules, *recording), L"Запись сохранена. Возможны пропуски звука.");
  rules.addRecording(recording, {});
  rules.start();
  EXPECT_EQ(rules.finish({false, L"Речь не распознана.", std::nullopt, false, 0}),
            L"Речь не распознана. Возможны пропуски звука.");
  EXPECT_EQ(publishedStatus(rules, *recording), L"Речь не распознана. Возможны пропуски звука.");
}

// Jobs are dropped by the recording they are bound to, so a file's job, which has none, and
// another recording's job stay in their order.
TEST(QueueRules, ARecordingThatWasNotSavedLosesItsWaitingJobsOnly) {
  QueueRules rules;
  const auto lost = recordingAt(meeting);
  const auto kept = recordingAt(L"C:\\Записи\\b\\b.wav");
  rules.add(Job{other, false, nullptr, {}}, {});
  rules.addRecording(lost, {});
  rules.addRecording(kept, {});
  rules.dropRecording(lost.get());
  ASSERT_EQ(rules.queue.size(), 2u);
  EXPECT_EQ(rules.queue[0].path, other);
  EXPECT_EQ(rules.queue[1].recording, kept);
  // A dropped job leaves no outcome behind; the path looks as if it had never been queued.
  EXPECT_EQ(state(rules, meeting), RowState::untranscribed);
}

// Pins the precedence: an active job comes before an unsaved draft, and the draft before a package
// or a completed entry.
TEST(QueueRules, RowStatesInTheirOrder) {
  QueueRules rules;
  EXPECT_EQ(rules.rowState(meeting, true, false, false), RowState::ready);  // a package needs no model
  EXPECT_EQ(rules.rowState(meeting, false, true, true), RowState::untranscribed);
  rules.unsaved[meeting.wstring()] = TranscriptDraft{};
  rules.completed.insert(meeting.wstring());
  // All three hold at once here: a package, a completed entry and a draft. The draft wins, as its
  // text still has to be exported.
  EXPECT_EQ(rules.rowState(meeting, true, true, true), RowState::unsaved);
  rules.add(Job{meeting, true, nullptr, {}}, {});  // an explicit request keeps the unsaved draft
  rules.start();
  EXPECT_EQ(rules.rowState(meeting, true, true, true), RowState::active);
}

TEST(QueueRules, FindsAPackageByItsThreeRegularFiles) {
  const testing::ScratchFolder folder;
  const std::filesystem::path wav = folder / L"2026-12-14 09-05-07.wav";
  std::filesystem::create_directory(folder / L"Transcripts");
  testing::writeAll(folder / L"Transcripts" / L"transcript.txt", "x");
  testing::writeAll(folder / L"Transcripts" / L"transcript.srt", "x");
  // A folder with the right name must not count as the third file.
  std::filesystem::create_directory(folder / L"Transcripts" / L"transcript.json");
  EXPECT_FALSE(hasPackageFiles(wav));
  std::filesystem::remove(folder / L"Transcripts" / L"transcript.json");
  testing::writeAll(folder / L"Transcripts" / L"transcript.json", "{}");
  EXPECT_TRUE(hasPackageFiles(wav));
}

TEST(QueueRules, PauseAndCancelActOnlyThroughTheActiveJobsOwnControls) {
  struct Case {
    int id;
    // The history row that shows the active job, or -1 when it has its separate row.
    int activeIndex;
    bool acts;
  };
  const Case cases[] = {
      // the separate row only
      {control::pauseJob, -1, true},
      {control::cancelJob, -1, true},
      {control::pauseJob, 2, false},
      {control::cancelJob, 0, false},
      // row 2 holds the job
      {control::firstHistoryPause + 2, 2, true},
      {control::firstHistoryCancel + 2, 2, true},
      {control::firstHistoryPause + 1, 2, false},
      {control::firstHistoryCancel + 1, 2, false},
      {control::firstHistoryPause, -1, false},
      {control::firstHistoryCancel, -1, false},
      {control::openJob, -1, false},
      {control::firstHistoryRow, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " with the job in row " + std::to_string(c.activeIndex));
    const std::optional<JobControl> job = jobControl(c.id);
    // An id that is no job control gives an empty optional, which counts as not acting. Otherwise
    // the control's row must match the job's: the pause button of row 1 does nothing for a job in
    // row 2.
    EXPECT_EQ(job && actsOnActiveJob(job->row, c.activeIndex), c.acts);
  }
}

TEST(QueueRules, AChosenFileMustBeARegularFileAndIsComparedInItsFinalForm) {
  const testing::ScratchFolder folder;
  testing::writeAll(folder / L"интервью.mp3", "ID3");
  const ChosenAudio chosen = chosenAudio(folder / L"интервью.mp3");
  EXPECT_FALSE(chosen.path.wstring().starts_with(LR"(\\?\)")) << chosen.path;
  EXPECT_EQ(chosen.path.filename(), L"интервью.mp3");
  EXPECT_FALSE(chosen.recordingFlag);
  // A folder and a missing file are refused with the same message.
  EXPECT_EQ(testing::failureOf([&] { chosenAudio(folder.path()); }), "Выберите обычный аудиофайл.");
  EXPECT_EQ(testing::failureOf([&] { chosenAudio(folder / L"нет.wav"); }), "Выберите обычный аудиофайл.");
}

}  // namespace
}  // namespace purrnote
