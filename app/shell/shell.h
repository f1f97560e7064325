// Shell routines that every room of the panel may use: the file and folder picker, the clipboard,
// opening a path in the shell, reading a window's text and registering the program's window classes.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace purrnote {

struct FileType {
  std::wstring name;     // "Аудиофайлы"
  std::wstring pattern;  // "*.wav;*.mp3"
};

// What one picker adds to the dialog: its title and button text (empty: the system's), and
// controls of its own, added before the dialog shows and read once the user has confirmed.
struct PickerExtras {
  std::wstring title;
  std::wstring okLabel;
  std::function<void(IFileDialogCustomize& dialog)> add;
  std::function<void(IFileDialogCustomize& dialog)> read;
};

// A modal Common Item Dialog; the chosen file-system path, or empty when the user cancels.
std::filesystem::path picker(HWND owner, bool folders, const std::vector<FileType>& types = {},
                             const PickerExtras& extras = {});

// Puts the text on the clipboard as CF_UNICODETEXT; an empty text or a busy clipboard does nothing.
void clipboard(HWND owner, const std::wstring& text);

// ShellExecuteW("open") of the path without its long-path prefix; true when the shell accepted it.
bool openInShell(const std::filesystem::path& path);

std::wstring readWindow(HWND window);

// Registers one of the program's window classes: the application icon (resource 2), the arrow
// cursor and the window colour behind it; false when the system refuses.
bool registerProgramWindowClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* name);

}  // namespace purrnote
