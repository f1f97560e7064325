// What every run with windows starts first and ends last.
#include "app/run/ui_session.h"

#include <commctrl.h>

namespace purrnote {

UiSession::UiSession() {
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
}

void closePanel(App& app) {
  if (app.panel() && IsWindow(app.panel())) DestroyWindow(app.panel());
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace purrnote
