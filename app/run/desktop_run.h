// The desktop run: one panel per logon, the App, its panel window and the message loop.
#pragma once

#include <windows.h>

#include <functional>

#include "app/panel/app.h"
#include "app/run/update_run.h"

namespace purrnote {

struct DesktopRun {
  // How the App captures and what it recognises with (test configurations inject theirs).
  AppOptions app;
  // Called once the panel is shown, before the message loop (test configurations observe the App).
  std::function<void(App&)> shown;
  // How this start takes part in an update.
  UpdateStart update;
};

// From the single-instance mutex to the end of the message loop; the process's exit code.
int runDesktop(HINSTANCE instance, int showCommand, const DesktopRun& run = {});

// The message loop of the desktop run; the quit message's wParam.
int runMessageLoop(App& app);

}  // namespace purrnote
