// The words of the "recordings" and "transcribe" commands turned into what they ask for; no
// Windows calls, so the parsers also build natively and are fuzzed there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "storage/settings.h"

namespace purrnote {

inline constexpr char recordingsUsage[] =
    "recordings list [--date today|YYYY-MM-DD] [--folder 1|2] [--query NAME] [--limit N] [--json], "
    "recordings show ID [--json]";

inline constexpr char searchUsage[] = "search QUERY [--folder 1|2] [--limit N] [--json]";

inline constexpr char transcribeUsage[] =
    "transcribe FILE [--model PATH] [--language ru|en] [--device cpu|auto|gpu] [--voice-detector on|off] "
    "[--json]";

// What "recordings list" or "recordings show ID" asks for.
struct RecordingsRequest {
  bool list = false;
  std::uint32_t folder = 0;  // 0: both
  std::uint32_t limit = 30;
  std::string date;    // "YYYY-MM-DD" in local time, or empty
  std::wstring query;  // part of the file name, or empty
  std::string id;      // the recording wanted by "show", or empty
};

// The arguments after the word "recordings", "--json" already taken out; `today` is the local
// date as "YYYY-MM-DD", asked for only when "--date today" is given. Anything malformed fails
// with the usage text.
RecordingsRequest recordingsRequest(std::span<const std::wstring> items, std::string (*today)());

// A decimal option value from 1 to maximum, with one optional leading "+"; anything else fails
// with the usage text.
std::uint32_t filterNumber(std::wstring_view value, std::uint32_t maximum,
                           const char* usage = recordingsUsage);

// What "search QUERY" asks for.
struct SearchCommandRequest {
  std::wstring query;
  std::uint32_t folder = 0;  // 0: both
  std::uint32_t limit = 30;
};

// The arguments after the word "search", "--json" already taken out; anything malformed fails
// with the usage text.
SearchCommandRequest searchRequest(std::span<const std::wstring> items);

struct TranscribeOptions {
  std::filesystem::path file;
  std::optional<std::filesystem::path> model;
  std::optional<std::string> language;
  std::optional<SpeechDevice> device;
  bool voiceDetector = true;  // off: every chunk goes to the engine whole, for comparison
  bool json = false;
};

// The arguments after the command word; anything malformed fails with the usage text.
TranscribeOptions transcribeOptions(std::span<const std::wstring> arguments);

}  // namespace purrnote
