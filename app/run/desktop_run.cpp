// The desktop run: the single-instance mutex, the App's start and the message loop.
#include "app/run/desktop_run.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

#include "app/recording/interrupted_recordings.h"
#include "app/run/ui_session.h"
#include "capture/wasapi_devices.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "foundation/text.h"
#include "transcription/engine_source.h"
#include "update/staging.h"

namespace purrnote {

namespace {

constexpr wchar_t mutexName[] = L"Local\\Purrnote.Windows";

// An isolated update trial keeps to its own folder: its own single-instance mutex.
std::wstring singleInstanceName(bool trial) {
  if (!trial) return mutexName;
  return L"Local\\Purrnote.Trial." +
         std::filesystem::path(executablePath()).parent_path().filename().wstring();
}

// The new build of a trial fails after its window exists when asked to, so that the updater's
// rollback can be watched.
bool failingTrialStart(const UpdateStart& update) {
  if (!update.trial || !update.finish) return false;
  // Any value counts, an empty one included: only a missing variable gives 0.
  if (GetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", nullptr, 0) == 0) return false;
  newPrivateFile(std::filesystem::path(executablePath()).parent_path() / L"failed-after-window", 0);
  return true;
}

}  // namespace

int runMessageLoop(App& app) {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (app.preTranslate(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int runDesktop(HINSTANCE instance, int showCommand, const DesktopRun& run) {
  const UpdateStart& update = run.update;
  const bool unattended = update.trial || update.finish;
  // One panel per logon: a second copy wakes the first one and leaves. A trial or a new build
  // that must confirm leaves the running copy alone.
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, singleInstanceName(update.trial).c_str());
  const File mutexHolder(mutex);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (unattended) return 1;
    if (const HWND running = FindWindowW(panelClass, nullptr)) restorePanel(running);
    return 0;
  }
  if (!update.finish && !update.cleanup) discardFailedUpdates();

  const UiSession session;
  if (!session.ok()) return 1;

  std::unique_ptr<App> app;
  try {
    AppOptions options = run.app;
    // A trial keeps the defaults: it never reads or touches the user's settings and recordings.
    if (update.trial) options.userData = false;
    app = std::make_unique<App>(std::move(options));
    app->loadArtwork(instance);
    if (!update.trial) {
      app->useSettings(readSettings());
      // Only the holder of the mutex may touch in-progress files: no other panel writes them.
      app->setStatus(interruptedRecordingsStatus(publishInterruptedRecordings(app->settings().destinations)));
    }
  } catch (const std::exception& error) {
    reportStartupError(error, unattended);
    return 1;
  }

  if (!App::registerWindowClasses(instance) || !app->createPanel(instance)) return 1;
  try {
    app->resize();
    if (failingTrialStart(update)) {
      DestroyWindow(app->panel());
      return 1;
    }
    if (!update.trial) ShowWindow(app->panel(), showCommand);
    if (update.finish) {
      // A new build confirms only with its own engine unpacked and checked; otherwise the
      // updater puts the previous build back, whose engine is still in place.
      engineFiles();
      confirmUpdateStartup(update.stage);
      // A trial's engines live in its own folder (transcription/embedded_engine.h): clearing them
      // never reaches the user's installation.
      discardOtherEngines();
    }
    if (update.cleanup) discardUpdateStage(update.stage);
  } catch (const std::exception& error) {
    DestroyWindow(app->panel());
    reportStartupError(error, unattended);
    return 1;
  }
  if (update.trial) {
    DestroyWindow(app->panel());
    return 0;
  }
  if (run.shown) run.shown(*app);
  return runMessageLoop(*app);
}

}  // namespace purrnote
