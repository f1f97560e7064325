// Installing the speaker package into the application-data folder, and verifying and locking
// the installed engine before each use.
#pragma once

#include <filesystem>
#include <vector>

#include "speakers/engine_package.h"
#include "foundation/handles.h"

namespace purrnote {

// Unpacks the package into root / "SpeakerModels-2.0.3" when that does not exist yet, checking
// every part against the table; an installed engine is only verified, never replaced.
void installSpeakerModels(const std::filesystem::path& package, const std::filesystem::path& root,
                          const SpeakerPackage& table = shippedSpeakerPackage);

// Installs the package in place of the installed engine (one that fails its check, say): the
// new parts are unpacked and checked first, and only then is the old folder taken away.
void replaceSpeakerModels(const std::filesystem::path& package, const std::filesystem::path& root,
                          const SpeakerPackage& table = shippedSpeakerPackage);

// Locks the installed folder and its four files (in that order) and checks each file's size
// and digest; the files cannot change while the handles are held.
std::vector<File> lockModels(const std::filesystem::path& folder,
                             const SpeakerPackage& table = shippedSpeakerPackage);

}  // namespace purrnote
