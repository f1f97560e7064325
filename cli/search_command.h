// The "search" command: the lines of every transcript in the two recording folders that hold the
// words of a query, from the search index, which it first brings in line with the folders.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace purrnote {

// Runs "search QUERY …" with the arguments after the word "search"; the index lives in
// indexFile, the recording folders are first and second (either may be empty: not configured).
nlohmann::json searchCommand(const std::filesystem::path& indexFile, const std::filesystem::path& first,
                             const std::filesystem::path& second, std::span<const std::wstring> arguments);

}  // namespace purrnote
