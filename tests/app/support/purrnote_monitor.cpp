// Purrnote's desktop run for the panel's end-to-end tests: PC sound from the test sound server's
// speaker monitor and the status-line probe (see sound_server_panel.h).
#include <windows.h>
#include <objbase.h>

#include "app/run/desktop_run.h"
#include "tests/app/support/sound_server_panel.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  purrnote::DesktopRun run;
  run.app.captureRunner = purrnote::testing::captureWithMonitor;
  run.shown = [instance](purrnote::App& app) { purrnote::testing::installStatusProbe(instance, app); };
  const int code = purrnote::runDesktop(instance, showCommand, run);
  purrnote::testing::forgetStatusProbe();
  CoUninitialize();
  return code;
}
