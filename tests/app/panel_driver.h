// Driving a running panel from another process in the same Wine prefix: starting it, reading its
// controls, posting commands and keys, and the settings it starts with.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/panel_layout.h"
#include "storage/files.h"
#include "storage/handles.h"
#include "storage/settings.h"
#include "tests/support/child_process.h"

namespace purrnote::testing {

// The test configuration beside the tests (PC sound from the sound server's monitor).
inline std::filesystem::path monitorExecutable() {
  return std::filesystem::path(executablePath()).parent_path() / L"purrnote_monitor.exe";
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

inline std::wstring windowText(HWND window) {
  wchar_t text[512]{};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                      &length);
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

// WM_DPICHANGED as Windows sends it when the panel moves to a monitor of another DPI. Its RECT
// must live in the panel's process: Wine does not carry the pointer across processes.
inline void sendDpiChanged(HWND panel, HANDLE process, int dpi, const RECT& suggested) {
  void* remote = VirtualAllocEx(process, nullptr, sizeof(RECT), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (!remote) return;
  if (WriteProcessMemory(process, remote, &suggested, sizeof(RECT), nullptr)) {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(panel, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(remote),
                        SMTO_ABORTIFHUNG, 10000, &result);
  }
  VirtualFreeEx(process, remote, 0, MEM_RELEASE);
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

}  // namespace purrnote::testing
