// The command-line modes: "recordings ...", "search ..." and "glossary ...", printed as JSON.
#pragma once

#include <filesystem>
#include <span>
#include <string>

namespace purrnote {

// arguments[0] is the command word, or "--self-test-cli" for the built-in self-check. Prints the result on
// standard output or the failure on standard error and returns the process exit code.
int runCLI(std::span<const std::wstring> arguments, const std::filesystem::path& first,
           const std::filesystem::path& second);

}  // namespace purrnote
