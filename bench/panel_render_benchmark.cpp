// Times one full paint of the panel (render and every owner-drawn button) at 96 and 144 DPI in
// both views, and the process's CPU while the cat animates on the shown panel.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "app/panel/app_seam.h"
#include "app/look/snapshot_file.h"
#include "app/messages.h"
#include "app/panel/app.h"
#include "app/run/gdiplus_scope.h"

namespace {

using purrnote::App;

double processSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  const auto seconds = [](const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

void timePaints(App& app, int dpi, bool settingsView) {
  purrnote::AppSeam(app).window().state().dpi = dpi;
  purrnote::AppSeam(app).window().state().settingsView = settingsView;
  app.resize();
  purrnote::PanelBitmap bitmap(MulDiv(636, dpi, 96), MulDiv(640, dpi, 96));
  purrnote::AppSeam(app).drawEverything(bitmap.dc());  // fonts and artwork caches warm
  constexpr int rounds = 50;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) purrnote::AppSeam(app).drawEverything(bitmap.dc());
  GdiFlush();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("full paint, %s view, %d DPI: %.2f ms\n", settingsView ? "settings" : "recording", dpi,
              ms / rounds);
}

void CALLBACK stopLoop(HWND, UINT, UINT_PTR, DWORD) {
  PostQuitMessage(0);
}

App* animated = nullptr;

void CALLBACK soundBurst(HWND, UINT, UINT_PTR, DWORD) {
  static bool heard = false;
  heard = !heard;
  if (heard)
    purrnote::AppSeam(*animated).recorder().capture().lastSound[purrnote::microphoneIndex] = GetTickCount64();
}

void animatedCpu(App& app, int seconds) {
  animated = &app;
  purrnote::AppSeam(app).window().state().dpi = 96;
  purrnote::AppSeam(app).window().state().settingsView = false;
  app.resize();
  // A microphone check whose signal comes and goes every 300 ms: the ear goes up and down.
  purrnote::AppSeam(app).recorder().capture().checkSource = purrnote::microphoneIndex;
  ShowWindow(app.panel(), SW_SHOWNOACTIVATE);
  SetTimer(nullptr, 0, static_cast<UINT>(seconds * 1000), &stopLoop);
  SetTimer(nullptr, 0, 300, &soundBurst);
  const double cpuStart = processSeconds();
  const auto start = std::chrono::steady_clock::now();
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("panel CPU while the cat animates: %.2f %% of one core over %.0f s\n",
              100 * (processSeconds() - cpuStart) / wall, wall);
}

}  // namespace

int wmain() {
  const purrnote::GdiplusScope gdiplus;
  if (!gdiplus.ok()) return 1;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!App::registerWindowClasses(instance)) return 1;
  purrnote::AppOptions options;
  options.userData = false;
  App app(std::move(options));
  purrnote::AppSeam(app).window().artwork().load(instance);
  purrnote::AppSeam(app).settings().theme = 2;
  if (!app.createPanel(instance)) return 1;
  for (const int dpi : {96, 144})
    for (const bool settingsView : {false, true}) timePaints(app, dpi, settingsView);
  animatedCpu(app, 10);
  DestroyWindow(app.panel());
  return 0;
}
