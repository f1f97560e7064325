#include "cli/console.h"

#include <algorithm>
#include <string>

#include "foundation/text.h"

namespace purrnote {

namespace {

bool missing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

}  // namespace

void attachConsole() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  // AttachConsole replaces all three standard handles; put back the one that was redirected.
  if (missing(output)) {
    if (AttachConsole(ATTACH_PARENT_PROCESS) && !missing(error)) SetStdHandle(STD_ERROR_HANDLE, error);
  } else if (missing(error)) {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) SetStdHandle(STD_OUTPUT_HANDLE, output);
  }
}

bool writeStream(DWORD id, std::string_view text) {
  const HANDLE handle = GetStdHandle(id);
  if (missing(handle)) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = utf16(text);
    size_t done = 0;
    while (done < wide.size()) {
      const DWORD piece = static_cast<DWORD>(std::min<size_t>(wide.size() - done, 8192));
      DWORD written = 0;
      if (!WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0) return false;
      done += written;
    }
    return true;
  }
  if (text.size() > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

}  // namespace purrnote
