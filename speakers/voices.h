// Voice profiles in memory: names, the checks of voice vectors, the profile file's JSON, the
// choice of clean clips and the matching of voices to profiles. Pure logic.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "speakers/review.h"
#include "speakers/speaker_analysis.h"

namespace purrnote {

// 512 numbers of unit length: the dot product of two is their cosine similarity.
using VoiceVector = std::vector<float>;
inline constexpr std::size_t voiceVectorSize = 512;
inline constexpr std::size_t maxVoiceProfiles = 32;

// Names are UTF-8.
struct VoiceState {
  std::string microphoneName;  // speaker 1 of stereo recordings; empty when none
  std::map<std::string, std::vector<VoiceVector>> profiles;
};

// Display number -> its vectors, or its clips.
using VoiceVectors = std::map<int, std::vector<VoiceVector>>;
using VoiceClips = std::map<int, std::vector<VoiceInterval>>;

// The name without surrounding spaces; fails with "Введите имя длиной до 64 символов в одну
// строку." when it is empty (unless allowed), longer than 64 UTF-16 units or holds a control
// character.
std::string voiceName(const std::string& name, bool emptyAllowed);

// Throws unless 2 to 5 unit vectors of 512 numbers are similar enough to form one profile.
void validateVectors(const std::vector<VoiceVector>& vectors);

// "profiles.json" in compact form, and the state read back from its parsed JSON with every
// check of a profile; modelName and modelRevision are those of the installed engine.
std::string voiceStateText(const VoiceState& state, const std::string& modelName,
                           const std::string& modelRevision);
VoiceState voiceStateFromFile(const nlohmann::json& document, const std::string& modelName,
                              const std::string& modelRevision);

// Clean clips of each voice, filed under display numbers: 2-8 s inside stretches where that
// voice alone speaks, 0.1 s in from each edge.
VoiceClips candidateClips(const SpeakerAnalysis& analysis);

// The sample range of a clip in 16 kHz audio of `count` samples, rounding halves away from zero.
struct SampleRange {
  std::size_t first = 0;
  std::size_t last = 0;  // one past the end; never before first
};
SampleRange clipSamples(const VoiceInterval& clip, std::size_t count);

// At least 50 windows of 20 ms whose energy shows sound: only such clips are worth a vector.
bool voicedEnough(std::span<const float> samples);

// The vector divided by its length; empty when that length is not a positive finite number.
VoiceVector unitVector(std::span<const float> values);

// Display number -> profile name; with the stereo flag, number 1 is the microphone's name.
VoiceNames matchVoices(const VoiceState& state, const VoiceVectors& candidates, bool stereo);

}  // namespace purrnote
