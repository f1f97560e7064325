// The record button's cat: a child window over the button that paints the record atlas cell.
#pragma once

#include <windows.h>

#include "app/look/artwork.h"

namespace purrnote {

class RecordIcon {
 public:
  RecordIcon() = default;
  ~RecordIcon();
  RecordIcon(const RecordIcon&) = delete;
  RecordIcon& operator=(const RecordIcon&) = delete;

  // Takes over painting of `window` (a STATIC child of the record button); false on failure.
  bool attach(HWND window, const Png& atlas);
  HWND window() const { return window_; }

  // Repaints when the frame or the button's colour changed.
  void show(CatFrame frame, COLORREF background);
  // Paints at the DC's origin in the window's size (the snapshot uses it too).
  void paint(HDC dc) const;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                    DWORD_PTR self);

  HWND window_ = nullptr;
  const Png* atlas_ = nullptr;
  CatFrame frame_;
  COLORREF background_ = 0;
};

}  // namespace purrnote
