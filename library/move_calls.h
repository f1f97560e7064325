// The Win32 file calls a move between recording folders makes, in one replaceable table: the
// product goes straight to the system; tests swap an entry to make one chosen call fail, the way
// SQLite's Windows layer keeps its system calls in a table.
#pragma once

#include <windows.h>

namespace purrnote {

struct MoveCalls {
  HANDLE(WINAPI* createFile)
  (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
   HANDLE model) = CreateFileW;
  BOOL(WINAPI* createDirectory)(LPCWSTR path, LPSECURITY_ATTRIBUTES security) = CreateDirectoryW;
  BOOL(WINAPI* moveFile)(LPCWSTR from, LPCWSTR to, DWORD flags) = MoveFileExW;
  BOOL(WINAPI* readFile)
  (HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) = ReadFile;
  BOOL(WINAPI* writeFile)
  (HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) = WriteFile;
  BOOL(WINAPI* setFileTime)
  (HANDLE file, const FILETIME* created, const FILETIME* accessed, const FILETIME* written) = SetFileTime;
  BOOL(WINAPI* flushFileBuffers)(HANDLE file) = FlushFileBuffers;
  // Deleting through an open handle (FileDispositionInfo).
  BOOL(WINAPI* setFileInformation)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) = SetFileInformationByHandle;
  BOOL(WINAPI* deleteFile)(LPCWSTR path) = DeleteFileW;
  BOOL(WINAPI* removeDirectory)(LPCWSTR path) = RemoveDirectoryW;
};

// The table every move uses. Only tests change it, and only while no move runs.
MoveCalls& moveCalls();

}  // namespace purrnote
