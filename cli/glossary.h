// Per-project term lists that recognition prefers, kept in one private JSON file and
// changed only from the command line.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/handles.h"

namespace purrnote {

struct Glossary {
  std::string activeProject;  // empty: the glossary is off
  std::map<std::string, std::vector<std::string>> projects;

  // {"activeProject" (absent when off), "projects", "schemaVersion": 1}.
  nlohmann::json json() const;
  bool operator==(const Glossary&) const = default;
};

// Runs "list", "add", "remove" or "use" with the arguments after the word "glossary" and
// returns the resulting glossary.
Glossary glossary(const std::filesystem::path& applicationData, std::span<const std::wstring> arguments);

// The stored glossary of a "Glossary" directory; empty when nothing is stored. Creates nothing.
Glossary glossarySnapshot(const std::filesystem::path& directory);

// The terms of the active project, copied into a transcription job when it is queued.
std::vector<std::string> activeGlossary(const std::filesystem::path& applicationData);

// Reads "glossary.json" of an open glossary directory, checking every rule of the format.
Glossary readGlossary(const std::filesystem::path& directory);

// Holds a directory open (no delete sharing) so it stays in place; none when it is missing
// and create is false.
std::optional<File> glossaryDirectory(const std::filesystem::path& path, bool create);

// Locks byte 0 of ".lock" until the handle is closed; a shared locker gets none when no
// glossary was ever written.
std::optional<File> glossaryLock(const std::filesystem::path& directory, bool exclusive);

// A project name in its stored form: lower case, 1-48 of a-z, 0-9, "-" and "_".
std::string projectName(std::wstring_view text);

// A term in its stored form: one trimmed NFC line of 1-200 UTF-8 bytes.
std::string glossaryTerm(std::wstring_view text);

// Terms are equal when they match ignoring case in the invariant locale.
bool sameTerm(const std::string& left, const std::string& right);

}  // namespace purrnote
