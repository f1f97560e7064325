// The worker thread of the queue with a stand-in speech engine: messages, pause, cancel, log.
#include "app/queue/transcription_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <numbers>

#include "app/messages.h"
#include "storage/diagnostics_log.h"
#include "storage/sha256.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"
#include "tests/support/stand_in_speech.h"
#include "tests/transcription/fake_recognizer.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::readAll;
using testing::writeAll;

// Ten seconds of mono sound with a tone in its first second.
std::string toneWav() {
  // 240000 samples at 24000 Hz make ten seconds, which the log test expects as audio_seconds
  // 10.000000; the first 24000 carry a 440 Hz tone and the rest stay zero.
  std::vector<std::int16_t> samples(240000, 0);
  for (std::size_t i = 0; i < 24000; ++i)
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / 24000));
  return testing::wavBytes(1, 24000, samples);
}

class Worker : public ::testing::Test {
 protected:
  // The expected size and hash are computed from the very bytes written to model.bin, so the model
  // check passes unless a test rewrites that file afterwards. The log goes into the same scratch
  // folder, where tests read it back.
  Worker() {
    const std::string model = "a stand-in model file";
    writeAll(folder / L"model.bin", model);
    setup.modelPath = folder / L"model.bin";
    setup.model.size = model.size();
    setup.model.sha256 = hashBytes(model);
    setup.recognizer = testing::fakeRecognizer(speech);
    setup.detector = testing::standInDetector();
    setup.logs = folder.path();
    writeAll(source, toneWav());
  }

  // Runs on the worker's side while the test thread waits, so the list is changed only under the
  // mutex.
  void notify(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::lock_guard lock(mutex);
    messages.push_back({message, wParam, lParam});
    changed.notify_all();
  }
  // Looks only at the newest message and gives up with false after 60 seconds. Tests read the list
  // without the lock once this returns true, which relies on the finished message being the last
  // one sent.
  bool waitForFinish() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 60s, [&] {
      return !messages.empty() && messages.back().message == transcriptionFinishedMessage;
    });
  }

  struct Message {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  testing::ScratchFolder folder;
  std::filesystem::path source = folder / L"интервью.wav";
  // Shared with the recognizer built in the constructor, so a test can still set onDecode before
  // it starts the worker.
  std::shared_ptr<testing::FakeSpeech> speech = std::make_shared<testing::FakeSpeech>();
  WorkerSetup setup;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Message> messages;
  // Declared last so that it is destroyed first: its callback uses the mutex, the condition
  // variable and the message list, which must outlive it.
  TranscriptionWorker worker{[this](UINT m, WPARAM w, LPARAM l) { notify(m, w, l); }};
};

TEST_F(Worker, PublishesAFileAndLogsOneLine) {
  QueueRules rules;
  rules.add(Job{source, false, nullptr, {}}, {});
  ASSERT_TRUE(rules.start());
  worker.start(*rules.active, setup);
  ASSERT_TRUE(waitForFinish());
  TranscriptionResult result;
  // Collected only after the finished message; the returned end is then handed to the rules, which
  // turn it into the status text and the row state.
  const JobEnd end = worker.finish(&result);
  EXPECT_TRUE(end.published);
  EXPECT_EQ(messages.front().message, liveTextMessage);
  EXPECT_EQ(messages.back().wParam, 1u);
  EXPECT_EQ(messages.back().lParam, 0);
  EXPECT_EQ(worker.liveSegments().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(result.directory) / L"transcript.json"));
  EXPECT_EQ(rules.finish(end), L"Текст готов · CPU");
  EXPECT_EQ(rules.rowState(source, false, true, true), RowState::ready);

  const std::string log = readAll(folder / diagnosticsFileName);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
  EXPECT_NE(
      log.find("\"input\":\"file\",\"outcome\":\"completed\",\"device_requested\":\"cpu\",\"device_used\":"
               "\"cpu\",\"channels\":1,\"audio_seconds\":10.000000"),
      std::string::npos)
      << log;
}

TEST_F(Worker, AFailureKeepsItsCauseAndTheLogCannotChangeIt) {
  // A folder where the log file should be: the record is refused, the outcome stays.
  std::filesystem::create_directory(folder / diagnosticsFileName);
  // The setup still holds the size and hash of the earlier bytes, so this file (13 bytes instead
  // of 21) no longer matches.
  writeAll(setup.modelPath, "another model");
  QueueRules rules;
  rules.add(Job{source, false, nullptr, {}}, {});
  rules.start();
  worker.start(*rules.active, setup);
  ASSERT_TRUE(waitForFinish());
  const JobEnd end = worker.finish();
  EXPECT_FALSE(end.published);
  EXPECT_EQ(messages.back().wParam, 0u);
  EXPECT_EQ(rules.finish(end), L"Модель Q5 не установлена или не прошла проверку.");
  EXPECT_EQ(rules.rowState(source, false, true, true), RowState::failed);
}

TEST_F(Worker, PauseFreezesTheRowAndCancelWhilePausedIsNoFailure) {
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  bool decoding = false;
  bool release = false;
  // Holds the decode until the test sets release, so the pause is certain to arrive in the middle
  // of a channel. Both flags are read through predicates, so a notification sent before the other
  // side waits is not lost.
  speech->onDecode = [&](std::size_t) {
    std::unique_lock lock(gateMutex);
    decoding = true;
    gateChanged.notify_all();
    gateChanged.wait(lock, [&] { return release; });
  };
  QueueRules rules;
  rules.add(Job{source, false, nullptr, {}}, {});
  rules.start();
  worker.start(*rules.active, setup);
  {
    std::unique_lock lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, 60s, [&] { return decoding; }));
  }
  worker.togglePause();
  const WorkView atPause = worker.view(ProgressClock::now(), 0);
  EXPECT_TRUE(atPause.paused);
  {
    const std::lock_guard lock(gateMutex);
    release = true;
  }
  gateChanged.notify_all();
  // The worker finishes the channel and reports it, then waits at its next gate.
  for (int i = 0; i < 500 && worker.currentProgress().finishedAudio == 0; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_GT(worker.currentProgress().finishedAudio, 0);
  // A time 30 seconds ahead stands in for a real wait. The live progress has already moved past
  // zero, yet the view must repeat the values taken at the pause.
  const WorkView later = worker.view(ProgressClock::now() + 30s, 0);
  EXPECT_EQ(later.display.fraction, atPause.display.fraction);
  EXPECT_EQ(later.display.remaining, atPause.display.remaining);
  EXPECT_EQ(later.progress.finishedAudio, atPause.progress.finishedAudio);

  // The worker is held by the pause, so the cancel itself has to let it go; otherwise the wait
  // below would time out.
  worker.cancel();
  EXPECT_TRUE(worker.view(ProgressClock::now(), 0).cancelling);
  ASSERT_TRUE(waitForFinish());
  const JobEnd end = worker.finish();
  EXPECT_TRUE(end.cancelRequested);
  // A cancelled job ends without an error text, and the rules then list it as cancelled and not
  // among the failed.
  EXPECT_TRUE(end.error.empty());
  EXPECT_EQ(rules.finish(end), L"Распознавание отменено");
  EXPECT_EQ(rules.rowState(source, false, true, true), RowState::cancelled);
  EXPECT_TRUE(rules.failed.empty());
  EXPECT_NE(readAll(folder / diagnosticsFileName).find("\"outcome\":\"cancelled\""), std::string::npos);
}

TEST_F(Worker, ShutdownCancelsAndJoins) {
  // Slows each decode so that the stop very likely comes while the job is still running.
  speech->onDecode = [](std::size_t) { std::this_thread::sleep_for(200ms); };
  worker.start(Job{source, false, nullptr, {}}, setup);
  // No wait for the finished message here: stop must itself end the job, and its result can still
  // be collected afterwards.
  worker.stop();
  EXPECT_FALSE(worker.started());
  EXPECT_TRUE(worker.finish().cancelRequested);
}

}  // namespace
}  // namespace purrnote
