// The panel's plain drawing: background, texts of the state and the owner-drawn buttons in
// system colours.
#include "app/app.h"

namespace purrnote {

namespace {

void drawText(HDC dc, const std::wstring& text, const PanelRect& at, int dpi, UINT format) {
  const PanelRect rect = scaledRect(at, dpi);
  RECT area{rect.left, rect.top, rect.right, rect.bottom};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format | DT_NOPREFIX);
}

}  // namespace

void App::render(HDC dc, const RECT& client) {
  FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const int dpi = panelState.dpi;
  const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
  if (!panelState.settingsView) {
    if (recordingState.choiceOpen) {
      const std::wstring label = destinationNames[settings.lastDestination];
      drawText(dc, countdownText(recordingState, label, GetTickCount64()), {156, 230, 480, 256}, dpi,
               line | DT_CENTER);
    } else {
      drawText(dc, L"Микрофон", {70, 152, 180, 175}, dpi, line);
      drawText(dc, panelState.microphoneLabel, {70, 175, 560, 195}, dpi, line);
      drawText(dc, panelState.purringFailed ? L"Не удалось включить мурчание" : L"Звук ПК",
               {70, 223, 560, 247}, dpi, line);
    }
  } else {
    drawText(dc, settings.destinations[0].wstring(), {20, 222, 312, 246}, dpi, line | DT_PATH_ELLIPSIS);
    drawText(dc, settings.destinations[1].wstring(), {20, 264, 312, 288}, dpi, line | DT_PATH_ELLIPSIS);
  }
  const int bottom = panelClientHeight(view());
  drawText(dc, panelState.status, {20, bottom - 38, 580, bottom - 14}, dpi, line);
  SelectObject(dc, oldFont);
}

void App::ownerDraw(const DRAWITEMSTRUCT& item) {
  const HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool pressed = item.itemState & ODS_SELECTED;
  FillRect(dc, &rect, GetSysColorBrush(pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
  FrameRect(dc, &rect, GetSysColorBrush(COLOR_BTNSHADOW));
  wchar_t text[256]{};
  GetWindowTextW(item.hwndItem, text, 256);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  const HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  DrawTextW(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  if (item.itemState & ODS_FOCUS) {
    InflateRect(&rect, -2, -2);
    DrawFocusRect(dc, &rect);
  }
}

}  // namespace purrnote
