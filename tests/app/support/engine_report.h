// "--engine-report=FILE" of the test configuration: which build ran and which speech engine it
// recognised with, for the update trial to tell its two builds' engines apart.
#pragma once

#include <filesystem>

namespace purrnote::testing {

// Recognises two seconds of silence with the weightless test model on the CPU, then writes
// "build N", "about LINE" (the panel's about line), "folder F" (the engine's folder) and one
// "module PATH" line for each engine file loaded into the process. Returns the exit code: 0, or 1 with the failure's message in the file.
int runEngineReport(const std::filesystem::path& report);

}  // namespace purrnote::testing
