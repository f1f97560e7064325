// The panel's side of the recent list and the transcript window: refresh, sort, rename dialog.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/messages.h"
#include "app/panel/app.h"
#include "app/panel/shell.h"
#include "app/transcript/transcript_look.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/settings.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

// Connects the panel to the recent recordings: it asks for scans, takes in their results, offers
// the row menu and draws the note about unreadable folders. A refresh has two halves:
// refreshHistory starts the scan, and finishHistoryRefresh takes the result and lays the panel out
// again if there was one. Sorting and renaming both end in a new refresh rather than editing the
// rows in place. Renaming runs from the row menu through a recording lock to a modal dialog whose
// template is built in memory.
constexpr int titleEditId = 100;

// An in-memory dialog template: header, then items, each DWORD aligned.
class DialogTemplate {
 public:
  // Must come first and once; items has to equal the number of item() calls that follow. The font
  // size and face are written unconditionally, so style has to include DS_SETFONT, or the dialog
  // manager would not expect them.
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
    // The edit box's entry takes 18 + 8 = 26 bytes, so the next entry needs two padding bytes to
    // start on a DWORD boundary.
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
    // 0xFFFF marks the next word as a predefined class atom instead of the first letter of a class
    // name.
    word(0xFFFF);
    word(atom);
    text(caption);
    word(0);  // no creation data
  }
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
      SendMessageW(edit, EM_SETLIMITTEXT, 4096, 0);
      SetWindowTextW(edit, data->title->c_str());
      SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(data->cue->c_str()));
      SendMessageW(edit, EM_SETSEL, 0, -1);
      SetFocus(edit);
      // FALSE keeps the focus set above; TRUE would let the dialog manager choose the focus
      // itself.
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* data = reinterpret_cast<TitleDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
        const HWND edit = GetDlgItem(dialog, titleEditId);
        // One extra place for the terminator, then cut to the count actually copied: "abc" gets
        // four characters and shrinks to three.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(
            static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        data->entered = std::move(text);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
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
  layout.header(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT, 230, 60,
                L"Переименовать запись", 3);
  layout.item(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 8, 8, 214, 14, titleEditId, 0x0081,
              L"");
  layout.item(WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 107, 33, 54, 16, IDOK, 0x0080, L"Сохранить");
  layout.item(WS_TABSTOP | BS_PUSHBUTTON, 0, 168, 33, 54, 16, IDCANCEL, 0x0080, L"Отмена");
  TitleDialog data{&title, &cue, {}};
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner,
                                                 &titleDialogProcedure, reinterpret_cast<LPARAM>(&data));
  // -1 means the dialog could not be created and 0 an invalid owner; IDOK is 1 and IDCANCEL 2, so
  // neither is mistaken for an answer.
  if (result == -1 || result == 0) fail("Не удалось открыть окно названия записи.");
  if (result != IDOK) return std::nullopt;
  return data.entered;
}

void App::refreshHistory() {
  // Without a panel nobody sees the list, and the result would have nowhere to go.
  if (!window_.handle()) return;
  recent_.refresh(settings_.destinations, window_.handle(), historyScannedMessage);
}

void App::finishHistoryRefresh() {
  if (recent_.takeScan()) layout();
}

// The choice is stored even without a window, since only refreshHistory checks for one.
void App::sortHistory(HistorySort clicked) {
  recent_.chooseSort(clicked);
  refreshHistory();
}

void App::displayTranscript(const std::wstring& path, bool ownFolder,
                            const std::filesystem::path& packageDirectory, const TranscriptContent& content) {
  transcript_.display(path, ownFolder, packageDirectory, content, GetModuleHandleW(nullptr));
}

bool App::historyContextMenu(HWND, LPARAM lParam) {
  if (window_.state().settingsView || recorder_.state().choiceOpen) return false;
  const int dpi = window_.state().dpi;
  int index = -1;
  POINT at{};
  // -1 means the menu was asked for from the keyboard: there is no pointer position, so the
  // focused control decides the row and the place.
  if (lParam == -1) {
    const HWND focus = GetFocus();
    const int id = focus ? GetDlgCtrlID(focus) : 0;
    for (const int first :
         {control::firstHistoryRow, control::firstHistoryPause, control::firstHistoryCancel})
      index = std::max(index, control::historyRowOf(id, first));
    if (index < 0) return false;
    RECT box{};
    GetWindowRect(focus, &box);
    at = {box.left, box.top};
  } else {
    at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    POINT client = at;
    ScreenToClient(window_.handle(), &client);
    // Bounds are in 96-dpi units: at 144 dpi the row area spans client x from 30 up to, not
    // including, 924.
    if (client.x < MulDiv(20, dpi, 96) || client.x >= MulDiv(616, dpi, 96) ||
        client.y < MulDiv(historyTop, dpi, 96))
      return false;
    index = historyRowAt(MulDiv(client.y, 96, dpi));
  }
  const std::vector<Row>& rows = recent_.rows();
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return false;
  // A copy, because the menu below runs its own message loop, during which the rows may be
  // replaced.
  const Row row = rows[static_cast<std::size_t>(index)];
  // With two destinations the other one is 1 - 0 = 1 or 1 - 1 = 0.
  const int other = 1 - static_cast<int>(row.folderIndex);
  const std::filesystem::path& otherFolder = settings_.destinations[static_cast<std::size_t>(other)];
  HMENU popup = CreatePopupMenu();
  if (!popup) return false;
  const UINT whileMoving = row.path == recent_.movingRecording() ? MF_GRAYED : 0;
  AppendMenuW(popup, MF_STRING | whileMoving, 1, L"Переименовать…");
  AppendMenuW(popup, MF_STRING | whileMoving, 2, L"Показать в Проводнике");
  if (!otherFolder.empty() && otherFolder != settings_.destinations[row.folderIndex]) {
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    const std::wstring text = std::wstring(L"Перенести в папку «") + destinationNames[other] + L"»";
    AppendMenuW(popup, MF_STRING | (canMoveHistory(row) ? 0 : MF_GRAYED), 3, text.c_str());
  }
  // TPM_RETURNCMD hands back the chosen id; 0 for a dismissed menu matches no branch below, yet
  // the request counts as handled.
  const int chosen = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0,
                                    window_.handle(), nullptr);
  DestroyMenu(popup);
  // The menu's own loop may have let a move of this row start meanwhile.
  if (row.path == recent_.movingRecording()) return true;
  if (chosen == 3) beginHistoryMove(row);
  if (chosen == 2) {
    CoTaskMem<ITEMIDLIST> item;
    require(SHParseDisplayName(row.path.c_str(), nullptr, item.put(), 0, nullptr),
            "Не удалось найти запись в Проводнике.");
    // With a count of zero the item list names the recording itself, and Explorer selects it in
    // its parent folder.
    require(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0),
            "Не удалось показать запись в Проводнике.");
  }
  if (chosen == 1) renameHistoryRow(row);
  return true;
}

void App::renameHistoryRow(const Row& row) {
  std::optional<std::wstring> entered;
  {
    // Nobody may rename or replace the recording while its title is being edited.
    const File lock = lockRecording(longPathForm(row.path));
    // The date serves as the cue because it is what an untitled row shows.
    entered = editRecordingTitle(window_.handle(), row.title, row.date);
    if (entered) saveRecordingTitle(longPathForm(row.path), *entered);
  }
  if (!entered) return;
  // Reached after the block has released the lock; a scan reads the saved title back from disk.
  refreshHistory();
  layout();
}

void App::renderHistoryNotes(const Canvas& canvas) {
  // Two unavailable folders are joined by a comma; with none, nothing is drawn.
  std::wstring missing;
  for (std::size_t d = 0; d < 2; ++d)
    if (recent_.unavailableFolders()[d]) missing += std::wstring(missing.empty() ? L"" : L", ") + destinationNames[d];
  if (!missing.empty())
    canvas.text(359, 369, 257, 20, L"Недоступна папка: " + missing, 11, FW_NORMAL, palette().secondaryText,
                Align::right);
}

}  // namespace purrnote
