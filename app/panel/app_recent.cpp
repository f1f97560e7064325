// The App's side of the recent list and the transcript window: refresh, sort, the row menu, rename.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windowsx.h>

#include <algorithm>
#include <vector>

#include "app/messages.h"
#include "app/panel/app.h"
#include "app/recent/title_dialog.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/settings.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

// The row menu's items, by their menu identifiers (0 is a dismissed menu).
enum class RowMenuChoice : int { rename = 1, showInExplorer = 2, move = 3 };

// AppendMenuW takes a UINT_PTR, and a scoped enum does not convert to one by itself.
UINT_PTR menuId(RowMenuChoice choice) {
  return static_cast<UINT_PTR>(choice);
}

}  // namespace

// The scan is only started here. It is given the panel's handle and historyScannedMessage, and the
// rows change later, when finishHistoryRefresh takes the result.
void App::refreshHistory() {
  // Without a panel nobody sees the list, and the result would have nowhere to go.
  if (!window_.handle()) return;
  recent_.refresh(settings_.destinations, window_.handle(), historyScannedMessage);
  // Whatever changed the list (a move, a rename, the panel shown again) the index follows too.
  search_.refresh(settings_.destinations);
}

void App::finishHistoryRefresh() {
  if (recent_.takeScan()) layout();
}

// The new order reaches the list through a fresh scan, not by sorting the rows in place.
void App::sortHistory(HistorySort clicked) {
  recent_.chooseSort(clicked);
  refreshHistory();
}

// Callers without a saved transcript pass an empty directory and empty content.
void App::displayTranscript(const std::wstring& path, bool ownFolder,
                            const std::filesystem::path& packageDirectory, const TranscriptContent& content) {
  transcript_.display(path, ownFolder, packageDirectory, content, GetModuleHandleW(nullptr));
}

// False leaves the event to the caller. True means it was dealt with here, even if the menu was
// dismissed.
bool App::historyContextMenu(HWND, LPARAM lParam) {
  if (window_.state().settingsView || recorder_.state().choiceOpen) return false;
  const int dpi = window_.state().dpi;
  int index = -1;
  POINT at{};
  // An lParam of -1 means the menu was asked for from the keyboard, so there is no mouse position
  // and the focused control names the row.
  if (lParam == -1) {
    const HWND focus = GetFocus();
    const int id = focus ? GetDlgCtrlID(focus) : 0;
    // The focus may be on a row or on its pause or cancel button. The largest answer wins, so a
    // pause button that yields 3 gives row 3 when the other two tries yield -1.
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
    // The layout constants are in units of 96 dpi. The edges are scaled up for the comparison and
    // the y position is scaled back down: at 144 dpi, y 300 becomes 200.
    if (client.x < MulDiv(historyLeft, dpi, 96) || client.x >= MulDiv(historyRight, dpi, 96) ||
        client.y < MulDiv(historyTop, dpi, 96))
      return false;
    index = historyRowAt(MulDiv(client.y, 96, dpi));
  }
  const std::vector<Row>& rows = recent_.rows();
  if (index < 0 || static_cast<std::size_t>(index) >= rows.size()) return false;
  // A copy, since the menu runs its own message loop and the list may be replaced before a choice
  // comes back.
  const Row row = rows[static_cast<std::size_t>(index)];
  // The two folders have indices 0 and 1, so 1 minus the row's index gives the other one.
  const int other = 1 - static_cast<int>(row.folderIndex);
  const std::filesystem::path& otherFolder = settings_.destinations[static_cast<std::size_t>(other)];
  HMENU popup = CreatePopupMenu();
  if (!popup) return false;
  const UINT whileMoving = row.path == recent_.movingRecording() ? MF_GRAYED : 0;
  AppendMenuW(popup, MF_STRING | whileMoving, menuId(RowMenuChoice::rename), L"Переименовать…");
  AppendMenuW(popup, MF_STRING | whileMoving, menuId(RowMenuChoice::showInExplorer),
              L"Показать в Проводнике");
  // The move item appears only when the other folder is set and differs from this one.
  // canMoveHistory then decides whether it is greyed.
  if (!otherFolder.empty() && otherFolder != settings_.destinations[row.folderIndex]) {
    AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    const std::wstring text = std::wstring(L"Перенести в папку «") + destinationNames[other] + L"»";
    AppendMenuW(popup, MF_STRING | (canMoveHistory(row) ? 0 : MF_GRAYED), menuId(RowMenuChoice::move),
                text.c_str());
  }
  // TPM_RETURNCMD makes the call return the chosen identifier instead of sending a command. A
  // dismissed menu gives 0, which matches none of the choices below.
  const auto chosen = static_cast<RowMenuChoice>(TrackPopupMenu(
      popup, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, window_.handle(), nullptr));
  DestroyMenu(popup);
  // The menu's own loop may have let a move of this row start meanwhile.
  if (row.path == recent_.movingRecording()) return true;
  // beginHistoryMove asks canMoveHistory again, because the answer may have changed while the menu
  // was open.
  if (chosen == RowMenuChoice::move) beginHistoryMove(row);
  if (chosen == RowMenuChoice::showInExplorer) {
    CoTaskMem<ITEMIDLIST> item;
    require(SHParseDisplayName(row.path.c_str(), nullptr, item.put(), 0, nullptr),
            "Не удалось найти запись в Проводнике.");
    // With a count of 0 the shell opens the parent folder and selects the item itself.
    require(SHOpenFolderAndSelectItems(item.get(), 0, nullptr, 0),
            "Не удалось показать запись в Проводнике.");
  }
  if (chosen == RowMenuChoice::rename) renameHistoryRow(row);
  return true;
}

void App::renameHistoryRow(const Row& row) {
  std::optional<std::wstring> entered;
  {
    // Nobody may rename or replace the recording while its title is being edited.
    const File lock = lockRecording(longPathForm(row.path));
    entered = editRecordingTitle(window_.handle(), row.title, row.date);
    // Saved inside the block, while the lock is still held. The refresh below runs after the lock
    // has gone.
    if (entered) saveRecordingTitle(longPathForm(row.path), *entered);
  }
  // An empty optional means the dialog gave no title, so there is nothing to reload.
  if (!entered) return;
  refreshHistory();
  layout();
}

// Both folders missing gives one note with the two names joined by a comma; with none missing
// nothing is drawn.
void App::renderHistoryNotes(const Canvas& canvas) {
  std::wstring missing;
  for (std::size_t d = 0; d < 2; ++d)
    if (recent_.unavailableFolders()[d])
      missing += std::wstring(missing.empty() ? L"" : L", ") + destinationNames[d];
  if (!missing.empty())
    canvas.text(359, 369, 257, 20, L"Недоступна папка: " + missing, 11, FW_NORMAL, palette().secondaryText,
                Align::right);
}

}  // namespace purrnote
