// Locks on the paths of the speaker subsystem: open handles that keep a file or folder from
// being changed, moved or deleted while it is used, with the owner-only check of voice profiles.
#pragma once

#include <filesystem>

#include "speakers/path_checks.h"
#include "foundation/handles.h"

namespace purrnote {

// Reads the owner and rights of an open file or folder (GetSecurityInfo, the process token).
// Tests replace it where the system cannot show owner-only objects (Wine); the decision itself,
// ownerRefusal, is tested everywhere.
using OwnerFactsReader = OwnerFacts (*)(HANDLE object, bool directory, DWORD links);
OwnerFacts systemOwnerFacts(HANDLE object, bool directory, DWORD links);
extern OwnerFactsReader readOwnerFacts;

enum class PathKind { file, directory };
enum class OwnerCheck { no, yes };

// Opens the path without following links; a file stays readable by others but cannot be
// written, a folder can take new files. Fails with "Файл или папка голосов недоступны." for a
// missing path, a link or the wrong kind, and with the owner-check sentences when asked.
File lockPath(const std::filesystem::path& path, PathKind kind, OwnerCheck ownerCheck);

// True only when Windows says that nothing is there; any other failure is not "missing".
bool missing(const std::filesystem::path& path);

// Creates the folder as a private folder when missing (another process may win that race),
// then locks it.
File lockDirectory(const std::filesystem::path& path, OwnerCheck ownerCheck);

}  // namespace purrnote
