// Purrnote's desktop run for the panel's end-to-end tests: PC sound comes from the test sound
// server's speaker monitor (Wine 8 has no loopback capture), and a message-only window
// "PurrnoteStatusProbe" answers WM_GETTEXT with the panel's status line.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "app/desktop_run.h"
#include "capture/capture_loop.h"
#include "tests/capture/monitor_devices.h"

namespace {

purrnote::App* observed = nullptr;

LRESULT CALLBACK probeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (observed && message == WM_GETTEXTLENGTH)
    return static_cast<LRESULT>(observed->panelState.status.size());
  if (observed && message == WM_GETTEXT && wParam > 0) {
    const std::wstring& status = observed->panelState.status;
    const std::size_t count = std::min<std::size_t>(status.size(), wParam - 1);
    std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), status.c_str(), count);
    reinterpret_cast<wchar_t*>(lParam)[count] = L'\0';
    return static_cast<LRESULT>(count);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring speakerMonitor() {
  for (const purrnote::Device& device : purrnote::microphones())
    if (device.name == L"Monitor of CI-Speakers") return device.id;
  return L"";
}

void captureWithMonitor(purrnote::Capture& capture, std::shared_ptr<purrnote::Recording> recording,
                        HWND panel) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::wstring monitor;
  try {
    monitor = speakerMonitor();
  } catch (const std::exception&) {
    // Without the monitor the PC-sound source simply never opens.
  }
  {
    purrnote::MonitorDevices devices(panel, monitor);
    capture.captureLoop(recording, devices);
  }
  CoUninitialize();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  purrnote::DesktopRun run;
  run.captureRunner = captureWithMonitor;
  run.shown = [instance](purrnote::App& app) {
    observed = &app;
    WNDCLASSW probe{};
    probe.lpfnWndProc = probeMessage;
    probe.hInstance = instance;
    probe.lpszClassName = L"PurrnoteStatusProbe";
    RegisterClassW(&probe);
    CreateWindowExW(0, L"PurrnoteStatusProbe", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  };
  const int code = purrnote::runDesktop(instance, showCommand, run);
  observed = nullptr;
  CoUninitialize();
  return code;
}
