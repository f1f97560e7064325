// Moves one recording for the kill test, so that the test can end the process at any moment:
//   move_helper WAV SOURCE TARGET loose|grouped|grouped-copy
// "grouped-copy" makes the folder's rename fail as between two drives, so the folder is copied.
// Prints "moving" just before the move; exits 0 after it, 1 with the message when it fails.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

#include "library/move_calls.h"
#include "library/moving.h"

namespace {

BOOL WINAPI renameWithinOneDrive(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const std::filesystem::path source(from), target(to);
  const DWORD attributes = GetFileAttributesW(from);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      source.parent_path().parent_path() == target.parent_path().parent_path() &&
      source.parent_path().filename() != target.parent_path().filename() &&
      !source.parent_path().filename().wstring().starts_with(L".") &&
      !target.parent_path().filename().wstring().starts_with(L".")) {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  return MoveFileExW(from, to, flags);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5) return 3;
  const std::wstring layout = argv[4];
  if (layout == L"grouped-copy") purrnote::moveCalls().moveFile = renameWithinOneDrive;
  std::printf("moving\n");
  std::fflush(stdout);
  try {
    purrnote::moveRecording(argv[1], argv[2], argv[3], layout != L"loose");
  } catch (const std::exception& error) {
    std::printf("%s\n", error.what());
    return 1;
  }
  std::printf("moved\n");
  return 0;
}
