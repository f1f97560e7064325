// The desktop run of Purrnote.exe in its test configuration, a separate program built from the
// same sources: it accepts the weightless test model's identity and recognises with the
// stand-in speech engine. The shipped Purrnote.exe has neither.
//   --model-url=URL   where "Установить модель" downloads from (the local test server)
//   --parakeet-url=URL  offers the tiny parakeet test model beside it, downloaded from there
//   --slow-speech     every channel takes three seconds, so that the work row can be watched
//   --queue=FILE      queues one file at start, as "Другой аудиофайл…" would
//   --monitor-capture PC sound from the test sound server's speaker monitor
//   --speaker-origin=URL  where "Скачать пакет голосов" downloads from (the local test server)
//   --engine-report=FILE  recognises silence with the speech engine this program carries and
//                         reports where it came from (engine_report.h); no window
// As the updater, it stops itself at the file operation that "PURRNOTE_TEST_SWAP_STOP" names
// (swap_stop.h).
// Speaker packages follow "speaker-table.txt" in the application-data folder when it is there
// (the test packages' own sizes and digests), in the panel and in its speaker worker alike.
// The status line, the model card's line and the transcript window's package can be read through
// probe windows (sound_server_panel.h).
#include <windows.h>
#include <objbase.h>

#include <exception>
#include <optional>
#include <string>

#include "app/panel/app_seam.h"
#include "app/run/arguments.h"
#include "app/run/desktop_run.h"
#include "app/run/speaker_runs.h"
#include "app/run/update_run.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "tests/app/support/engine_report.h"
#include "tests/app/support/sound_server_panel.h"
#include "tests/app/support/swap_stop.h"
#include "tests/speakers/test_speaker_table.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/stand_in_speech.h"
#include "tests/support/test_model.h"
#include "update/staging.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  const purrnote::Args args;
  // The update modes as the product has them, with the test deployment's keys.
  const bool trial = purrnote::isolatedUpdateTrial();
  if (const auto code = purrnote::runUnattendedUpdate(args, trial, purrnote::testing::swapFilesOfThisRun())) {
    CoUninitialize();
    return *code;
  }
  if (args.count() == 2 && std::wstring_view(args[1]).starts_with(L"--engine-report=")) {
    const int code = purrnote::testing::runEngineReport(std::wstring_view(args[1]).substr(16));
    CoUninitialize();
    return code;
  }
  purrnote::testing::useOwnerFactsOfThisSystem();
  purrnote::testing::SpeakerTableFile speakerTexts;
  if (purrnote::speakerWorkerMode(args)) {
    const auto table = purrnote::testing::SpeakerTableFile::read(args[4], speakerTexts);
    const int code = purrnote::runSpeakerWorker(args, table ? *table : purrnote::shippedSpeakerPackage);
    CoUninitialize();
    return code;
  }
  std::optional<purrnote::SpeakerPackage> speakerTable;
  try {
    speakerTable = purrnote::testing::SpeakerTableFile::read(purrnote::applicationData(), speakerTexts);
  } catch (const std::exception&) {
    // No application-data folder: the panel says so itself.
  }
  std::wstring url;
  std::wstring speakerOrigin;
  std::wstring parakeetUrl;
  std::wstring queued;
  int tenths = 0;
  purrnote::DesktopRun run;
  run.update = purrnote::updateStart(args, trial);
  for (int i = 1; i < args.count(); ++i) {
    const std::wstring_view word = args[i];
    if (word.starts_with(L"--model-url=")) url = word.substr(12);
    if (word.starts_with(L"--speaker-origin=")) speakerOrigin = word.substr(17);
    if (word.starts_with(L"--parakeet-url=")) parakeetUrl = word.substr(15);
    if (word.starts_with(L"--queue=")) queued = word.substr(8);
    if (word == L"--slow-speech") tenths = 30;
    if (word == L"--monitor-capture") run.app.captureRunner = purrnote::testing::captureWithMonitor;
    // "Из файла…" takes this package instead of asking in a file dialog.
    if (word.starts_with(L"--update-package="))
      run.app.pickUpdatePackage = [package = std::filesystem::path(word.substr(17))] { return package; };
  }
  purrnote::ModelIdentity turbo = purrnote::testing::testModelIdentity();
  turbo.url = purrnote::utf8(url);
  run.app.queue = {{turbo}, purrnote::testing::standInSpeech(tenths), purrnote::testing::standInDetector()};
  if (!parakeetUrl.empty()) {
    purrnote::ModelIdentity parakeet = purrnote::testing::parakeetTestModelIdentity();
    parakeet.url = purrnote::utf8(parakeetUrl);
    run.app.queue.models.push_back(parakeet);
  }
  run.shown = [&](purrnote::App& app) {
    purrnote::testing::installStatusProbe(instance, app);
    if (speakerTable) purrnote::AppSeam(app).speakers().host.table = *speakerTable;
    purrnote::AppSeam(app).speakers().host.packageOrigin = purrnote::utf8(speakerOrigin);
    if (queued.empty()) return;
    try {
      const purrnote::ChosenAudio chosen = purrnote::chosenAudio(queued);
      purrnote::AppSeam(app).enqueue(purrnote::Job{chosen.path, chosen.recordingFlag, nullptr, {}});
    } catch (const std::exception& error) {
      app.setStatus(purrnote::utf16(error.what()));
    }
    app.layout();
  };
  const int code = purrnote::runDesktop(instance, showCommand, run);
  purrnote::testing::forgetStatusProbe();
  CoUninitialize();
  return code;
}
