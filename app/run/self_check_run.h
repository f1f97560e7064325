// The in-process self-check runs "--self-test-queue", "--self-test-transcript" and
// "--self-test-history [FOLDER]": a fully built App with default settings, no mutex, no shown window.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "app/run/arguments.h"

namespace purrnote {

enum class SelfCheck { queue, transcript, history };

// The self-check the arguments ask for: exactly one switch, the history check with an optional folder.
std::optional<SelfCheck> selfCheckMode(const Args& args);

// Runs the checks; 0 when they pass ("PASS: …" on standard output), 1 when one fails (its
// sentence on standard error and to the debugger).
int runSelfCheck(HINSTANCE instance, SelfCheck mode, const std::filesystem::path& folder);

}  // namespace purrnote
