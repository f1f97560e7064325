// Filling and drawing the search results list.
#include "app/search/search_list.h"

#include <algorithm>
#include <string>

#include "search/result_text.h"

namespace purrnote {

namespace {

int textWidth(HDC dc, std::wstring_view text) {
  SIZE size{};
  GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// Draws text from x on, clipped at right; returns where it ended.
int run(HDC dc, std::wstring_view text, int x, int top, int bottom, int right, COLORREF colour,
        COLORREF fill) {
  if (text.empty() || x >= right) return x;
  const int width = textWidth(dc, text);
  RECT box{x, top, std::min(x + width, right), bottom};
  if (fill != CLR_INVALID) {
    const Brush brush(CreateSolidBrush(fill));
    FillRect(dc, &box, brush.get());
  }
  SetTextColor(dc, colour);
  // Cut at the right edge with an ellipsis rather than in the middle of a letter.
  DrawTextW(dc, text.data(), static_cast<int>(text.size()), &box,
            DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT | (x + width > right ? DT_END_ELLIPSIS : 0));
  return x + width;
}

std::wstring itemText(const SearchAnswer& answer, int index) {
  return resultText(answer.hits[static_cast<std::size_t>(index)],
                    answer.hits[static_cast<std::size_t>(index)].speaker)
      .line;
}

}  // namespace

void fillSearchList(HWND list, const SearchAnswer& answer) {
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  const LRESULT kept =
      selected >= 0 ? SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(selected), 0) : noteItem;
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const std::wstring note = searchNote(answer);
  if (!note.empty()) {
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(note.c_str()));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), noteItem);
  }
  for (int i = 0; i < static_cast<int>(answer.hits.size()); ++i) {
    const std::wstring text = itemText(answer, i);
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
    if (i == kept) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(list, nullptr, TRUE);
}

void measureSearchItem(MEASUREITEMSTRUCT& item, const SearchAnswer&, int dpi) {
  item.itemHeight = static_cast<UINT>(
      MulDiv(static_cast<LPARAM>(item.itemData) == noteItem ? searchNoteHeight : searchItemHeight, dpi, 96));
}

void drawSearchItem(const DRAWITEMSTRUCT& item, const SearchAnswer& answer, const Palette& palette,
                    Fonts& fonts, int dpi) {
  if (item.itemID == static_cast<UINT>(-1)) return;
  const HDC dc = item.hDC;
  const RECT box = item.rcItem;
  const bool selected = item.itemState & ODS_SELECTED;
  {
    const Brush background(CreateSolidBrush(selected ? palette.accentTint : palette.background));
    FillRect(dc, &box, background.get());
  }
  SetBkMode(dc, TRANSPARENT);
  const auto px = [&](int units) { return MulDiv(units, dpi, 96); };
  const int left = box.left + px(4), right = box.right - px(4);
  const LPARAM data = static_cast<LPARAM>(item.itemData);
  if (data == noteItem) {
    const SelectedObject font(dc, fonts.get(px(13), FW_NORMAL));
    run(dc, searchNote(answer), left, box.top, box.bottom, right, palette.secondaryText, CLR_INVALID);
    return;
  }
  if (data < 0 || static_cast<std::size_t>(data) >= answer.hits.size()) return;
  const SearchHit& hit = answer.hits[static_cast<std::size_t>(data)];
  const ResultText text = resultText(hit, hit.speaker);
  const int middle = box.top + px(16);
  {
    const SelectedObject font(dc, fonts.get(px(12), FW_NORMAL));
    run(dc, text.recording, left, box.top + px(1), middle, right, palette.secondaryText, CLR_INVALID);
  }
  const SelectedObject font(dc, fonts.get(px(13), FW_NORMAL));
  const std::wstring_view line = text.line;
  int x = run(dc, line.substr(0, text.textStart), left, middle, box.bottom - px(2), right, palette.accent,
              CLR_INVALID);
  // A match beyond the width is brought into view: the text then starts a little before it.
  std::size_t from = text.textStart;
  if (!text.marks.empty() && x + textWidth(dc, line.substr(from, text.marks.front().second - from)) > right) {
    from = std::max(text.textStart,
                    text.marks.front().first - std::min<std::size_t>(text.marks.front().first, 12));
    x = run(dc, L"…", x, middle, box.bottom - px(2), right, palette.text, CLR_INVALID);
  }
  for (const auto& [begin, end] : text.marks) {
    if (end <= from) continue;
    const std::size_t markBegin = std::max(begin, from);
    x = run(dc, line.substr(from, markBegin - from), x, middle, box.bottom - px(2), right, palette.text,
            CLR_INVALID);
    const SelectedObject bold(dc, fonts.get(px(13), FW_SEMIBOLD));
    x = run(dc, line.substr(markBegin, end - markBegin), x, middle, box.bottom - px(2), right, palette.text,
            selected ? palette.border : palette.accentTint);
    from = end;
  }
  run(dc, line.substr(from), x, middle, box.bottom - px(2), right, palette.text, CLR_INVALID);
  if (item.itemState & ODS_FOCUS) {
    RECT focus = box;
    DrawFocusRect(dc, &focus);
  }
}

}  // namespace purrnote
