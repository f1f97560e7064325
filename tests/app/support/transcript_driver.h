// Driving the transcript window of a running Purrnote from another process: its text, the time
// code format of a range, clicks on a character, the player's slider, the export folder picker and the
// folder windows an export opens.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <commctrl.h>
#include <tlhelp32.h>

#include <filesystem>
#include <string>

#include "storage/handles.h"
#include "tests/app/support/panel_driver.h"

namespace purrnote::testing {

inline constexpr int transcriptPlay = 400, transcriptSlider = 401, transcriptEditor = 403,
                     transcriptExport = 405;

inline HWND waitForTranscript(HANDLE process) {
  return waitForWindowOf(process, L"PurrnoteTranscript");
}

// The editor's text with its single-CR line breaks, as the window's positions count them.
inline std::wstring transcriptText(HWND window) {
  std::wstring text = windowText(GetDlgItem(window, transcriptEditor));
  std::wstring single;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
      single += text[i] == L'\n' ? L'\r' : text[i];
  return single;
}

// Whether every character of [start, end) is drawn as a time code (underlined, in one colour),
// read through the editor's own selection.
inline bool wholeTimeCode(HANDLE process, HWND window, LONG start, LONG end) {
  const HWND editor = GetDlgItem(window, transcriptEditor);
  RemoteBuffer remote(process, sizeof(CHARRANGE) + sizeof(CHARFORMAT2W));
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  if (!remote || !remote.write(CHARRANGE{start, end}) || !remote.write(format, sizeof(CHARRANGE)))
    return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(editor, EM_EXSETSEL, 0, remote.at(), SMTO_ABORTIFHUNG, 5000, &result);
  SendMessageTimeoutW(editor, EM_GETCHARFORMAT, SCF_SELECTION, remote.at(sizeof(CHARRANGE)), SMTO_ABORTIFHUNG,
                      5000, &result);
  if (!remote.read(format, sizeof(CHARRANGE))) return false;
  return (format.dwMask & CFM_UNDERLINE) && (format.dwEffects & CFE_UNDERLINE) && (format.dwMask & CFM_COLOR);
}

// A left click on character `position` of the editor, through the window's message loop.
inline bool clickCharacter(HANDLE process, HWND window, LONG position) {
  const HWND editor = GetDlgItem(window, transcriptEditor);
  RemoteBuffer remote(process, sizeof(POINTL));
  DWORD_PTR result = 0;
  POINTL at{};
  if (!remote ||
      !SendMessageTimeoutW(editor, EM_POSFROMCHAR, static_cast<WPARAM>(remote.at()), position,
                           SMTO_ABORTIFHUNG, 5000, &result) ||
      !remote.read(at))
    return false;
  const LPARAM point = MAKELPARAM(at.x + 2, at.y + 2);
  PostMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, point);
  PostMessageW(editor, WM_LBUTTONUP, 0, point);
  return true;
}

// The slider's position in steps of 100 ms.
inline LRESULT sliderPosition(HWND window) {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(GetDlgItem(window, transcriptSlider), TBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 5000,
                      &position);
  return static_cast<LRESULT>(position);
}

inline void transcriptCommand(HWND window, int id) {
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Ends the folder windows opened since `since` (Explorer processes of the export): they would
// outlive the test and hold its output open. How many were ended.
inline int closeFolderWindows(const FILETIME& since) {
  const File snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  int ended = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, L"explorer.exe") != 0) continue;
    const File child(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                 entry.th32ProcessID));
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!child || !GetProcessTimes(child.get(), &created, &exited, &kernel, &user) ||
        CompareFileTime(&created, &since) < 0)
      continue;
    if (TerminateProcess(child.get(), 0)) {
      WaitForSingleObject(child.get(), 5000);
      ++ended;
    }
  }
  return ended;
}

// "Экспорт…" into `folder`: the folder picker is filled in and confirmed as a user would.
inline bool exportTranscript(HANDLE process, HWND window, const std::filesystem::path& folder) {
  transcriptCommand(window, transcriptExport);
  const HWND picker = waitForWindowOf(process, L"#32770");
  if (!picker) return false;
  const HWND name = GetDlgItem(picker, 1152);
  DWORD_PTR result = 0;
  SendMessageTimeoutW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(folder.c_str()), SMTO_ABORTIFHUNG, 5000,
                      &result);
  PostMessageW(picker, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(picker, IDOK)));
  return eventually([&] { return !IsWindow(picker); });
}

}  // namespace purrnote::testing
