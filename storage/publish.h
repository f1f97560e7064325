// Publishing a finished file or folder under its final name by one rename, riding out the short
// holds that virus scanners, the search indexer and backup agents put on new files.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace purrnote {

enum class Replacing { no, yes };

// Renames `from` to `to` with write-through, replacing an existing `to` only with Replacing::yes.
// Sharing, lock and access errors are retried for about a second and a half with growing pauses;
// returns ERROR_SUCCESS or the Win32 error of the last attempt.
DWORD publishByRename(const std::filesystem::path& from, const std::filesystem::path& to,
                      Replacing replacing);

// MoveFileExW's shape, for a caller whose tests replace the rename to make it fail.
using RenameCall = BOOL(WINAPI*)(LPCWSTR from, LPCWSTR to, DWORD flags);

// The same, renaming through `rename` instead of MoveFileExW.
DWORD publishByRename(const std::filesystem::path& from, const std::filesystem::path& to, Replacing replacing,
                      RenameCall rename);

// Writes the bytes into the new private file `staging` (a hidden name beside `to`), flushes it
// and publishes it at `to` by publishByRename. Returns ERROR_SUCCESS or the Win32 error of the
// step that failed, after removing the staging file; throws nothing of its own.
DWORD publishFile(const std::filesystem::path& staging, const std::filesystem::path& to,
                  std::string_view bytes, Replacing replacing);

// Fills a hidden staging folder beside `directory` and publishes it as `directory` by one rename,
// so that readers see the folder complete or not at all. Any failure (of `fill` or of the rename)
// removes the staging folder with everything in it and is rethrown; when the rename fails (an
// existing `directory` among other causes) the failure is `refused` with the Win32 error.
void publishNewFolder(const std::filesystem::path& directory,
                      const std::function<void(const std::filesystem::path& staging)>& fill,
                      const char* refused);

}  // namespace purrnote
