// Diarization of one transcribed recording in the speaker worker, the speaker file beside the
// audio, and the audio the engine hears.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "speakers/engine_package.h"
#include "speakers/speaker_analysis.h"
#include "storage/sha256.h"
#include "storage/transcript.h"

namespace purrnote {

// The body of the speaker worker: separates the voices of a WAV with a complete transcript whose
// source digest is expectedSha and publishes "diarization.json" beside it; an existing result is
// kept as it is.
void analyzeSpeakers(const std::filesystem::path& audio, bool native, const std::filesystem::path& appData,
                     const std::string& expectedSha, const SpeakerPackage& table = shippedSpeakerPackage);

// The stored result for the transcript's content; none when there is none, throws when it is
// unusable.
std::optional<SpeakerAnalysis> savedSpeakers(const std::filesystem::path& audio, const TranscriptContent& content);

// 16 kHz mono samples in [-1, 1): the last channel of each frame (the computer sound of a stereo
// recording). At most two hours.
std::vector<float> speakerSamples(const std::filesystem::path& audio, bool stereo, double& duration,
                                  const CancelCheck& cancel);

// The self-check of an installed engine: installs the package into the folder, runs the engine
// over the WAV and fails unless it finds at least one voice.
void checkSpeakers(const std::filesystem::path& package, const std::filesystem::path& appData,
                   const std::filesystem::path& audio, const SpeakerPackage& table = shippedSpeakerPackage);

}  // namespace purrnote
