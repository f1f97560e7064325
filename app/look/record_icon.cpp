// The record icon's window subclass: paints off-screen, lets clicks through to the button.
#include "app/look/record_icon.h"

#include <commctrl.h>

#include "app/look/panel_painter.h"

namespace purrnote {

namespace {

constexpr UINT_PTR subclassId = 1;

}  // namespace

RecordIcon::~RecordIcon() {
  if (window_) RemoveWindowSubclass(window_, &RecordIcon::procedure, subclassId);
}

bool RecordIcon::attach(HWND window, const Png& atlas) {
  if (!SetWindowSubclass(window, &RecordIcon::procedure, subclassId, reinterpret_cast<DWORD_PTR>(this)))
    return false;
  window_ = window;
  atlas_ = &atlas;
  return true;
}

void RecordIcon::show(CatFrame frame, COLORREF background) {
  if (frame == frame_ && background == background_) return;
  frame_ = frame;
  background_ = background;
  if (window_) InvalidateRect(window_, nullptr, FALSE);
}

void RecordIcon::paint(HDC dc) const {
  if (!window_ || !atlas_) return;
  RECT client{};
  GetClientRect(window_, &client);
  paintRecordIcon(dc, client.right, client.bottom, background_, *atlas_, frame_);
}

LRESULT CALLBACK RecordIcon::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                       DWORD_PTR self) {
  auto* icon = reinterpret_cast<RecordIcon*>(self);
  switch (message) {
    case WM_ERASEBKGND: return 1;
    // Clicks go through to the record button below.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = BeginPaint(window, &paint);
      icon->paint(dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &RecordIcon::procedure, subclassId);
      icon->window_ = nullptr;
      break;
    default: break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace purrnote
