// The monitor capture and the status probe of the end-to-end desktop runs.
#include "app/panel/app_seam.h"
#include "tests/app/support/sound_server_panel.h"

#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "capture/capture_loop.h"
#include "tests/capture/monitor_devices.h"

namespace purrnote::testing {

namespace {

App* observed = nullptr;

// Answers WM_GETTEXT with what `read` takes from the observed App.
template <std::wstring (*read)(const App&)>
LRESULT CALLBACK probeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (observed && message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(read(*observed).size());
  if (observed && message == WM_GETTEXT && wParam > 0) {
    const std::wstring text = read(*observed);
    const std::size_t count = std::min<std::size_t>(text.size(), wParam - 1);
    std::wmemcpy(reinterpret_cast<wchar_t*>(lParam), text.c_str(), count);
    reinterpret_cast<wchar_t*>(lParam)[count] = L'\0';
    return static_cast<LRESULT>(count);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

std::wstring statusLine(const App& app) {
  return app.window().state().status;
}

std::wstring modelCard(const App& app) {
  return app.modelCardLine();
}

std::wstring transcriptPackage(const App& app) {
  return app.transcript().state.packageDirectory.wstring();
}

template <std::wstring (*read)(const App&)>
void createProbe(HINSTANCE instance, const wchar_t* name) {
  WNDCLASSW probe{};
  probe.lpfnWndProc = probeMessage<read>;
  probe.hInstance = instance;
  probe.lpszClassName = name;
  RegisterClassW(&probe);
  CreateWindowExW(0, name, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
}

std::wstring speakerMonitor() {
  for (const Device& device : captureEndpoints())
    if (device.name == L"Monitor of CI-Speakers") return device.id;
  return L"";
}

}  // namespace

void captureWithMonitor(Capture& capture, std::shared_ptr<Recording> recording, CaptureSink sink) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::wstring monitor;
  try {
    monitor = speakerMonitor();
  } catch (const std::exception&) {
    // Without the monitor the PC-sound source simply never opens.
  }
  {
    MonitorDevices devices(std::move(sink), monitor);
    capture.captureLoop(recording, devices);
  }
  CoUninitialize();
}

void installStatusProbe(HINSTANCE instance, App& app) {
  observed = &app;
  createProbe<statusLine>(instance, L"PurrnoteStatusProbe");
  createProbe<modelCard>(instance, L"PurrnoteModelCardProbe");
  createProbe<transcriptPackage>(instance, L"PurrnoteTranscriptPackageProbe");
}

void forgetStatusProbe() {
  observed = nullptr;
}

}  // namespace purrnote::testing
