// The panel window's own state: its handle, its view state and controls, the tray icon, the fonts
// and the pictures it paints (artwork, the record icon and the cat's current frame).
#pragma once

#include <windows.h>

#include "app/look/artwork.h"
#include "app/look/cat.h"
#include "app/look/drawing.h"
#include "app/look/record_icon.h"
#include "app/panel/panel_state.h"

namespace purrnote {

class PanelWindow {
 public:
  PanelWindow() = default;
  PanelWindow(const PanelWindow&) = delete;
  PanelWindow& operator=(const PanelWindow&) = delete;

  // The panel; nullptr before it is created.
  HWND handle() const { return handle_; }
  // Set as soon as the window's own messages start, before CreateWindowExW returns.
  void attach(HWND handle) { handle_ = handle; }

  PanelState& state() { return state_; }
  const PanelState& state() const { return state_; }
  TrayState& tray() { return tray_; }
  Fonts& fonts() { return fonts_; }
  Artwork& artwork() { return artwork_; }
  const Artwork& artwork() const { return artwork_; }
  RecordIcon& recordIcon() { return recordIcon_; }
  // The cat's frame as last painted.
  CatFrame& catFrame() { return catFrame_; }
  const CatFrame& catFrame() const { return catFrame_; }

 private:
  PanelState state_;
  TrayState tray_;
  HWND handle_ = nullptr;
  Artwork artwork_;
  RecordIcon recordIcon_;
  CatFrame catFrame_;
  Fonts fonts_;
};

}  // namespace purrnote
