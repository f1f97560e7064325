// The export choices as a list in the Common Item Dialog's own customisation area.
#include "app/transcript/export_picker.h"

#include <string>

#include "app/shell/shell.h"
#include "foundation/errors.h"

namespace purrnote {

namespace {

// Runs the folder picker with a format list added to it and returns both answers together. Two
// callbacks do the work around the picker's dialog: one fills the list, the other turns the
// selected item back into a format in the shared request, which the folder joins when the picker
// returns.
constexpr DWORD formatGroup = 1, formatList = 2;

}  // namespace

std::optional<ExportRequest> pickExport(HWND owner, ExportFormat preselected) {
  ExportRequest request{{}, preselected};
  PickerExtras extras;
  extras.title = L"Экспорт транскрипта";
  extras.okLabel = L"Экспортировать";
  extras.add = [&](IFileDialogCustomize& dialog) {
    require(dialog.StartVisualGroup(formatGroup, L"Формат:"), "Не удалось открыть диалог выбора.");
    require(dialog.AddComboBox(formatList), "Не удалось открыть диалог выбора.");
    // Each item's id is its format's enum value, which lets the read callback find the choice
    // again, so these values must stay distinct.
    for (const ExportChoice& choice : exportChoices)
      require(dialog.AddControlItem(formatList, static_cast<DWORD>(choice.format),
                                    std::wstring(choice.name).c_str()),
              "Не удалось открыть диалог выбора.");
    require(dialog.SetSelectedControlItem(formatList, static_cast<DWORD>(preselected)),
            "Не удалось открыть диалог выбора.");
    require(dialog.EndVisualGroup(), "Не удалось открыть диалог выбора.");
  };
  extras.read = [&](IFileDialogCustomize& dialog) {
    DWORD chosen = 0;
    require(dialog.GetSelectedControlItem(formatList, &chosen), "Не удалось открыть выбранный путь.");
    // An id that matches no choice leaves the preselected format in place.
    for (const ExportChoice& choice : exportChoices)
      if (static_cast<DWORD>(choice.format) == chosen) request.format = choice.format;
  };
  request.folder = picker(owner, true, {}, extras);
  if (request.folder.empty()) return std::nullopt;
  return request;
}

}  // namespace purrnote
