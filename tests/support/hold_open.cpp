// Holds a file or folder open the way a virus scanner does, for the tests of publication:
//   hold_open PATH SHARE MILLISECONDS [write]
// SHARE is a sum of FILE_SHARE_* bits; a negative duration holds until the process is ended;
// "write" opens it for writing as well, as a program still writing the file does.
// Prints "held" once the object is open; exits 0 after the hold, 2 when it cannot open it.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "foundation/handles.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 && argc != 5) return 3;
  const DWORD access =
      argc == 5 && std::wcscmp(argv[4], L"write") == 0 ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  const DWORD share = static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
  const long duration = std::wcstol(argv[3], nullptr, 10);
  const purrnote::File held(CreateFileW(argv[1], access, share, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!held) {
    std::printf("failed %lu\n", GetLastError());
    return 2;
  }
  std::printf("held\n");
  std::fflush(stdout);
  Sleep(duration < 0 ? INFINITE : static_cast<DWORD>(duration));
  return 0;
}
