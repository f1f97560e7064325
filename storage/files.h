// Creating private files and folders, and the application's own folders.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "storage/file_identity.h"
#include "foundation/handles.h"
#include "storage/model.h"

namespace purrnote {

// What a user reads when a file is held by another program or is no plain file.
inline constexpr char fileUnavailable[] = "Файл занят или недоступен.";

// The errors that mean nothing is at a path: neither the file nor a folder on its way.
inline bool notFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

FileIdentity fileIdentity(const BY_HANDLE_FILE_INFORMATION& information);

// Whether two paths name one file, by the identity their open handles report: a drive-letter and a
// long-path spelling of one file agree whatever the current folder; false when either cannot be opened.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Creates a new owner-only file for writing; never opens or truncates an existing one.
File newPrivateFile(const std::filesystem::path& path, DWORD shareMode);

// Writes all the bytes at the file's position; fails with the Win32 error otherwise.
void writeAll(HANDLE file, std::string_view bytes);

// Writes a new private file in one write and flushes it to disk.
void writeText(const std::filesystem::path& path, std::string_view bytes);

// Creates a new owner-only folder; an existing folder is a failure.
void privateDirectory(const std::filesystem::path& path);

// Whether the folder listing shows the entry as a reparse point (GetFileAttributesW or
// FindFirstFileW). Under Wine a linked folder shows so there and not on a handle opened on it, so
// a link check needs both this and the handle's attributes.
bool listedAsLink(const std::filesystem::path& path);

// Opens a real directory, never a link, and holds it: while the handle lives the folder cannot be
// renamed or removed. For folders of paths the program built itself, which need no final path.
File realDirectory(const std::filesystem::path& path);

// The final, link-free path of a real directory; junctions and links are refused.
std::filesystem::path checkedDirectory(const std::filesystem::path& path);

// The private folder, created unless it exists (also when another process creates it meanwhile),
// checked as checkedDirectory does.
std::filesystem::path ensurePrivateDirectory(const std::filesystem::path& path);

std::filesystem::path applicationDataPath();
std::filesystem::path applicationData();
std::filesystem::path diagnosticsDirectory();
// Where the application keeps model's file unless the user chose another.
std::filesystem::path modelLocation(const ModelIdentity& model = speechModel);
std::wstring executablePath();

// The form shown to people and scripts: "\\?\UNC\server\share" becomes "\\server\share",
// "\\?\C:\x" becomes "C:\x".
std::wstring displayPath(const std::filesystem::path& path);

// The path as people see it in the panel's rows and windows: displayPath by the panel's name.
std::wstring normalPath(const std::filesystem::path& path);

// Not a reparse point, and a directory exactly when asked for one.
bool plain(const std::filesystem::path& path, bool directory);

// The inverse for files the program opens itself: "C:\x" becomes "\\?\C:\x" and "\\server\share"
// becomes "\\?\UNC\server\share", so that paths beyond 260 characters open too; relative paths
// and paths already in that form stay as they are.
std::filesystem::path longPathForm(const std::filesystem::path& path);

// Opens a recording so that nobody else can write, rename or delete it while held.
File lockRecording(const std::filesystem::path& path);

}  // namespace purrnote
