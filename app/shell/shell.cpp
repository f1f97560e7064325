// Shell routines of every room: pickers, the clipboard, opening paths, window texts and classes.
#include "app/shell/shell.h"

#include <shellapi.h>
#include <shobjidl.h>

#include <cstring>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"

namespace purrnote {

// Cancelling gives an empty path, while a failing COM step goes to require with one of two
// messages. The dialog is configured completely before Show, and the path is read only after it.
std::filesystem::path picker(HWND owner, bool folders, const std::vector<FileType>& types,
                             const PickerExtras& extras) {
  Com<IFileOpenDialog> dialog;
  require(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.put())),
          "Не удалось открыть диалог выбора.");
  FILEOPENDIALOGOPTIONS options = 0;
  require(dialog->GetOptions(&options), "Не удалось открыть диалог выбора.");
  // Added to the options the dialog already has, so its defaults stay. Forcing file-system items
  // means the result has a path for SIGDN_FILESYSPATH to return.
  options |= folders ? FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST
                     : FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST;
  require(dialog->SetOptions(options), "Не удалось открыть диалог выбора.");
  if (!folders && !types.empty()) {
    std::vector<COMDLG_FILTERSPEC> specs;
    // The specs only point into the strings of types, so that vector must stay unchanged until
    // SetFileTypes has run.
    for (const FileType& type : types) specs.push_back({type.name.c_str(), type.pattern.c_str()});
    require(dialog->SetFileTypes(static_cast<UINT>(specs.size()), specs.data()),
            "Не удалось открыть диалог выбора.");
  }
  if (!extras.title.empty())
    require(dialog->SetTitle(extras.title.c_str()), "Не удалось открыть диалог выбора.");
  if (!extras.okLabel.empty())
    require(dialog->SetOkButtonLabel(extras.okLabel.c_str()), "Не удалось открыть диалог выбора.");
  Com<IFileDialogCustomize> customize;
  // A read callback alone also needs the interface, since it is dereferenced after Show.
  if (extras.add || extras.read) {
    require(dialog->QueryInterface(IID_PPV_ARGS(customize.put())), "Не удалось открыть диалог выбора.");
    if (extras.add) extras.add(*customize.get());
  }
  const HRESULT shown = dialog->Show(owner);
  // Cancelling is a failed HRESULT too, so it has to be told apart before require sees it.
  if (shown == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return {};
  require(shown, "Не удалось открыть диалог выбора.");
  if (extras.read) extras.read(*customize.get());
  Com<IShellItem> item;
  require(dialog->GetResult(item.put()), "Не удалось открыть выбранный путь.");
  // The shell allocates this string for the caller to free; the returned path holds its own copy.
  CoTaskMem<wchar_t> path;
  require(item->GetDisplayName(SIGDN_FILESYSPATH, path.put()), "Не удалось открыть выбранный путь.");
  return std::filesystem::path(path.get());
}

void clipboard(HWND owner, const std::wstring& text) {
  if (text.empty() || !OpenClipboard(owner)) return;
  // Emptying also makes the owner window the clipboard's owner, which SetClipboardData relies on.
  EmptyClipboard();
  // CF_UNICODETEXT ends at a zero, so it is copied as well: three characters take 8 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    if (void* target = GlobalLock(memory)) {
      std::memcpy(target, text.c_str(), bytes);
      GlobalUnlock(memory);
      // The clipboard owns the memory only when it was accepted.
      if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    } else {
      GlobalFree(memory);
    }
  }
  CloseClipboard();
}

bool openInShell(const std::filesystem::path& path) {
  const std::wstring shown = displayPath(path);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", shown.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW returns a number dressed as a handle, and only values above 32 mean success.
  return result > 32;
}

std::wstring readWindow(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  // GetWindowTextW also writes a closing zero. A length of 5 needs 6 places, and the resize to the
  // count really copied drops the zero again.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

bool registerProgramWindowClass(HINSTANCE instance, WNDPROC procedure, const wchar_t* name) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(2));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A class background given as a system colour must be its index plus one.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

}  // namespace purrnote
