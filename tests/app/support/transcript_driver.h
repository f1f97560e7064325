// Driving the transcript window of a running Purrnote from another process: its text, the time
// code format of a range, clicks on a character, the player's slider, the export folder picker and the
// folder windows an export opens.
#pragma once

#include <windows.h>
#include <richedit.h>
#include <commctrl.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/handles.h"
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
  int ended = 0;
  for (const RunningProcess& running : runningProcesses(PROCESS_TERMINATE | SYNCHRONIZE)) {
    if (_wcsicmp(running.program.filename().c_str(), L"explorer.exe") != 0 ||
        CompareFileTime(&running.created, &since) < 0)
      continue;
    if (TerminateProcess(running.handle.get(), 0)) {
      WaitForSingleObject(running.handle.get(), 5000);
      ++ended;
    }
  }
  return ended;
}

// "Экспорт…" into `folder`: the folder picker is filled in and confirmed as a user would.
inline bool exportTranscript(HANDLE process, HWND window, const std::filesystem::path& folder) {
  transcriptCommand(window, transcriptExport);
  return choosePath(process, folder);
}

// "Экспорт…" into `folder` as choice `choice` of the dialog's format list (0 the package folder,
// then the file formats in the list's order): chosen in the list and confirmed as a user would.
inline bool exportTranscriptAs(HANDLE process, HWND window, const std::filesystem::path& folder, int choice) {
  transcriptCommand(window, transcriptExport);
  const HWND picker = waitForWindowOf(process, L"#32770");
  if (!picker) return false;
  // The list sits in the dialog's own area for added controls, not directly in the dialog.
  struct Search {
    HWND list = nullptr;
  } search;
  EnumChildWindows(
      picker,
      [](HWND child, LPARAM found) {
        wchar_t name[16]{};
        GetClassNameW(child, name, 16);
        if (std::wstring(name) != L"ComboBox") return TRUE;
        reinterpret_cast<Search*>(found)->list = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  if (!search.list) return false;
  DWORD_PTR result = 0;
  SendMessageTimeoutW(search.list, CB_SETCURSEL, static_cast<WPARAM>(choice), 0, SMTO_ABORTIFHUNG, 5000,
                      &result);
  return choosePath(process, folder);
}

// "Экспорт…" into `folder`, then the folder it published ("Purrnote-Transcript-…", never the
// hidden staging folder beside it) once `readable` holds for it: the program and the folder
// window it opens may still hold its files for a moment. The folder windows the export opened
// are ended, since they would outlive the test and hold its output open. Empty when the export
// did not end so.
inline std::filesystem::path exportAndRead(
    HANDLE process, HWND window, const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&)>& readable) {
  FILETIME started{};
  GetSystemTimeAsFileTime(&started);
  if (!exportTranscript(process, window, folder)) return {};
  std::filesystem::path exported;
  const bool read = eventually([&] {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().wstring().starts_with(L"Purrnote-Transcript-")) exported = entry.path();
    return !exported.empty() && readable(exported);
  });
  // The folder window opens just after the export; a system without one only costs the wait.
  eventually([&] { return closeFolderWindows(started) > 0; });
  return read ? exported : std::filesystem::path();
}

}  // namespace purrnote::testing
