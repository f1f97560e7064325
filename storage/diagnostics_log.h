// The private, size-limited log files: diagnostics records and the speech engine's messages.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace purrnote {

inline constexpr wchar_t diagnosticsFileName[] = L"diagnostics.jsonl";
// A record that would take the file past this size restarts it.
inline constexpr std::uint64_t diagnosticsLimit = 512 * 1024;

// The speech engine's own messages of failed runs.
inline constexpr wchar_t engineLogFileName[] = L"speech-engine.log";

// Appends text to the private log file name in folder, restarting the file with this text
// when it would pass diagnosticsLimit. A hard link, a folder or a reparse point under that
// name is refused and left as it is.
void appendLog(const std::filesystem::path& folder, const wchar_t* name, std::string_view text);

// Appends one line (the caller ends it with LF) to "diagnostics.jsonl" in folder.
inline void appendDiagnostics(const std::filesystem::path& folder, std::string_view line) {
  appendLog(folder, diagnosticsFileName, line);
}

}  // namespace purrnote
