// The speech library's own log lines of the current run, kept in memory so that a failed run
// can leave them in the private log folder; they never reach the screen.
#pragma once

#include <string>

namespace purrnote {

// Forgets the lines of an earlier run.
void clearEngineLog();
// Adds one message of the library (its most recent 64 KiB are kept).
void noteEngineLog(const char* text);
// The lines kept since the last clear.
std::string engineLog();

}  // namespace purrnote
