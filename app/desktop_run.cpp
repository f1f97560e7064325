#include "app/desktop_run.h"

#include <commctrl.h>

#include <exception>
#include <memory>

#include "app/gdiplus_scope.h"
#include "app/interrupted_recordings.h"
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
    const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    // A drag that starts in ordinary text and ends on a time code is no click.
    if (msg.message == WM_LBUTTONDOWN && app.transcript.isEditor(msg.hwnd)) app.transcript.cancelLinkPress();
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && app.transcript.isEditor(msg.hwnd)) {
      try {
        app.seekByText();
      } catch (const std::exception& error) {
        app.setStatus(utf16(error.what()));
      }
      continue;
    }
    if (msg.message == WM_KEYDOWN) {
      bool consumed = false;
      if (root == app.panel) {
        // A key of the folder choice may fail like any handler: the status line shows it.
        try {
          consumed = app.recordingChoiceKey(msg.hwnd, msg.wParam);
        } catch (const std::exception& error) {
          app.setStatus(utf16(error.what()));
          consumed = true;
        }
      }
      if (consumed) continue;
      const bool enterOrEscape = msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE;
      if (enterOrEscape && msg.hwnd == app.nameEdit() && app.composingName()) {
        // The input method owns Enter and Esc while it composes.
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        continue;
      }
      if (msg.wParam == VK_ESCAPE) {
        if (root == app.panel) ShowWindow(app.panel, SW_HIDE);
        continue;
      }
    }
    const bool ownWindow = root == app.panel || (root && root == app.transcript.state.window);
    if (ownWindow && IsDialogMessageW(root, &msg)) continue;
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

  const GdiplusScope gdiplus;
  if (!gdiplus.ok()) return 1;
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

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
