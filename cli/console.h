// Console output for the command-line modes of a GUI-subsystem program.
#pragma once

#include <windows.h>

#include <string_view>

namespace purrnote {

// Attaches to the parent's console where standard output or error is missing, keeping a
// handle that was redirected to a file or pipe.
void attachConsole();

// Writes UTF-8 text to STD_OUTPUT_HANDLE or STD_ERROR_HANDLE: as UTF-16 to a real console,
// as the unchanged bytes to a file or pipe. True when all of it was written.
bool writeStream(DWORD id, std::string_view text);

}  // namespace purrnote
