// The transcript window's appearance: colours, fonts, layout and its owner-drawn controls.
#include "app/transcript/transcript_look.h"

#include <windows.h>
#include <commctrl.h>
#include <dwmapi.h>
#include <gdiplus.h>
#include <richedit.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/look/palette.h"
#include "app/transcript/transcript_window.h"

namespace purrnote {

namespace {

constexpr DWORD immersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE, missing from mingw-w64

constexpr std::array<TranscriptColors, 3> transcriptThemes{{
    {0xFAF6F5, 0xFFFFFF, 0x241816, 0xBD5B00, 0xFFEFE5, 0xF1EDEC, 0xE9DFD9, 0x685955},
    {0x2E1822, 0x3E2430, 0xFAF3F6, 0xFFA4B7, 0x5F3647, 0x3D2930, 0x5F4050, 0xD5C6CD},
    {0x331F14, 0x432C1E, 0xFCF5F4, 0xFFC58E, 0x67442B, 0x4A3529, 0x684D39, 0xDBCFCD},
}};

int scaled(int value, UINT dpi) {
  return MulDiv(value, static_cast<int>(dpi), 96);
}

Gdiplus::Color gdiplusColor(COLORREF color) {
  return Gdiplus::Color(255, GetRValue(color), GetGValue(color), GetBValue(color));
}

void fillRounded(HDC dc, const RECT& box, float radius, COLORREF fill, COLORREF edge, float edgeWidth) {
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const float left = static_cast<float>(box.left) + edgeWidth / 2,
              top = static_cast<float>(box.top) + edgeWidth / 2;
  const float width = static_cast<float>(box.right - box.left) - edgeWidth,
              height = static_cast<float>(box.bottom - box.top) - edgeWidth;
  const float diameter = std::min({radius * 2, width, height});
  Gdiplus::GraphicsPath path;
  path.AddArc(left, top, diameter, diameter, 180, 90);
  path.AddArc(left + width - diameter, top, diameter, diameter, 270, 90);
  path.AddArc(left + width - diameter, top + height - diameter, diameter, diameter, 0, 90);
  path.AddArc(left, top + height - diameter, diameter, diameter, 90, 90);
  path.CloseFigure();
  const Gdiplus::SolidBrush brush(gdiplusColor(fill));
  graphics.FillPath(&brush, &path);
  if (edgeWidth > 0) {
    const Gdiplus::Pen pen(gdiplusColor(edge), edgeWidth);
    graphics.DrawPath(&pen, &path);
  }
}

HFONT segoe(int pixels) {
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
}

}  // namespace

TranscriptColors transcriptColors(int palette) {
  return transcriptThemes[static_cast<std::size_t>(palette >= 0 && palette < 3 ? palette : 0)];
}

int transcriptPalette(int theme, bool systemLight) {
  const Palette& palette = paletteFor(theme, systemLight);
  if (&palette == &palettes::light) return 0;
  return &palette == &palettes::purple ? 1 : 2;
}

void TranscriptWindow::applyAppearance(bool fontChanged) {
  if (!state.window) return;
  const TranscriptColors colors = transcriptColors(host.palette ? host.palette() : 0);
  if (!fontChanged && state.themeMark == colors.editor) return;
  const HWND editor = state.editor;
  CHARRANGE selection{};
  SendMessageW(editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const int firstLine = static_cast<int>(SendMessageW(editor, EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessageW(editor, WM_SETREDRAW, FALSE, 0);
  if (fontChanged) {
    Font font(segoe(scaled(14, state.dpi)));
    Font buttonFont(segoe(scaled(13, state.dpi)));
    for (HWND child = GetWindow(state.window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    state.font = std::move(font);
    state.buttonFont = std::move(buttonFont);
  }
  if (state.themeMark != colors.editor) {
    state.windowBrush.reset(CreateSolidBrush(colors.window));
    state.editorBrush.reset(CreateSolidBrush(colors.editor));
    const BOOL dark = colors.window != transcriptThemes[0].window;
    DwmSetWindowAttribute(state.window, immersiveDarkMode, &dark, sizeof(dark));
    SendMessageW(editor, EM_SETBKGNDCOLOR, 0, colors.editor);
    state.themeMark = colors.editor;
  }
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_COLOR | CFM_FACE | CFM_SIZE;
  format.crTextColor = colors.text;
  lstrcpynW(format.szFaceName, L"Segoe UI", LF_FACESIZE);
  format.yHeight = 14 * 15;  // 14 px at 96 DPI, in twips; the editor scales it by its DPI
  SendMessageW(editor, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
  fillFrom(0);
  const std::vector<std::size_t> highlighted = std::exchange(state.highlighted, {});
  highlightPlaybackSpans(highlighted);
  SendMessageW(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const int nowFirst = static_cast<int>(SendMessageW(editor, EM_GETFIRSTVISIBLELINE, 0, 0));
  SendMessageW(editor, EM_LINESCROLL, 0, firstLine - nowFirst);
  SendMessageW(editor, WM_SETREDRAW, TRUE, 0);
  RedrawWindow(state.window, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
}

void TranscriptWindow::layout(int width, int height) {
  if (!state.editor) return;
  const UINT dpi = state.dpi;
  const auto at = [&](HWND control, int left, int top, int right, int bottom) {
    MoveWindow(control, left, top, std::max(right - left, 0), std::max(bottom - top, 0), TRUE);
  };
  const auto s = [dpi](int value) { return scaled(value, dpi); };
  at(state.play, s(20), s(24), s(67), s(51));
  at(state.elapsed, s(76), s(24), s(146), s(51));
  at(state.slider, s(152), s(24), width - s(96), s(51));
  at(state.total, width - s(90), s(24), width - s(90) + s(70), s(51));
  at(state.speakers, s(20), s(55), s(116), s(82));
  const int jumpLeft = (width - s(166)) / 2;
  at(state.jump, jumpLeft, s(55), jumpLeft + s(166), s(82));
  at(state.status, s(20), s(85), width - s(20), s(104));
  at(state.searchLabel, s(20), s(106), s(71), s(133));
  at(state.search, s(76), s(106), width - s(238), s(133));
  at(state.copy, width - s(232), s(106), width - s(132), s(133));
  at(state.exporter, width - s(125), s(106), width - s(125) + s(102), s(133));
  at(state.editor, s(20), s(146), width - s(20), height - s(21));
}

void drawRoundButton(const DRAWITEMSTRUCT& item, const TranscriptColors& colors, UINT dpi, HFONT font) {
  const HDC dc = item.hDC;
  RECT box = item.rcItem;
  const Brush background(CreateSolidBrush(colors.window));
  FillRect(dc, &box, background.get());
  const bool pressed = item.itemState & ODS_SELECTED;
  const bool focused = (item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT);
  fillRounded(dc, box, static_cast<float>(scaled(9, dpi)), pressed ? colors.highlight : colors.face,
              focused ? colors.accent : colors.border, 1.0f);
  wchar_t caption[128]{};
  GetWindowTextW(item.hwndItem, caption, 128);
  const SelectedObject chosen(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, (item.itemState & ODS_DISABLED) ? colors.disabled : colors.text);
  InflateRect(&box, -scaled(4, dpi), 0);
  DrawTextW(dc, caption, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
}

void TranscriptWindow::drawButton(const DRAWITEMSTRUCT& item) {
  drawRoundButton(item, transcriptColors(host.palette ? host.palette() : 0), state.dpi,
                  state.buttonFont.get());
}

LRESULT TranscriptWindow::drawSlider(NMCUSTOMDRAW& draw) {
  if (draw.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
  if (draw.dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
  const TranscriptColors colors = transcriptColors(host.palette ? host.palette() : 0);
  const bool enabled = IsWindowEnabled(state.slider);
  if (draw.dwItemSpec == TBCD_CHANNEL) {
    RECT whole{};
    GetClientRect(state.slider, &whole);
    const Brush background(CreateSolidBrush(colors.window));
    FillRect(draw.hdc, &whole, background.get());
    RECT channel = draw.rc;
    const int middle = (channel.top + channel.bottom) / 2;
    channel.top = middle - scaled(3, state.dpi);
    channel.bottom = middle + scaled(3, state.dpi);
    fillRounded(draw.hdc, channel, static_cast<float>(scaled(4, state.dpi)), colors.face, colors.border,
                1.0f);
    return CDRF_SKIPDEFAULT;
  }
  if (draw.dwItemSpec == TBCD_THUMB) {
    RECT thumb = draw.rc;
    const int middleX = (thumb.left + thumb.right) / 2, middleY = (thumb.top + thumb.bottom) / 2;
    const int radius = scaled(9, state.dpi);
    thumb = {middleX - radius, middleY - radius, middleX + radius, middleY + radius};
    fillRounded(draw.hdc, thumb, static_cast<float>(radius), enabled ? colors.accent : colors.disabled, 0, 0);
    return CDRF_SKIPDEFAULT;
  }
  return CDRF_SKIPDEFAULT;
}

}  // namespace purrnote
