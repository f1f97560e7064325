// The App's side of the search over every transcript: the search box and its results in place of
// the recent rows, the workers' answers, and a hit opened in the transcript window at its line.
#include <windows.h>
#include <commctrl.h>

#include <exception>

#include "app/panel/app.h"
#include "app/search/search_list.h"
#include "foundation/errors.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

std::wstring windowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

// The first item that is a hit (the note line above them is not), or -1.
LRESULT firstHit(HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0) != noteItem) return i;
  return -1;
}

}  // namespace

HWND App::createSearchControl(const PlacedControl& placed) {
  const auto menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(placed.id));
  const HINSTANCE instance = window_.state().instance;
  if (placed.kind == ControlKind::edit) {
    const HWND box = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL,
                                     0, 0, 0, 0, window_.handle(), menuId, instance, nullptr);
    if (!box) fail("Не удалось открыть поле поиска.");
    SendMessageW(box, EM_LIMITTEXT, 512, 0);
    SendMessageW(box, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Поиск по всем записям"));
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(searchBoxFont()), FALSE);
    return box;
  }
  const HWND list = CreateWindowExW(0, L"LISTBOX", L"",
                                    WS_CHILD | WS_TABSTOP | WS_VSCROLL | LBS_OWNERDRAWVARIABLE |
                                        LBS_HASSTRINGS | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                                    0, 0, 0, 0, window_.handle(), menuId, instance, nullptr);
  if (!list || !SetWindowSubclass(list, &App::searchListMessage, 1, reinterpret_cast<DWORD_PTR>(this))) {
    if (list) DestroyWindow(list);
    fail("Не удалось открыть результаты поиска.");
  }
  return list;
}

HFONT App::searchBoxFont() {
  return window_.fonts().get(MulDiv(13, window_.state().dpi, 96), FW_NORMAL);
}

HWND App::searchControl(int id) const {
  const auto found = window_.state().controls.find(id);
  return found == window_.state().controls.end() ? nullptr : found->second;
}

void App::askSearch() {
  const HWND box = searchControl(control::searchBox);
  if (!box) return;
  const bool wasSearching = !search_.asked().empty();
  // The hits of the text before stay until the answer to this one comes.
  search_.ask(windowText(box));
  if (search_.asked().empty() != !wasSearching) layout();
}

void App::onSearchAnswered() {
  search_.takeAnswer();
  const HWND list = searchControl(control::searchResults);
  // An answer to an older text waits for the one to the newest.
  if (!list || search_.asked().empty() || search_.shown().query != search_.asked()) return;
  fillSearchList(list, search_.shown());
}

void App::measureSearchResult(MEASUREITEMSTRUCT& item) const {
  if (item.CtlType == ODT_LISTBOX) measureSearchItem(item, search_.shown(), window_.state().dpi);
}

void App::drawSearchResult(const DRAWITEMSTRUCT& item) {
  drawSearchItem(item, search_.shown(), palette(), window_.fonts(), window_.state().dpi);
}

void App::openSearchResult(LRESULT item) {
  const HWND list = searchControl(control::searchResults);
  if (!list || item < 0) return;
  const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0);
  const std::vector<SearchHit>& hits = search_.shown().hits;
  if (data == noteItem || data < 0 || static_cast<std::size_t>(data) >= hits.size()) return;
  const SearchHit hit = hits[static_cast<std::size_t>(data)];
  TranscriptContent content;
  const std::wstring directory = savedTranscript(hit.wav, hit.ownFolder, &content);
  if (directory.empty() || hit.segment >= content.segments.size()) {
    // Changed since it was indexed: the index reads it again and the search answers anew.
    search_.refresh(settings_.destinations);
    fail("Транскрипт этой записи изменился. Повторите поиск.");
  }
  displayTranscript(hit.wav, hit.ownFolder, directory, content);
  transcript_.showSegment(hit.segment);
}

bool App::searchKey(HWND window, WPARAM key) {
  const HWND box = searchControl(control::searchBox);
  const HWND list = searchControl(control::searchResults);
  if (!box || !list) return false;
  if (window == box) {
    if (key == VK_ESCAPE && !search_.asked().empty()) {
      SetWindowTextW(box, L"");
      return true;
    }
    if (key != VK_RETURN && key != VK_DOWN) return false;
    const LRESULT first = firstHit(list);
    if (first < 0) return key == VK_RETURN;
    if (key == VK_RETURN) {
      openSearchResult(first);
    } else {
      SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(first), 0);
      SetFocus(list);
    }
    return true;
  }
  if (window == list && key == VK_RETURN) {
    openSearchResult(SendMessageW(list, LB_GETCURSEL, 0, 0));
    return true;
  }
  return false;
}

// A click on a hit opens it, as Enter does; the press only selects.
LRESULT CALLBACK App::searchListMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                        DWORD_PTR data) {
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  if (message == WM_LBUTTONUP) {
    auto* app = reinterpret_cast<App*>(data);
    const LRESULT hit = SendMessageW(window, LB_ITEMFROMPOINT, 0, lParam);
    try {
      if (HIWORD(hit) == 0) app->openSearchResult(LOWORD(hit));
    } catch (const std::exception& error) {
      app->setStatus(utf16(error.what()));
    }
  }
  return result;
}

}  // namespace purrnote
