// The glossary file: per-project term lists that recognition prefers, kept in one private
// JSON file; its format, its rules, locked reading and atomic replacement.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/handles.h"

namespace purrnote {

struct Glossary {
  std::string activeProject;  // empty: the glossary is off
  std::map<std::string, std::vector<std::string>> projects;

  // {"activeProject" (absent when off), "projects", "schemaVersion": 1}.
  nlohmann::json json() const;
  bool operator==(const Glossary&) const = default;
};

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

enum class GlossaryChange { add, remove, use };

// The glossary after one change; project and term are in their stored forms (an empty project
// with use switches the glossary off). Refuses what would break a limit of the format.
Glossary changedGlossary(Glossary current, GlossaryChange change, const std::string& project,
                         const std::string& term);

// Replaces "glossary.json" of a locked glossary directory in one rename.
void publishGlossary(const std::filesystem::path& directory, const Glossary& glossary);

}  // namespace purrnote
