// The "recordings" command: finds finished WAV recordings in the two recording folders and
// describes one of them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace purrnote {

// One recording found by the search.
struct Listing {
  std::filesystem::path path;  // as the directory scan produced it, with the long-path prefix
  std::string id;              // SHA-256 of the UTF-8 display path
  FILETIME time{};             // creation time, or last-write time when that is zero
  std::uint32_t folder = 0;    // 1 or 2

  // {"date", "folder", "folderName", "id", "name", "wav"}.
  nlohmann::json json() const;
};

// Runs "list" or "show" with the arguments after the word "recordings" over the two
// recording folders (either may be empty: not configured).
nlohmann::json recordings(const std::filesystem::path& first, const std::filesystem::path& second,
                          std::span<const std::wstring> arguments);

}  // namespace purrnote
