/*
 * Drives the App's recording logic without its window by calling its handlers directly and reading
 * the state they leave. Times are passed in as plain milliseconds, so countdowns and resume delays
 * are tested to the millisecond without waiting. A request opens the destination choice, and a
 * confirmation or an expired countdown closes it. When a capture ends, the App either finishes the
 * recording or sets a resume deadline, which a later timer tick or power message acts on. The
 * capture thread is replaced by one that records nothing, so the tests write the outcome into the
 * shared Recording before they report its end.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>

#include "app/shared/status_texts.h"
#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "library/titles.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// The App without a window, over a capture thread that records nothing and waits for its stop.
class RecordingControl : public ::testing::Test {
 protected:
  RecordingControl() {
    AppSeam(app).settings().destinations = {folder / L"Рабочие", folder / L"Личные"};
    for (const auto& destination : AppSeam(app).settings().destinations)
      std::filesystem::create_directories(destination);
  }

  // A segment running in destination 1 with a title, as a confirmed choice leaves it.
  void recordInto(const std::wstring& title) {
    // Starts the segment directly, without the choice, so the destination and the title have to be
    // filled in by hand. A resumed segment takes both from here.
    AppSeam(app).startSegment(AppSeam(app).settings().destinations[1]);
    AppSeam(app).recorder().state().currentDestination = AppSeam(app).settings().destinations[1];
    AppSeam(app).recorder().state().pendingTitle = title;
  }

  // What the capture thread does when it ends a segment, then its message.
  void finishCapture(bool saved, bool wentLive, std::uint64_t now) {
    // The outcome has to be in place before onCaptureFinished is called, because the handler picks
    // the status and decides about resuming from it. A segment that went live is no longer
    // pending.
    AppSeam(app).recorder().state().recording->pending = !wentLive;
    AppSeam(app).recorder().state().recording->saved = saved;
    AppSeam(app).recorder().state().recording->stopped = true;
    AppSeam(app).onCaptureFinished(1, now);
  }

  // Declared before the App and therefore destroyed after it, so the folder outlives whatever
  // still uses it.
  testing::ScratchFolder folder;
  // Polls the stop flag every 5 ms and returns once it is set; a body that ignored the flag would
  // leave a wait for the thread hanging.
  App app{[](Capture& capture, std::shared_ptr<Recording>, CaptureSink) {
    while (!capture.stopFlag) Sleep(5);
  }};
};

// Follows one choice through its whole life with the deadline moving along: 6000 after the request
// at 1000, 9000 after the pick at 4000, and 0 once typing has paused it.
TEST_F(RecordingControl, TheChoiceCountsDownPicksPausesAndConfirms) {
  const RecordingState& state = AppSeam(app).recorder().state();
  AppSeam(app).settings().lastDestination = 1;
  AppSeam(app).requestRecord(1000);
  ASSERT_TRUE(state.choiceOpen);
  // -1 means that nothing is picked yet; the countdown then names the last destination as the one
  // it will start in.
  EXPECT_EQ(state.chosenDestination, -1);
  // The seconds left are rounded up: 4999 ms at time 1001 still read as 5, 1001 ms at 4999 as 2,
  // and 500 ms at 5500 as 1, so an open countdown never shows 0.
  EXPECT_EQ(countdownText(state, L"Личные", 1000), L"Автостарт через 5 с · Личные");
  EXPECT_EQ(countdownText(state, L"Личные", 1001), L"Автостарт через 5 с · Личные");
  EXPECT_EQ(countdownText(state, L"Личные", 4999), L"Автостарт через 2 с · Личные");
  EXPECT_EQ(countdownText(state, L"Личные", 5500), L"Автостарт через 1 с · Личные");

  // A second request while the choice is open does not restart the countdown.
  AppSeam(app).requestRecord(3000);
  // Still 1000 + 5000; a restart by the second request would have given 8000.
  EXPECT_EQ(state.startDeadline, 6000u);
  // The deadline itself already counts as expired, one millisecond earlier does not.
  EXPECT_FALSE(choiceExpired(state, 5999));
  EXPECT_TRUE(choiceExpired(state, 6000));

  // Picking restarts it at five seconds; a second pick is ignored.
  AppSeam(app).pickDestination(0, 4000);
  AppSeam(app).pickDestination(1, 4500);
  EXPECT_EQ(state.chosenDestination, 0);
  // 4000 + 5000 from the first pick. Had the second pick counted, the destination would be 1 and
  // the deadline 9500.
  EXPECT_EQ(state.startDeadline, 9000u);
  // After a pick the text leaves out the destination, even though a name is still passed in.
  EXPECT_EQ(countdownText(state, L"Личные", 4000), L"Автостарт через 5 с");

  // Typing pauses it for good.
  AppSeam(app).pauseNameCountdown();
  // Zero stands for no deadline, so the expiry test has to treat it apart: compared as a plain
  // time it would have passed long ago.
  EXPECT_EQ(state.startDeadline, 0u);
  EXPECT_FALSE(choiceExpired(state, 100000));
  EXPECT_EQ(countdownText(state, L"Личные", 100000), L"Enter — начать запись");

  AppSeam(app).confirmRecordingChoice();
  EXPECT_FALSE(state.choiceOpen);
  // The pick becomes the last destination on confirmation; until then the setting held 1.
  EXPECT_EQ(AppSeam(app).settings().lastDestination, 0);
}

// Nobody picks or confirms here, so the tick at the deadline does it, with the last destination
// and an empty title.
TEST_F(RecordingControl, TheCountdownStartsAnUntitledRecordingInTheLastDestination) {
  AppSeam(app).settings().lastDestination = 1;
  // A title left over from before must not end up on the new recording.
  AppSeam(app).recorder().state().pendingTitle = L"от прошлой записи";
  AppSeam(app).requestRecord(1000);
  AppSeam(app).onTimer(5999);
  EXPECT_TRUE(AppSeam(app).recorder().state().choiceOpen);
  AppSeam(app).onTimer(6000);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_EQ(AppSeam(app).settings().lastDestination, 1);
  EXPECT_EQ(AppSeam(app).recorder().state().pendingTitle, L"");
}

// The deadline is 6000, so the tick at 7000 would close the choice if the suspended flag did not
// hold it back.
TEST_F(RecordingControl, NoCountdownRunsOutWhileSuspended) {
  AppSeam(app).requestRecord(1000);
  AppSeam(app).recorder().state().suspended = true;
  AppSeam(app).onTimer(7000);
  EXPECT_TRUE(AppSeam(app).recorder().state().choiceOpen);
}

// The result of recordingChoiceKey tells whether the choice used the key: false for an ordinary
// letter, true for the Esc that closes it.
TEST_F(RecordingControl, EscAndCancelCloseTheChoiceAndKeepTheLastDestination) {
  AppSeam(app).settings().lastDestination = 1;
  AppSeam(app).requestRecord(1000);
  // Picks a destination other than the stored one, so the check below can tell a cancelled pick
  // from a confirmed one.
  AppSeam(app).pickDestination(0, 2000);
  EXPECT_FALSE(AppSeam(app).recordingChoiceKey(nullptr, 'A'));
  EXPECT_TRUE(AppSeam(app).recordingChoiceKey(nullptr, VK_ESCAPE));
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_EQ(AppSeam(app).recorder().state().chosenDestination, -1);
  EXPECT_EQ(AppSeam(app).settings().lastDestination, 1);
  // With no choice open, Esc is not the choice's: the message loop hides the panel.
  EXPECT_FALSE(AppSeam(app).recordingChoiceKey(nullptr, VK_ESCAPE));

  // While the input method composes, Enter and Esc belong to it.
  AppSeam(app).requestRecord(3000);
  AppSeam(app).recorder().state().composing = true;
  EXPECT_FALSE(AppSeam(app).recordingChoiceKey(nullptr, VK_ESCAPE));
  // Confirming is refused as well while text is being composed, so the choice stays open.
  AppSeam(app).confirmRecordingChoice();
  EXPECT_TRUE(AppSeam(app).recorder().state().choiceOpen);
}

TEST_F(RecordingControl, RequestsThatOpenNoChoice) {
  // PC sound is the one source selected, and the next line turns it off in the settings, which
  // leaves nothing to record.
  AppSeam(app).recorder().capture().sources = pcSoundBit;
  AppSeam(app).settings().pcSound = false;
  AppSeam(app).requestRecord(1000);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_EQ(AppSeam(app).window().state().status, L"Включите хотя бы один источник звука.");

  // The source is back before the next request, so that the suspended flag alone can be the reason
  // for the refusal; the quitting flag is isolated in the same way below.
  AppSeam(app).settings().pcSound = true;
  AppSeam(app).recorder().state().suspended = true;
  AppSeam(app).requestRecord(1000);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);

  AppSeam(app).recorder().state().suspended = false;
  AppSeam(app).recorder().state().quitting = true;
  AppSeam(app).requestRecord(1000);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
}

// Goes through a sleep and a wake with more than one resume message: the first starts the new
// segment, and the later ones must find nothing left to do.
TEST_F(RecordingControl, SeveralResumeMessagesStartExactlyOneSegmentWithTheSameTitle) {
  recordInto(L"Планёрка");
  // Holding the pointer keeps the first Recording alive, so the second cannot get the same address
  // and the comparison below means something.
  const std::shared_ptr<Recording> first = AppSeam(app).recorder().state().recording;
  AppSeam(app).onPowerBroadcast(PBT_APMSUSPEND, 10000);
  EXPECT_TRUE(AppSeam(app).recorder().state().suspended);
  // One second after the suspend message at 10000. The deadline is set while the capture is still
  // ending.
  EXPECT_EQ(AppSeam(app).recorder().state().resumeDeadline, 11000u);
  EXPECT_NE(AppSeam(app).recorder().capture().stopTime.load(), 0);
  finishCapture(false, true, 10500);
  EXPECT_EQ(AppSeam(app).window().state().status,
            L"Запись не завершена. Принятый звук оставлен в промежуточном WAV. Ожидаем восстановления.");
  EXPECT_EQ(AppSeam(app).recorder().state().recording, nullptr);
  // Between two segments there is no recording, yet the App still counts as resuming; the pending
  // deadline carries that state.
  EXPECT_TRUE(AppSeam(app).recorder().state().resuming());

  // Asleep: the timer starts nothing even after the deadline.
  AppSeam(app).onTimer(20000);
  EXPECT_EQ(AppSeam(app).recorder().state().recording, nullptr);

  // The deadline of 11000 passed during the sleep, so this message starts the segment itself, with
  // no timer tick in between.
  AppSeam(app).onPowerBroadcast(PBT_APMRESUMEAUTOMATIC, 30000);
  const std::shared_ptr<Recording> second = AppSeam(app).recorder().state().recording;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  AppSeam(app).onPowerBroadcast(PBT_APMRESUMESUSPEND, 30010);
  AppSeam(app).onPowerBroadcast(PBT_APMRESUMECRITICAL, 30020);
  // The deadline was cleared when the segment started, so neither the extra messages nor this late
  // tick can start another.
  AppSeam(app).onTimer(40000);
  EXPECT_EQ(AppSeam(app).recorder().state().recording, second);
  EXPECT_EQ(AppSeam(app).recorder().state().resumeDeadline, 0u);
  // Two steps up from the file: first its own recording folder, then the destination.
  EXPECT_EQ(displayPath(second->finalPath.parent_path().parent_path()),
            AppSeam(app).settings().destinations[1]);
  EXPECT_EQ(AppSeam(app).recorder().state().pendingTitle, L"Планёрка");
  EXPECT_EQ(AppSeam(app).window().state().status, L"Восстанавливаем запись…");
}

// With no sleep involved, the timer does the resuming: the end at 5000 sets the deadline to 6000,
// so the tick at 5999 starts nothing and the one at 6000 does.
TEST_F(RecordingControl, ALostSourceWaitsASecondAndASegmentThatNeverWentLiveSaysSo) {
  recordInto(L"");
  AppSeam(app).recorder().state().recording->sourceLost = true;
  // Neither saved nor live, so the status says that the source was never connected instead of
  // mentioning sound kept in a file.
  finishCapture(false, false, 5000);
  EXPECT_EQ(AppSeam(app).window().state().status,
            L"Запись остановлена до подключения источника. Ожидаем восстановления.");
  AppSeam(app).onTimer(5999);
  EXPECT_EQ(AppSeam(app).recorder().state().recording, nullptr);
  AppSeam(app).onTimer(6000);
  EXPECT_NE(AppSeam(app).recorder().state().recording, nullptr);
}

// The request that normally opens the choice or stops a recording cancels the wait here. It comes
// at 5500, before the deadline of 6000, and must not open a choice as well.
TEST_F(RecordingControl, StopWhileWaitingToResumeCancelsIt) {
  recordInto(L"Планёрка");
  AppSeam(app).recorder().state().recording->sourceLost = true;
  finishCapture(false, true, 5000);
  AppSeam(app).requestRecord(5500);
  EXPECT_EQ(AppSeam(app).window().state().status, L"Восстановление записи отменено.");
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_FALSE(AppSeam(app).recorder().state().recordingOrResuming());
  EXPECT_EQ(AppSeam(app).recorder().state().pendingTitle, L"");
  // Long past the old deadline, to show that it was really dropped.
  AppSeam(app).onTimer(60000);
  EXPECT_EQ(AppSeam(app).recorder().state().recording, nullptr);
}

// Quitting has to clear the deadline and the destination; otherwise a resume message or a tick
// arriving during shutdown would start a new segment.
TEST_F(RecordingControl, QuittingWhileWaitingLeavesNothingPending) {
  recordInto(L"Планёрка");
  AppSeam(app).recorder().state().recording->sourceLost = true;
  finishCapture(false, true, 5000);
  app.stopEverything();
  EXPECT_TRUE(AppSeam(app).recorder().state().quitting);
  EXPECT_EQ(AppSeam(app).recorder().state().resumeDeadline, 0u);
  EXPECT_TRUE(AppSeam(app).recorder().state().currentDestination.empty());
  AppSeam(app).onPowerBroadcast(PBT_APMRESUMEAUTOMATIC, 60000);
  AppSeam(app).onTimer(60000);
  EXPECT_EQ(AppSeam(app).recorder().state().recording, nullptr);
}

// The title is written when the capture reports a saved file, with the spaces around it removed,
// and a gap adds a second sentence to the status.
TEST_F(RecordingControl, APublishedRecordingGetsItsTitleAndStatus) {
  const struct {
    const char* name;
    std::uint32_t gaps;
    const wchar_t* status;
  } cases[] = {
      {"no gaps", 0, L"Запись сохранена"},
      {"gaps", systemSoundGap, L"Запись сохранена. Возможны пропуски звука."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    recordInto(L"  Планёрка  ");
    const std::filesystem::path wav = AppSeam(app).recorder().state().recording->finalPath;
    // The replaced capture writes nothing, so the published file is put in place by hand.
    testing::writeAll(wav, "RIFF");
    AppSeam(app).recorder().state().recording->gaps = row.gaps;
    finishCapture(true, true, 5000);
    EXPECT_EQ(AppSeam(app).window().state().status, row.status);
    EXPECT_EQ(recordingTitle(wav), L"Планёрка");
    EXPECT_FALSE(AppSeam(app).recorder().state().recordingOrResuming());
    EXPECT_TRUE(AppSeam(app).recorder().state().currentDestination.empty());
    // A title file left by this row could otherwise satisfy the title check of the next.
    std::filesystem::remove(titlePath(wav));
  }
}

// While a segment runs, the record request means stop: it marks the recording as stopped by the
// user and forgets the destination at once, before the capture has ended.
TEST_F(RecordingControl, AStopRequestStopsTheCaptureOnce) {
  recordInto(L"");
  AppSeam(app).requestRecord(1000);
  EXPECT_EQ(AppSeam(app).window().state().status, L"Сохраняем запись…");
  EXPECT_TRUE(AppSeam(app).recorder().state().recording->userStopped);
  EXPECT_NE(AppSeam(app).recorder().capture().stopTime.load(), 0);
  EXPECT_TRUE(AppSeam(app).recorder().state().currentDestination.empty());
  // Stopped by the user: no resumption even though a source was lost on the way.
  AppSeam(app).recorder().state().recording->sourceLost = true;
  // The same lost source leads to a resume in the tests above; the user's stop takes precedence
  // over it.
  finishCapture(false, true, 2000);
  EXPECT_FALSE(AppSeam(app).recorder().state().recordingOrResuming());
}

// While the model installs, nothing that would capture may start.
TEST_F(RecordingControl, WhileTheModelInstallsRecordingAndTheSourcesWait) {
  AppSeam(app).queue().installation().installing = true;
  // Read before the loop, so that a command that switched a source in spite of the refusal would
  // show up as a difference.
  const std::uint32_t sources = AppSeam(app).recorder().capture().sources.load();
  for (const int id : {control::record, control::microphoneSource, control::pcSoundSource,
                       control::microphoneMenu, control::microphoneCheck, control::pcSoundCheck}) {
    SCOPED_TRACE(id);
    // Cleared for each command, so the refusal has to be written anew and cannot be left over from
    // the previous one.
    AppSeam(app).window().state().status.clear();
    AppSeam(app).command(id);
    EXPECT_EQ(AppSeam(app).window().state().status, L"Дождитесь окончания установки модели.");
    EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
    EXPECT_EQ(AppSeam(app).recorder().capture().sources.load(), sources);
    EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), -1);
  }
  // The same request now opens the choice, so the installation was the one thing in its way.
  AppSeam(app).queue().installation().installing = false;
  AppSeam(app).requestRecord(1000);
  EXPECT_TRUE(AppSeam(app).recorder().state().choiceOpen);
}

// A quit cancels recognition before it waits for the capture, and closes the transcript window.
TEST(Quitting, CancelsRecognitionBeforeWaitingForTheCaptureAndClosesTheTranscript) {
  // Needed before displayTranscript, since a window can be created only from a registered class.
  App::registerWindowClasses(GetModuleHandleW(nullptr));
  testing::ScratchFolder folder;
  std::atomic<bool> cancelledFirst{false};
  // The capture body has to look at the App it is being passed to, so it goes through a pointer
  // that is filled in once the App exists and before a segment starts.
  App* running = nullptr;
  App app([&](Capture& capture, std::shared_ptr<Recording>, CaptureSink) {
    while (!capture.stopFlag) Sleep(5);
    // The quit may wait for the capture only once recognition was told to stop.
    for (int i = 0; i < 200 && !AppSeam(*running).queue().worker().cancelling(); ++i) Sleep(5);
    // The loop above waits at most 200 * 5 ms, about a second. If recognition is not cancelled by
    // then, this stores false and the test fails instead of hanging.
    cancelledFirst = AppSeam(*running).queue().worker().cancelling();
  });
  running = &app;
  AppSeam(app).startSegment(folder.path());
  const std::filesystem::path wav = folder / L"Запись.wav";
  testing::writeAll(wav, testing::wavBytes(1, 24000, 16, 48000));
  AppSeam(app).displayTranscript(wav.wstring(), false, {}, {});
  ASSERT_TRUE(AppSeam(app).transcript().isOpen());
  app.stopEverything();
  // Can be read here because stopEverything waits for the capture, which sets the value as its
  // last step.
  EXPECT_TRUE(cancelledFirst);
  EXPECT_FALSE(AppSeam(app).transcript().isOpen());
}

// The failure replaces the usual sentence about the saved recording, and the sentence about gaps
// still follows it.
TEST(SavedStatus, ARememberedRecognitionFailureTakesTheFirstSentence) {
  EXPECT_EQ(savedStatus(0, L"Не удалось распознать запись."), L"Не удалось распознать запись.");
  EXPECT_EQ(savedStatus(microphoneGap, L"Не удалось распознать запись."),
            L"Не удалось распознать запись. Возможны пропуски звука.");
}

}  // namespace
}  // namespace purrnote
