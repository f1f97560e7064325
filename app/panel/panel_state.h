// What the panel window itself keeps: its handles, view flags, controls, status line and tray.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "app/look/artwork.h"
#include "app/panel/microphones.h"

namespace purrnote {

struct PanelState {
  HINSTANCE instance = nullptr;
  int dpi = 96;
  bool settingsView = false;     // the tab "Другие функции"
  bool modelExpanded = false;    // the model section of the settings view
  std::map<int, HWND> controls;  // created on first use, then only moved, shown, hidden, relabelled
  HWND recordIcon = nullptr;     // the animated icon inside the record button
  std::wstring status;           // the one-line message
  std::wstring microphoneLabel = systemMicrophoneName;
  bool purringFailed = false;  // the PC-sound check could not play its sound
};

struct TrayState {
  int shown = -1;  // the icon variant shown (0-5); -1 before the first one
  IconHandle icon;
  UINT taskbarCreated = 0;  // "TaskbarCreated": Explorer restarted and lost the icon
};

// Tray icon variants, by what the panel is doing.
inline constexpr int trayIdle = 0;
inline constexpr int trayRecording = 1;
inline constexpr int trayOffline = 2;
inline constexpr int traySourceFailed = 3;
inline constexpr int trayRecognising = 4;
inline constexpr int trayRecognisingWhileRecording = 5;

// The tray variant: recording wins over offline, a failed enabled source marks recording, and
// recognition (running, not paused) has its own two pictures.
int trayVariant(bool recordingOrResuming, bool pcSound, bool enabledSourceFailed, bool recognising);

}  // namespace purrnote
