// Driving a running panel from another process in the same Wine prefix: starting it, reading its
// controls, posting commands and keys, and the settings it starts with.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/panel/panel_layout.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/settings.h"
#include "tests/support/child_process.h"

namespace purrnote::testing {

// The test configuration beside the tests (PC sound from the sound server's monitor).
inline std::filesystem::path monitorExecutable() {
  return std::filesystem::path(executablePath()).parent_path() / L"purrnote_monitor.exe";
}

// The desktop run with the weightless test model's identity and the stand-in speech engine.
inline std::filesystem::path testConfigurationExecutable() {
  return std::filesystem::path(executablePath()).parent_path() / L"PurrnoteTestConfiguration.exe";
}

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return condition();
}

inline HWND waitForPanel(HANDLE process) {
  HWND panel = nullptr;
  eventually(
      [&] {
        // Shown only once it is sized and laid out.
        panel = FindWindowW(L"PurrnotePanel", nullptr);
        return (panel && IsWindowVisible(panel)) || WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
      },
      std::chrono::milliseconds(30000));
  return panel;
}

// For a failure message: whether the program still runs, or how it ended.
inline std::string programState(HANDLE process) {
  if (!process) return "the program could not be started";
  DWORD code = STILL_ACTIVE;
  if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &code))
    return "the program is still running";
  char text[48];
  std::snprintf(text, sizeof text, "the program ended with exit code 0x%lx", code);
  return text;
}

inline DWORD waitForExit(HANDLE process, DWORD milliseconds = 30000) {
  if (WaitForSingleObject(process, milliseconds) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

// What a driver sees of one control.
struct SeenControl {
  int id = 0;
  std::wstring text;
  PanelRect rect;  // in the panel's client coordinates
};

// The whole text of a window of any process, however long.
inline std::wstring windowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"";
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                      SMTO_ABORTIFHUNG, 5000, &copied);
  text.resize(std::min<std::size_t>(copied, length));
  return text;
}

// The panel's visible child controls (by their own style: the panel may be hidden).
inline std::vector<SeenControl> shownControls(HWND panel) {
  std::vector<SeenControl> seen;
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&rect), 2);
    seen.push_back({GetDlgCtrlID(child), windowText(child), {rect.left, rect.top, rect.right, rect.bottom}});
  }
  return seen;
}

inline bool shown(HWND panel, int id) {
  const HWND child = GetDlgItem(panel, id);
  return child && (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
}

inline std::wstring controlText(HWND panel, int id) {
  const HWND child = GetDlgItem(panel, id);
  return child ? windowText(child) : L"";
}

// A button click as the button itself reports it; waits until the panel has handled it.
inline void click(HWND panel, int id) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(panel, id)), SMTO_ABORTIFHUNG, 10000, &result);
}

// A key press through the panel's message loop.
inline void pressKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

// Memory in another process for messages whose pointers Wine does not carry across processes.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, std::size_t size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {}
  ~RemoteBuffer() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  explicit operator bool() const { return address_ != nullptr; }
  // The address of byte `offset` as a message parameter.
  LPARAM at(std::size_t offset = 0) const {
    return reinterpret_cast<LPARAM>(static_cast<char*>(address_) + offset);
  }
  template <typename T>
  bool write(const T& value, std::size_t offset = 0) {
    return WriteProcessMemory(process_, static_cast<char*>(address_) + offset, &value, sizeof(T), nullptr);
  }
  template <typename T>
  bool read(T& value, std::size_t offset = 0) const {
    return ReadProcessMemory(process_, static_cast<char*>(address_) + offset, &value, sizeof(T), nullptr);
  }

 private:
  HANDLE process_;
  void* address_;
};

// WM_DPICHANGED as Windows sends it when the panel moves to a monitor of another DPI.
inline void sendDpiChanged(HWND panel, HANDLE process, int dpi, const RECT& suggested) {
  RemoteBuffer remote(process, sizeof(RECT));
  if (!remote || !remote.write(suggested)) return;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(panel, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), remote.at(), SMTO_ABORTIFHUNG, 10000,
                      &result);
}

// A top-level window of the process with this class (and title, when given), once it is visible.
inline HWND waitForWindowOf(HANDLE process, const wchar_t* className, const wchar_t* title = nullptr,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  const DWORD id = GetProcessId(process);
  HWND found = nullptr;
  eventually(
      [&] {
        for (HWND window = FindWindowExW(nullptr, nullptr, className, title); window;
             window = FindWindowExW(nullptr, window, className, title)) {
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == id && IsWindowVisible(window)) {
            found = window;
            return true;
          }
        }
        return false;
      },
      limit);
  return found;
}

// Fills the process's open file or folder dialog with `path` and confirms it as a user would;
// false when no dialog came or it stayed open.
inline bool choosePath(HANDLE process, const std::filesystem::path& path) {
  const HWND picker = waitForWindowOf(process, L"#32770");
  if (!picker) return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(GetDlgItem(picker, 1152), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &result);
  PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));
  return eventually([&] { return !IsWindow(picker); });
}

// A click on a button whose command opens a modal dialog: posted, so that the driver is free to
// answer the dialog.
inline void post(HWND panel, int id) {
  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(panel, id)));
}

// Picks entry `downs` of the popup menu that `process` shows (Down pressed that many times, then
// Enter); false when no menu came or it would not close. Only what follows shows whether the entry
// took the choice: Wine closes the menu on Enter over a greyed entry too.
inline bool chooseMenuEntry(HANDLE process, int downs) {
  const HWND menu = waitForWindowOf(process, L"#32768");
  if (!menu) return false;
  for (int i = 0; i < downs; ++i) PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  const auto closed = [&] { return !IsWindow(menu) || !IsWindowVisible(menu); };
  if (eventually(closed, std::chrono::seconds(2))) return true;
  // Escape goes only now: Wine's menu loop lets an Escape waiting behind Enter cancel the choice.
  PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
  return eventually(closed);
}

// Opens recent row `index`'s menu as a right click over it does.
inline void openRowMenu(HWND panel, int index) {
  const int dpi = static_cast<int>(GetDpiForWindow(panel));
  POINT at{MulDiv(100, dpi, 96), MulDiv(historyRowTop(index) + historyRowHeight / 2, dpi, 96)};
  ClientToScreen(panel, &at);
  PostMessageW(panel, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(panel), MAKELPARAM(at.x, at.y));
}

// Opens recent row `index`'s menu, picks "Переименовать…" and returns the title the dialog
// showed; with `newTitle` it is saved, otherwise the dialog is cancelled. Nothing when the menu
// or the dialog did not appear.
inline std::optional<std::wstring> renameRow(HWND panel, HANDLE process, int index,
                                             const std::wstring* newTitle = nullptr) {
  openRowMenu(panel, index);
  if (!chooseMenuEntry(process, 1)) return std::nullopt;
  const HWND dialog = waitForWindowOf(process, L"#32770", L"Переименовать запись");
  if (!dialog) return std::nullopt;
  const HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
  const std::wstring shown = windowText(edit);
  DWORD_PTR result = 0;
  if (newTitle)
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(newTitle->c_str()), SMTO_ABORTIFHUNG,
                        5000, &result);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(newTitle ? IDOK : IDCANCEL, BN_CLICKED), 0);
  if (!eventually([&] { return !IsWindow(dialog); })) return std::nullopt;
  return shown;
}

// Settings under HKEY_CURRENT_USER\Software\Purrnote for one start; the key is removed afterwards.
class Preferences {
 public:
  Preferences(std::initializer_list<std::pair<const wchar_t*, std::wstring>> values) {
    RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey);
    for (const auto& [name, value] : values) preference(name, value);
  }
  ~Preferences() { RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey); }
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;
};

// The recording folders in a destination.
inline std::vector<std::filesystem::path> recordingFolders(const std::filesystem::path& destination) {
  std::vector<std::filesystem::path> folders;
  std::error_code error;
  for (std::filesystem::directory_iterator it(destination, error), end; !error && it != end;
       it.increment(error))
    if (it->is_directory()) folders.push_back(it->path());
  return folders;
}

// The published WAVs of a destination's recording folders, or with `inProgress` the ones still
// being written.
inline std::vector<std::filesystem::path> recordingWavs(const std::filesystem::path& destination,
                                                        bool inProgress = false) {
  std::vector<std::filesystem::path> found;
  for (const auto& folder : recordingFolders(destination))
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::wstring name = entry.path().filename().wstring();
      if (name.ends_with(L".wav") && name.ends_with(L".recording.wav") == inProgress)
        found.push_back(entry.path());
    }
  return found;
}

}  // namespace purrnote::testing
