// What every run with windows starts first and ends last: GDI+ and the common controls, and the
// panel's removal at the end of the unattended runs.
#pragma once

#include <windows.h>

#include "app/panel/app.h"
#include "app/run/gdiplus_scope.h"

namespace purrnote {

class UiSession {
 public:
  UiSession();
  UiSession(const UiSession&) = delete;
  UiSession& operator=(const UiSession&) = delete;
  // False when GDI+ did not start: the run cannot draw and ends with exit code 1.
  bool ok() const { return gdiplus_.ok(); }

 private:
  GdiplusScope gdiplus_;
};

// Destroys the panel and drops the quit message its destruction posted.
void closePanel(App& app);

}  // namespace purrnote
