// A recording made through an in-process panel with the real capture engine (private sound
// server), recognised while it grows by the weightless test model's configuration with the
// stand-in speech engine, and published after the stop.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <cstring>
#include <functional>

#include "app/shared/status_texts.h"
#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "library/recording_details.h"
#include "library/titles.h"
#include "storage/diagnostics_log.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/capture/render_player.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/stand_in_speech.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using Clock = std::chrono::steady_clock;

// Reads none of the user's data and recognises the test models (Turbo's and Parakeet's) with the
// stand-in engines.
AppOptions testApp() {
  // Both test models are offered because the switching test runs one job with each inside a single
  // app. The queue options go in as model identities, then the speech engine, then the detector.
  AppOptions options;
  options.userData = false;
  options.queue = {{testing::testModelIdentity(), testing::parakeetTestModelIdentity()},
                   testing::standInSpeech(),
                   testing::standInDetector()};
  return options;
}

// Each test gets a fresh scratch folder and a fresh app with a real panel window on the test's own
// thread. The tests drive it by control commands and let it work through pumpUntil, since messages
// for a window are handled only on the thread that created it.
class QueueEndToEnd : public ::testing::Test {
 protected:
  // Done once for the suite: a window class belongs to the whole process, and Windows refuses to
  // register the same name twice.
  static void SetUpTestSuite() { App::registerWindowClasses(GetModuleHandleW(nullptr)); }
  void SetUp() override {
    // The panel's thread is a single-threaded apartment, as in the desktop run.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // Two destinations are set but only the first exists on disk; the tests pick it with
    // control::firstDestination, so their recordings land under it.
    AppSeam(app).settings().destinations = {folder / L"Рабочие", folder / L"Личные"};
    std::filesystem::create_directories(AppSeam(app).settings().destinations[0]);
    AppSeam(app).settings().modelPath = testing::writeTestModel(folder.path());
    // A fatal failure in SetUp skips the test body but not TearDown, which therefore has to cope
    // with a panel that was never created.
    ASSERT_TRUE(app.createPanel(GetModuleHandleW(nullptr)));
    app.resize();
  }
  void TearDown() override {
    // Work is stopped while the window still exists, and only then is the window destroyed.
    app.stopEverything();
    if (IsWindow(app.panel())) DestroyWindow(app.panel());
    MSG msg;
    // All tests share this thread's message queue. What is left is removed without being
    // dispatched, so nothing from this panel is handled during the next test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    CoUninitialize();
  }
  // Runs the panel's messages until the condition holds or the time is up.
  bool pumpUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    // The condition is tested between batches of messages, about every 20 ms, and once more after
    // the deadline, so a result that arrives during the last sleep still counts.
    while (Clock::now() < end) {
      if (condition()) return true;
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(20);
    }
    return condition();
  }
  std::string lastDiagnosticsLine() {
    // Reads the whole log and returns its last line with the newline kept. The search starts at
    // size - 2 to step over the final newline: for "a\nb\n" it starts at index 2, finds the
    // newline at 1 and returns "b\n". A log of one line has no earlier newline and is returned
    // from 0; one shorter than two bytes gives an empty string.
    const std::string log = testing::readAll(diagnosticsDirectory() / diagnosticsFileName);
    if (log.size() < 2) return "";
    const std::size_t start = log.rfind('\n', log.size() - 2);
    return log.substr(start == std::string::npos ? 0 : start + 1);
  }

  // Both sources hear a tone: digital silence is no recording.
  void playTones(testing::RenderPlayer& player) {
    // A 440 Hz sine at 0.3 of full scale, with t in seconds.
    const auto tone = [](double t) {
      return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t));
    };
    for (const wchar_t* sink : {L"CI-MicFeed", L"CI-Speakers"}) {
      const std::wstring endpoint = testing::endpointNamed(eRender, sink);
      // A fatal assertion leaves only this helper, not the test that called it, so callers check
      // HasFatalFailure() right after.
      ASSERT_FALSE(endpoint.empty()) << "the private sound server is not running";
      player.add(endpoint, tone);
    }
    player.start();
  }

  // Declared before the app so that it is destroyed after it: the model file and the recordings
  // the app uses live in this folder.
  testing::ScratchFolder folder;
  App app{testApp()};
};

// The model chosen when a job starts is the job's to its end; the next job takes the new choice.
TEST_F(QueueEndToEnd, ASwitchOfModelLeavesTheRunningJobAndTheNextOneUsesIt) {
  testing::RenderPlayer player;
  // Written out here instead of calling playTones, so a missing endpoint ends the test directly.
  for (const wchar_t* sink : {L"CI-MicFeed", L"CI-Speakers"}) {
    const std::wstring endpoint = testing::endpointNamed(eRender, sink);
    ASSERT_FALSE(endpoint.empty()) << "the private sound server is not running";
    player.add(endpoint,
               [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  }
  player.start();
  // The path is set before the command, so the model's file is already in place when the choice is
  // made.
  AppSeam(app).settings().parakeetModelPath = testing::writeParakeetTestModel(folder.path());
  AppSeam(app).command(control::parakeetModel);
  EXPECT_EQ(AppSeam(app).settings().speechModel, SpeechModelKind::parakeet);
  EXPECT_TRUE(app.view().fastModel);

  // Recording starts in three steps: the first command opens the choice of destination, the second
  // picks one, the third starts. The same record command stops a recording that is running.
  AppSeam(app).command(control::record);
  AppSeam(app).command(control::firstDestination);
  AppSeam(app).command(control::startRecording);
  ASSERT_TRUE(
      pumpUntil([&] { return AppSeam(app).queue().rules().active.has_value(); }, std::chrono::seconds(60)))
      << utf8(AppSeam(app).window().state().status);
  // Keeps the recording alive for the checks below: the recorder lets go of its own pointer after
  // the stop, and finalPath and gaps are still needed then.
  const std::shared_ptr<Recording> recording = AppSeam(app).recorder().state().recording;
  // Switches while the first job is active. The setting must change at once, the job must not.
  AppSeam(app).command(control::turboModel);
  EXPECT_EQ(AppSeam(app).settings().speechModel, SpeechModelKind::whisper);
  EXPECT_TRUE(AppSeam(app).queue().rules().active.has_value()) << "the running job goes on";
  // Lets the recording grow to 48000 frames before the stop, so the job goes on working after the
  // switch.
  ASSERT_TRUE(
      pumpUntil([&] { return recording->framesWritten.load() >= 2 * 24000; }, std::chrono::seconds(60)));
  AppSeam(app).command(control::record);
  // Both ends are awaited, because the recorder's release of the recording and the end of the job
  // are separate events.
  ASSERT_TRUE(pumpUntil(
      [&] { return !AppSeam(app).queue().rules().active && !AppSeam(app).recorder().state().recording; },
      std::chrono::seconds(180)))
      << utf8(AppSeam(app).window().state().status);
  player.stop();
  // The package names the model that made the text, which shows that the job kept Parakeet
  // although the setting already said Turbo.
  const std::string package =
      testing::readAll(recording->finalPath.parent_path() / L"Transcripts" / L"transcript.json");
  EXPECT_NE(package.find("\"model\": \"purrnote-parakeet-test-model\""), std::string::npos) << package;

  // The next job, a file, is Turbo's.
  const std::filesystem::path file = folder / L"Звонок.wav";
  // The copy lies in the scratch folder itself, so its package goes to a Transcripts folder apart
  // from the recording's.
  std::filesystem::copy_file(recording->finalPath, file);
  // A null recording makes this a job for a finished file. Its path is normalised here as in the
  // wait below, because completed jobs are looked up by that exact string.
  AppSeam(app).enqueue(Job{normalJobPath(file), false, nullptr, {}});
  ASSERT_TRUE(pumpUntil(
      [&] { return AppSeam(app).queue().rules().completed.contains(normalJobPath(file).wstring()); },
      std::chrono::seconds(60)))
      << utf8(AppSeam(app).window().state().status);
  const std::filesystem::path packages = folder / L"Transcripts";
  ASSERT_TRUE(std::filesystem::exists(packages));
  // A file's package has a folder of its own inside Transcripts, while a recording's lies directly
  // in it. The folder's name is not known here, so the first entry is taken; only one job has
  // written there.
  const auto next = std::filesystem::directory_iterator(packages)->path() / L"transcript.json";
  EXPECT_NE(testing::readAll(next).find("\"model\": \"purrnote-test-model\""), std::string::npos);
}

// Follows one recording from start to published text: the job must be active before the stop, be
// bound to the same recording object, and leave its traces in the status line, the row state, the
// package and the diagnostics log.
TEST_F(QueueEndToEnd, ARecordingIsRecognisedWhileItRecordsAndPublishedAfterTheStop) {
  testing::RenderPlayer player;
  playTones(player);
  if (HasFatalFailure()) return;

  // Remembered so that the last line read at the end can be told from one that was already in the
  // log.
  const std::string logBefore = lastDiagnosticsLine();
  AppSeam(app).command(control::record);
  AppSeam(app).command(control::firstDestination);
  AppSeam(app).command(control::startRecording);
  // Checked without pumping: the recording must exist as soon as the start command returns.
  ASSERT_TRUE(AppSeam(app).recorder().state().recording) << utf8(AppSeam(app).window().state().status);
  const std::shared_ptr<Recording> recording = AppSeam(app).recorder().state().recording;

  // Live: the job bound to the growing recording runs before any stop.
  ASSERT_TRUE(
      pumpUntil([&] { return AppSeam(app).queue().rules().active.has_value(); }, std::chrono::seconds(60)))
      << utf8(AppSeam(app).window().state().status);
  // Compares pointers, so a job for the same path but without the live recording would fail here.
  EXPECT_EQ(AppSeam(app).queue().rules().active->recording, recording);
  EXPECT_FALSE(recording->stopped);
  EXPECT_TRUE(app.view().separateJobRow);
  EXPECT_TRUE(app.look().separateWork.has_value());
  // Not fatal, so even a slow capture is followed through the stop below.
  EXPECT_TRUE(
      pumpUntil([&] { return recording->framesWritten.load() >= 3 * 24000; }, std::chrono::seconds(60)));
  const TranscriptionProgress live = AppSeam(app).currentProgress();
  EXPECT_FALSE(progressCaption(live, live.display(ProgressClock::now()), false).empty());

  AppSeam(app).command(control::record);
  ASSERT_TRUE(pumpUntil(
      [&] { return !AppSeam(app).queue().rules().active && !AppSeam(app).recorder().state().recording; },
      std::chrono::seconds(180)))
      << utf8(AppSeam(app).window().state().status);
  // The null sinks of the sound server may start late, which the capture engine reports as a gap.
  EXPECT_EQ(AppSeam(app).window().state().status,
            std::wstring(L"Текст готов · CPU") + (recording->gaps.load() ? gapsNote : L""))
      << "gaps " << recording->gaps.load();
  // Everything after this reads files beside the saved WAV, so without it the later failures would
  // only mislead.
  ASSERT_TRUE(recording->saved);
  const std::filesystem::path wav = recording->finalPath;
  EXPECT_TRUE(AppSeam(app).queue().rules().completed.contains(normalJobPath(wav).wstring()));
  EXPECT_EQ(AppSeam(app).rowState(normalJobPath(wav), true, AppSeam(app).modelUsable()), RowState::ready);

  const RecordingDetails details = recordingDetails(wav);
  EXPECT_STREQ(details.transcript, "ready");
  EXPECT_EQ(details.transcriptDirectory, wav.parent_path() / L"Transcripts");
  const std::string text = testing::readAll(wav.parent_path() / L"Transcripts" / L"transcript.txt");
  EXPECT_NE(text.find(testing::standInWords), std::string::npos) << text;

  const std::string line = lastDiagnosticsLine();
  EXPECT_NE(line, logBefore);
  EXPECT_TRUE(line.starts_with("{\"event\":\"transcription_finished\",\"time\":\"")) << line;
  EXPECT_NE(line.find("\"input\":\"recording\",\"outcome\":\"completed\",\"device_requested\":\"cpu\","
                      "\"device_used\":\"cpu\",\"channels\":2,"),
            std::string::npos)
      << line;
  for (const char* key :
       {"\"start_to_first_decode_seconds\":", "\"start_to_first_chunk_seconds\":",
        "\"start_to_stop_seconds\":", "\"audio_seconds_at_stop\":", "\"stop_to_export_seconds\":"}) {
    // The key includes its colon, so the text after it is the value itself. Four characters are
    // enough to tell a measured number from null.
    const std::size_t at = line.find(key);
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_NE(line.substr(at + std::strlen(key), 4), "null") << key << line;
  }
}

// A title the system refuses to store (a folder holds the title file's place): the status line
// says so when the recording is saved and again when its text is ready, which replaces it.
TEST_F(QueueEndToEnd, ATitleThatCannotBeSavedIsToldWhenTheTextIsReady) {
  testing::RenderPlayer player;
  playTones(player);
  if (HasFatalFailure()) return;
  AppSeam(app).command(control::record);
  AppSeam(app).command(control::firstDestination);
  AppSeam(app).command(control::startRecording);
  const std::shared_ptr<Recording> recording = AppSeam(app).recorder().state().recording;
  ASSERT_TRUE(recording) << utf8(AppSeam(app).window().state().status);
  // Put straight into the recorder's state in place of a title entered in the panel.
  AppSeam(app).recorder().state().pendingTitle = L"Планёрка";
  // Has to happen before the stop, when the title is to be stored. It creates one level only, so
  // the recording's own folder must already exist.
  std::filesystem::create_directory(titlePath(recording->finalPath));
  ASSERT_TRUE(
      pumpUntil([&] { return recording->framesWritten.load() >= 2 * 24000; }, std::chrono::seconds(60)));

  AppSeam(app).command(control::record);
  // Waits for the save alone; the job may still be running.
  ASSERT_TRUE(pumpUntil([&] { return recording->saved && !AppSeam(app).recorder().state().recording; },
                        std::chrono::seconds(60)));
  const std::wstring refusal = L"Файл названия записи недоступен.";
  // If the job has already ended, its own status has replaced this one and there is nothing to
  // check. Only the beginning is compared, since a note about gaps may follow.
  if (AppSeam(app).queue().rules().active) {
    EXPECT_TRUE(AppSeam(app).window().state().status.starts_with(L"Запись сохранена. " + refusal))
        << utf8(AppSeam(app).window().state().status);
  }
  ASSERT_TRUE(pumpUntil([&] { return !AppSeam(app).queue().rules().active; }, std::chrono::seconds(180)))
      << utf8(AppSeam(app).window().state().status);
  // The order of the parts is fixed: the outcome, the note on gaps if there were some, then the
  // title's refusal.
  EXPECT_EQ(AppSeam(app).window().state().status, std::wstring(L"Текст готов · CPU") +
                                                      (recording->gaps.load() ? gapsNote : L"") +
                                                      L" Название не сохранено: " + refusal);
  // The folder in the title's place is left as it was, with nothing written into it.
  EXPECT_TRUE(std::filesystem::is_empty(titlePath(recording->finalPath)));
  // The reminder is dropped once it has been told, so a later job does not repeat it.
  EXPECT_TRUE(AppSeam(app).recorder().state().untitledJob.empty());
}

}  // namespace
}  // namespace purrnote
