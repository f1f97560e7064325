// The owner-only voice profile file in the application-data folder, and the voice vectors of
// clean clips of an analysed recording.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "speakers/engine_package.h"
#include "speakers/voices.h"
#include "storage/sha256.h"

namespace purrnote {

// The state in appData / "VoiceProfiles" / "profiles.json"; empty when there is none.
VoiceState readVoiceState(const std::filesystem::path& appData, const SpeakerPackage& table = shippedSpeakerPackage);

// With `microphone`, sets the microphone's name (empty clears it); else with vectors adds a
// profile; else deletes the profile of exactly that name. Writers in every process take turns.
void editVoiceState(const std::filesystem::path& appData, const std::string& name,
                    const std::optional<std::vector<VoiceVector>>& vectors, bool microphone,
                    const SpeakerPackage& table = shippedSpeakerPackage);

// Gives the profile named exactly oldName the new name, keeping its vectors; refused when another
// profile has that name in any letter case.
void renameVoiceProfile(const std::filesystem::path& appData, const std::string& oldName,
                        const std::string& newName, const SpeakerPackage& table = shippedSpeakerPackage);

// Vectors of up to five clean clips of every voice with at least two of them; `clips`, when
// given, receives the clips behind the vectors. An analysis of another model gives nothing.
VoiceVectors extractVoiceCandidates(const std::filesystem::path& audio, const SpeakerAnalysis& analysis,
                                    const std::filesystem::path& appData, const CancelCheck& cancel,
                                    VoiceClips* clips, const SpeakerPackage& table = shippedSpeakerPackage);

}  // namespace purrnote
