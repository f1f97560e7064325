// The desktop application object: owns the panel window and everything it shows.
#pragma once

#include <windows.h>

#include "storage/settings.h"

namespace purrnote {

inline constexpr wchar_t panelClass[] = L"PurrnotePanel";
inline constexpr wchar_t transcriptClass[] = L"PurrnoteTranscript";

class App {
 public:
  // Cleared for runs that must not read the user's own data (glossary, settings).
  bool userData = true;
  Settings settings;
  HWND panel = nullptr;

  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Registers "PurrnotePanel" and "PurrnoteTranscript"; false when either fails.
  static bool registerWindowClasses(HINSTANCE instance);
  // Creates the (hidden) panel; false on failure.
  bool createPanel(HINSTANCE instance);
  void resize();
  // Stops capture, recognition and every worker so that the panel can be destroyed.
  void stopEverything();

 private:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// Shows a running panel again: restored when minimised, then brought to the foreground.
void restorePanel(HWND panel);

}  // namespace purrnote
