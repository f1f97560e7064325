// The rename dialog of a recent recording: its template built in memory and its procedure.
#include "app/recent/title_dialog.h"

#include <commctrl.h>

#include <cstring>
#include <utility>
#include <vector>

#include "foundation/errors.h"

namespace purrnote {

namespace {

// Asks for a recording's title in a small modal window and returns what was typed, or nothing if
// cancelled. editRecordingTitle lays the template out as bytes, then passes a TitleDialog on its
// own stack as the creation parameter. The procedure keeps that pointer in DWLP_USER, fills the
// edit box from it at the start and writes the text back on OK. The dialog is modal, so the bytes,
// the struct and both borrowed strings stay alive throughout.
constexpr int titleEditId = 100;

// An in-memory dialog template: header, then items, each DWORD aligned.
class DialogTemplate {
 public:
  // The fixed part is followed by menu, class, caption and font in exactly this order; sizes are
  // in dialog units, which scale with the font.
  void header(DWORD style, short width, short height, const wchar_t* caption, short items) {
    DLGTEMPLATE dialog{};
    dialog.style = style;
    dialog.cdit = items;
    dialog.cx = width;
    dialog.cy = height;
    raw(&dialog, sizeof(dialog));
    word(0);  // no menu
    word(0);  // the standard dialog class
    text(caption);
    word(9);  // point size of the font that DS_SETFONT names
    text(L"Segoe UI");
  }
  void item(DWORD style, DWORD exStyle, short x, short y, short cx, short cy, WORD id, WORD atom,
            const wchar_t* caption) {
    align();
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.dwExtendedStyle = exStyle;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = id;
    raw(&item, sizeof(item));
    word(0xFFFF);
    word(atom);
    text(caption);
    word(0);  // no creation data
  }
  // The pointer leads into bytes_, so it holds only until the next append or the end of this
  // object.
  const DLGTEMPLATE* get() {
    align();
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  void raw(const void* data, std::size_t size) {
    const auto* from = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
  }
  void word(WORD value) { raw(&value, sizeof(value)); }
  // Copies the terminator too: "Segoe UI" takes (8 + 1) * 2 = 18 bytes.
  void text(const wchar_t* value) { raw(value, (wcslen(value) + 1) * sizeof(wchar_t)); }
  void align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }
  std::vector<unsigned char> bytes_;
};

struct TitleDialog {
  const std::wstring* title;
  const std::wstring* cue;
  std::wstring entered;
};

INT_PTR CALLBACK titleDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      const auto* data = reinterpret_cast<const TitleDialog*>(lParam);
      const HWND edit = GetDlgItem(dialog, titleEditId);
      // Limits typing only; a longer existing title still arrives whole through SetWindowTextW.
      SendMessageW(edit, EM_SETLIMITTEXT, 4096, 0);
      SetWindowTextW(edit, data->title->c_str());
      SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(data->cue->c_str()));
      // Selects everything, so typing replaces the old title.
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* data = reinterpret_cast<TitleDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const HWND edit = GetDlgItem(dialog, titleEditId);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        data->entered = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Esc arrives here as IDCANCEL as well, sent by the dialog manager.
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

}  // namespace

std::optional<std::wstring> editRecordingTitle(HWND owner, const std::wstring& title,
                                               const std::wstring& cue) {
  DialogTemplate layout;
  // The 3 must match the three items below; the buttons end at 168 + 54 = 222, flush with the edit
  // box at 8 + 214.
  layout.header(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 230, 60,
                L"Переименовать запись", 3);
  layout.item(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 8, 8, 214, 14, titleEditId, 0x0081,
              L"");
  layout.item(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 107, 33, 54, 16, IDOK, 0x0080, L"Сохранить");
  layout.item(WS_TABSTOP | BS_PUSHBUTTON, 0, 168, 33, 54, 16, IDCANCEL, 0x0080, L"Отмена");
  TitleDialog data{&title, &cue, {}};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner,
                                                 &titleDialogProcedure, reinterpret_cast<LPARAM>(&data));
  if (result == -1 || result == 0) fail("Не удалось открыть окно названия записи.");
  if (result != IDOK) return std::nullopt;
  // An emptied box returns an empty string, which is distinct from the nothing of a cancel.
  return data.entered;
}

}  // namespace purrnote
