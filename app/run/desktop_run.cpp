// The desktop run: the single-instance mutex, the App's start and the message loop.
#include "app/run/desktop_run.h"

#include <exception>
#include <memory>

#include "app/recording/interrupted_recordings.h"
#include "app/run/ui_session.h"
#include "capture/wasapi_devices.h"
#include "storage/handles.h"
#include "storage/text.h"

namespace purrnote {

namespace {

constexpr wchar_t mutexName[] = L"Local\\Purrnote.Windows";

void showStartupError(const std::exception& error) {
  MessageBoxW(nullptr, utf16(error.what()).c_str(), L"Purrnote", MB_ICONERROR);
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
  // One panel per logon: a second copy wakes the first one and leaves.
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName);
  const File mutexHolder(mutex);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (const HWND running = FindWindowW(panelClass, nullptr)) restorePanel(running);
    return 0;
  }

  const UiSession session;
  if (!session.ok()) return 1;

  std::unique_ptr<App> app;
  try {
    app = std::make_unique<App>(run.captureRunner);
    app->artwork.load(instance);
    app->settings = readSettings();
    app->useConfiguredMicrophone();
    // Only the holder of the mutex may touch in-progress files: no other panel writes them.
    app->panelState.status =
        interruptedRecordingsStatus(publishInterruptedRecordings(app->settings.destinations));
  } catch (const std::exception& error) {
    showStartupError(error);
    return 1;
  }

  if (!App::registerWindowClasses(instance) || !app->createPanel(instance)) return 1;
  try {
    app->resize();
  } catch (const std::exception& error) {
    DestroyWindow(app->panel);
    showStartupError(error);
    return 1;
  }
  ShowWindow(app->panel, showCommand);
  if (run.shown) run.shown(*app);
  return runMessageLoop(*app);
}

}  // namespace purrnote
