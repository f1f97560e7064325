// The export dialog: the folder picker with the ways to hand the transcript on as a choice in it.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "export/export_formats.h"

namespace purrnote {

struct ExportRequest {
  std::filesystem::path folder;
  ExportFormat format = ExportFormat::package;
};

// A modal folder picker titled "Экспорт транскрипта" with a "Формат" list holding the export
// choices, `preselected` chosen; nothing when the user cancels.
std::optional<ExportRequest> pickExport(HWND owner, ExportFormat preselected);

}  // namespace purrnote
