// Entry point: picks the run mode, keeps one panel per logon and runs the message loop.
#include <windows.h>
#include <commctrl.h>
#include <gdiplus.h>
#include <objbase.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/arguments.h"
#include "cli/run.h"
#include "cli/transcribe_command.h"
#include "storage/settings.h"
#include "storage/text.h"

namespace {

using purrnote::App;

constexpr wchar_t mutexName[] = L"Local\\Purrnote.Windows";

class ComScope {
 public:
  ComScope() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

class GdiplusScope {
 public:
  GdiplusScope() {
    const Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusScope() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};

class MutexHolder {
 public:
  explicit MutexHolder(HANDLE handle) : handle_(handle) {}
  ~MutexHolder() {
    if (handle_) CloseHandle(handle_);
  }
  MutexHolder(const MutexHolder&) = delete;
  MutexHolder& operator=(const MutexHolder&) = delete;

 private:
  HANDLE handle_;
};

void showStartupError(const std::exception& error) {
  MessageBoxW(nullptr, purrnote::utf16(error.what()).c_str(), L"Purrnote", MB_ICONERROR);
}

// "recordings", "glossary" and their self-check answer on the standard streams: no window, no
// mutex, no GDI+, so they also work while a panel runs.
bool commandLineMode(const purrnote::Args& args) {
  return args.count() >= 2 &&
         (args[1] == L"recordings" || args[1] == L"glossary" || args[1] == L"--self-test-cli");
}

int runCommandLine(const purrnote::Args& args) {
  std::vector<std::wstring> arguments;
  for (int i = 1; i < args.count(); ++i) arguments.emplace_back(args[i]);
  const purrnote::Destinations folders =
      arguments[0] == L"recordings" ? purrnote::configuredDestinations() : purrnote::Destinations{};
  return purrnote::runCLI(arguments, folders[0], folders[1]);
}

int runMessageLoop(App& app) {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
    // A drag that starts in ordinary text and ends on a time code is no click.
    if (msg.message == WM_LBUTTONDOWN && app.transcript.isEditor(msg.hwnd)) app.transcript.cancelLinkPress();
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && app.transcript.isEditor(msg.hwnd)) {
      try {
        app.seekByText();
      } catch (const std::exception&) {
        // Seeking reports its own failures in the window's status line.
      }
      continue;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      if (root == app.panel) ShowWindow(app.panel, SW_HIDE);
      continue;
    }
    if ((root == app.panel || (root && root == app.transcript.state.window)) && IsDialogMessageW(root, &msg))
      continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

int runDesktop(HINSTANCE instance, int showCommand) {
  // One panel per logon: a second copy wakes the first one and leaves.
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName);
  const MutexHolder mutexHolder(mutex);
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (const HWND running = FindWindowW(purrnote::panelClass, nullptr)) purrnote::restorePanel(running);
    return 0;
  }

  const GdiplusScope gdiplus;
  if (!gdiplus.ok()) return 1;
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);

  std::unique_ptr<App> app;
  try {
    app = std::make_unique<App>();
    app->settings = purrnote::readSettings();
    app->useConfiguredMicrophone();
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
  return runMessageLoop(*app);
}

// "transcribe FILE …": recognition of one file without a window, mutex or GDI+.
int runTranscribe(const purrnote::Args& args) {
  std::vector<std::wstring> arguments;
  for (int i = 2; i < args.count(); ++i) arguments.emplace_back(args[i]);
  return purrnote::transcribeCommand(arguments, purrnote::speechModel);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  const ComScope com;
  if (!com.ok()) return 1;
  const purrnote::Args args;
  if (commandLineMode(args)) return runCommandLine(args);
  if (args.count() >= 2 && args[1] == L"transcribe") return runTranscribe(args);
  return runDesktop(instance, showCommand);
}
