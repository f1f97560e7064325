/*
 * Draws the dialog's list rows, profile box and field frames in the given colours, and lays out
 * its buttons. Painting goes from back to front: the fill first, then the text, then a frame over
 * both. Fonts are asked of the windows themselves and fixed pixel sizes are scaled from 96 dpi, so
 * the functions keep no state between calls. Fills and frames share the DC's stock brush, which is
 * recoloured before each use.
 */
#include "app/speakers/speaker_dialog_look.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/handles.h"

namespace purrnote {

namespace {

// The window keeps ownership of this font, so callers must not delete it. A null result means the
// control uses the system font.
HFONT dialogFont(HWND window) {
  return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

// Recolouring the DC's stock brush leaves no brush to create or delete for each colour.
void fill(HDC dc, const RECT& box, COLORREF colour) {
  SetDCBrushColor(dc, colour);
  FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void frame(HDC dc, const RECT& box, COLORREF colour) {
  SetDCBrushColor(dc, colour);
  FrameRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// MapDialogRect converts by the dialog's own font, so the widths grow with the text.
int dialogUnitsX(HWND dialog, int units) {
  RECT box{0, 0, units, 0};
  MapDialogRect(dialog, &box);
  return box.right;
}

// Lists and combo boxes answer the same question through different messages. The length excludes
// the closing zero, hence the extra place in the buffer; an error or an empty item gives an empty
// string.
std::wstring itemText(const DRAWITEMSTRUCT& item) {
  const bool combo = item.CtlType == ODT_COMBOBOX;
  const LRESULT length = SendMessageW(item.hwndItem, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, item.itemID, 0);
  if (length <= 0) return {};
  std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
  SendMessageW(item.hwndItem, combo ? CB_GETLBTEXT : LB_GETTEXT, item.itemID,
               reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

// The box is taken by value, so the indents stay local: 4 pixels on the left at 96 dpi become 6 at
// 144. DT_NOPREFIX keeps an ampersand in a name from turning into an underline.
void drawLine(HDC dc, HFONT font, const std::wstring& text, RECT box, COLORREF colour, UINT dpi) {
  const SelectedObject chosen(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  box.left += MulDiv(4, static_cast<int>(dpi), 96);
  box.right -= MulDiv(2, static_cast<int>(dpi), 96);
  DrawTextW(dc, text.c_str(), -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

}  // namespace

int speakerRowHeight(HWND dialog) {
  const HDC dc = GetDC(dialog);
  TEXTMETRICW metrics{};
  {
    // The font must be selected before measuring, or the metrics would describe the DC's default
    // font. The block ends the selection before the DC is released.
    const SelectedObject font(dc, dialogFont(dialog));
    GetTextMetricsW(dc, &metrics);
  }
  ReleaseDC(dialog, dc);
  // A little air above and below the text, as the system's rows have.
  return metrics.tmHeight + MulDiv(4, static_cast<int>(GetDpiForWindow(dialog)), 96);
}

void drawSpeakerRow(const DRAWITEMSTRUCT& item, const TranscriptColors& colours, UINT dpi) {
  const bool chosen = item.itemState & ODS_SELECTED;
  fill(item.hDC, item.rcItem, chosen ? colours.highlight : colours.editor);
  // Windows sends item -1 for an empty list that has the focus: there is a background to paint but
  // no text to ask for.
  if (item.itemID == static_cast<UINT>(-1)) return;
  drawLine(item.hDC, dialogFont(item.hwndItem), itemText(item), item.rcItem,
           (item.itemState & ODS_DISABLED) ? colours.disabled : colours.text, dpi);
  // Drawn last, because the fill and the text would otherwise cover it.
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT))
    frame(item.hDC, item.rcItem, colours.accent);
}

void paintProfileBox(HWND combo, HDC dc, const TranscriptColors& colours, UINT dpi) {
  RECT box{};
  GetClientRect(combo, &box);
  const bool enabled = IsWindowEnabled(combo);
  fill(dc, box, colours.editor);
  frame(dc, box, GetFocus() == combo ? colours.accent : colours.border);
  const int arrow = MulDiv(16, static_cast<int>(dpi), 96);
  const LRESULT chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  // With nothing chosen there is no text to draw, but the face, frame and arrow still appear.
  if (chosen != CB_ERR) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, chosen, 0);
    // A failed length query returns -1; it is raised to 0, which leaves a buffer of one zero, an
    // empty string.
    std::vector<wchar_t> text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1);
    SendMessageW(combo, CB_GETLBTEXT, chosen, reinterpret_cast<LPARAM>(text.data()));
    RECT line = box;
    // Shortened by the arrow's width, so a long name ends in an ellipsis before the triangle.
    line.right -= arrow;
    drawLine(dc, dialogFont(combo), text.data(), line, enabled ? colours.text : colours.disabled, dpi);
  }
  // A small triangle pointing down, centred in the arrow's square.
  const int half = MulDiv(4, static_cast<int>(dpi), 96);
  // At 96 dpi a right edge of 200 gives x = 200 - 8 - 2 = 190, and the corners lie at 186, 194 and
  // 190, the last one 3 pixels below the middle.
  const int x = box.right - arrow / 2 - MulDiv(2, static_cast<int>(dpi), 96), y = (box.top + box.bottom) / 2;
  const POINT corners[] = {{x - half, y - half / 2}, {x + half, y - half / 2}, {x, y + half / 2 + 1}};
  const COLORREF colour = enabled ? colours.text : colours.disabled;
  // Polygon outlines with the pen and fills with the brush, so both need the colour.
  SetDCBrushColor(dc, colour);
  SetDCPenColor(dc, colour);
  const SelectedObject brush(dc, GetStockObject(DC_BRUSH));
  const SelectedObject pen(dc, GetStockObject(DC_PEN));
  Polygon(dc, corners, 3);
}

void frameFields(HWND dialog, HDC dc, COLORREF colour, std::initializer_list<int> ids) {
  for (const int id : ids) {
    const HWND field = GetDlgItem(dialog, id);
    // Fields that are absent or hidden get no frame, which would otherwise stand around nothing.
    if (!field || !(GetWindowLongW(field, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT box{};
    GetWindowRect(field, &box);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
    // FrameRect draws inside its rectangle, so growing it by a pixel puts the line just outside
    // the field.
    InflateRect(&box, 1, 1);
    frame(dc, box, colour);
  }
}

void placeButtonRow(HWND dialog, std::initializer_list<int> ids) {
  // The first id is dereferenced below, which an empty list does not allow.
  if (ids.size() == 0) return;
  // This button sets the left edge, top and height of the whole row, even when it is hidden
  // itself.
  const HWND first = GetDlgItem(dialog, *ids.begin());
  RECT place{};
  GetWindowRect(first, &place);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&place), 2);
  const int narrowest = dialogUnitsX(dialog, 65), padding = dialogUnitsX(dialog, 8),
            gap = dialogUnitsX(dialog, 6);
  const HDC dc = GetDC(dialog);
  {
    const SelectedObject font(dc, dialogFont(dialog));
    int x = place.left;
    for (const int id : ids) {
      const HWND button = GetDlgItem(dialog, id);
      // Its own style, not IsWindowVisible: the row is laid out before the dialog is shown.
      if (!button || !(GetWindowLongW(button, GWL_STYLE) & WS_VISIBLE)) continue;
      wchar_t caption[128] = {};
      GetWindowTextW(button, caption, 128);
      SIZE size{};
      GetTextExtentPoint32W(dc, caption, static_cast<int>(wcslen(caption)), &size);
      // With a minimum of 98 and a padding of 12, an 80-pixel caption gives 104, while a 50-pixel
      // one stays at 98.
      const int width = std::max(narrowest, static_cast<int>(size.cx) + 2 * padding);
      SetWindowPos(button, nullptr, x, place.top, width, place.bottom - place.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      // Reached only for placed buttons, so a hidden one leaves no hole in the row.
      x += width + gap;
    }
  }
  ReleaseDC(dialog, dc);
}

}  // namespace purrnote
