// Publishing an exported file in a folder the user chose: complete under its name, or absent.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/publish.h"

namespace purrnote {

// A file name made of a recording's title: characters Windows refuses in names become spaces,
// runs of spaces one, no leading or trailing spaces or dots, at most 120 characters, a
// reserved device name gets a "_" before its first dot; nothing left gives "Транскрипт".
std::wstring exportFileName(std::wstring_view title);

// Writes the bytes under a hidden staging name in `folder`, flushes them and renames the file to
// name + extension, or to name + " (2)" + extension and so on when that is taken; an existing file
// is never replaced. Returns the published path. Any failure removes the staging file and fails
// with "Не удалось экспортировать транскрипт.". `rename` stands in for MoveFileExW in tests.
std::filesystem::path publishExportFile(const std::filesystem::path& folder, std::wstring_view name,
                                        std::wstring_view extension, std::string_view bytes,
                                        RenameCall rename = MoveFileExW);

}  // namespace purrnote
