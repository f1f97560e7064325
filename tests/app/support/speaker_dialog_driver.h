// Driving the Speakers dialog of a running Purrnote from another process: its lists, buttons and
// name box, the file picker and error boxes it opens, and the rows of its clip list as drawn.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/handles.h"

#include "foundation/text.h"
#include "storage/files.h"
#include "tests/app/support/panel_driver.h"

namespace purrnote::testing {

// The items of a list or combo box of another process, read with its count and text messages.
inline std::vector<std::wstring> itemsOf(HWND control, UINT countMessage, UINT textMessage) {
  std::vector<std::wstring> items;
  DWORD_PTR count = 0;
  SendMessageTimeoutW(control, countMessage, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
  for (DWORD_PTR i = 0; i < count; ++i) {
    wchar_t text[512] = {};
    DWORD_PTR length = 0;
    SendMessageTimeoutW(control, textMessage, i, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        &length);
    items.emplace_back(text);
  }
  return items;
}

inline std::vector<std::wstring> listRows(HWND dialog, int id) {
  return itemsOf(GetDlgItem(dialog, id), LB_GETCOUNT, LB_GETTEXT);
}

inline std::vector<std::wstring> comboItems(HWND dialog, int id) {
  return itemsOf(GetDlgItem(dialog, id), CB_GETCOUNT, CB_GETLBTEXT);
}

// The prefix's application data without an engine, profiles or a test table.
inline void forgetSpeakers() {
  for (const wchar_t* name : {L"SpeakerModels-2.0.3", L"VoiceProfiles", L"speaker-table.txt"})
    std::filesystem::remove_all(applicationData() / name);
}

// A dialog button pressed as the button reports it; posted, since a press may open a modal box.
inline void press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// A row of a list chosen as a click does: the selection, then the list's notification.
inline void chooseRow(HWND dialog, int id, int row) {
  const HWND list = GetDlgItem(dialog, id);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(list, LB_SETCURSEL, row, 0, SMTO_ABORTIFHUNG, 5000, &result);
  SendMessageTimeoutW(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

// Rows first to last of a multiple-selection list marked, as a shift-click does.
inline void markRows(HWND dialog, int id, int first, int last) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, id), LB_SELITEMRANGE, TRUE, MAKELPARAM(first, last),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

inline void typeInto(HWND dialog, int id, const std::wstring& text) {
  DWORD_PTR result = 0;
  SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &result);
}

// Another dialog of the process than `except`: the file picker, or an error box.
inline HWND otherDialog(HANDLE process, HWND except) {
  const DWORD id = GetProcessId(process);
  for (HWND window = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); window;
       window = FindWindowExW(nullptr, window, L"#32770", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == id && window != except && IsWindowVisible(window)) return window;
  }
  return nullptr;
}

// The sentence of an error box over the dialog, for failure messages; empty when there is none.
inline std::string errorShown(HANDLE process, HWND dialog) {
  const HWND box = otherDialog(process, dialog);
  return box ? utf8(controlText(box, 0xFFFF)) : std::string();
}

// Presses `button` of the dialog and answers the file picker it opens with `file`; false when no
// picker came or it stayed open.
inline bool pickFile(HANDLE process, HWND dialog, int button, const std::filesystem::path& file) {
  press(dialog, button);
  HWND picker = nullptr;
  if (!eventually([&] { return (picker = otherDialog(process, dialog)) != nullptr; })) return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(GetDlgItem(picker, 1152), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.c_str()),
                      SMTO_ABORTIFHUNG, 5000, &result);
  PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));
  return eventually([&] { return !IsWindow(picker) || !IsWindowVisible(picker); });
}

// How many rows of a list box, from its first visible one, are drawn whole inside its client
// area (what a scroll bar covers is outside it).
inline int wholeRows(HWND dialog, int id) {
  const HWND list = GetDlgItem(dialog, id);
  RECT client{};
  GetClientRect(list, &client);
  DWORD_PTR count = 0, top = 0;
  SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count);
  SendMessageTimeoutW(list, LB_GETTOPINDEX, 0, 0, SMTO_ABORTIFHUNG, 5000, &top);
  int whole = 0;
  LONG bottom = 0;
  for (DWORD_PTR i = top; i < count; ++i) {
    DWORD_PTR height = 0;
    SendMessageTimeoutW(list, LB_GETITEMHEIGHT, i, 0, SMTO_ABORTIFHUNG, 5000, &height);
    bottom += static_cast<LONG>(height);
    if (bottom > client.bottom) break;
    ++whole;
  }
  return whole;
}

// What the screen shows of a window's client area, as a 24-bit BMP file (a display is needed:
// under the null graphics driver the picture is black).
inline bool saveWindowPicture(HWND window, const std::filesystem::path& file) {
  RECT box{};
  if (!GetClientRect(window, &box)) return false;
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&box), 2);
  const int width = box.right - box.left, height = box.bottom - box.top;
  const HDC screen = GetDC(nullptr);
  const HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  const bool copied = BitBlt(memory, 0, 0, width, height, screen, box.left, box.top, SRCCOPY);
  GdiFlush();
  const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
  const DWORD size = stride * static_cast<DWORD>(height);
  constexpr DWORD headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
  const BITMAPFILEHEADER header{0x4D42, headers + size, 0, 0, headers};
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof(header));
  bytes.append(reinterpret_cast<const char*>(&info.bmiHeader), sizeof(BITMAPINFOHEADER));
  bytes.append(static_cast<const char*>(bits), size);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (!copied) return false;
  const File out(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  return out && WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

}  // namespace purrnote::testing
