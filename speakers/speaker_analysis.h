// Who spoke when in one audio content: the intervals, their checks, and the "diarization.json"
// text that stores them. Pure logic: no file or engine access.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/transcript.h"

namespace purrnote {

// One stretch of one voice; speaker numbers count from 1.
struct VoiceInterval {
  double start = 0;
  double end = 0;
  std::int32_t speaker = 1;
};

struct SpeakerAnalysis {
  std::string sourceSHA256;
  std::string model;
  std::string modelRevision;
  double duration = 0;
  bool stereo = false;                   // only the computer sound of a native stereo recording was analysed
  std::vector<VoiceInterval> intervals;  // in the engine's start order
};

// One segment as the engine reports it: seconds in single precision, speakers from 0, and the
// engine's confidence in the speaker (zero unless asked for; not used).
struct EngineSegment {
  float start = 0;
  float end = 0;
  std::int32_t speaker = 0;
  float confidence = 0;
};

// The engine accepts at most this many segments; more is taken as a broken result.
inline constexpr std::int64_t maxEngineSegments = 500000;

// Speaker files are written within 12 levels of nesting; readers accept up to 16 so that files
// of other producers stay readable.
inline constexpr int speakerFileReadDepth = 16;

// Fails with "Некорректные сведения о разделении голосов." or "Повреждён интервал голоса."
void validate(const SpeakerAnalysis& analysis);

// The reader of every speaker file: nesting beyond the limit fails with
// "Недопустимый формат файла голосов.", other syntax errors with the JSON library's own.
nlohmann::json parse(std::string_view text);

// Engine segments cut at the duration, empty ones dropped, speakers counted from 1.
std::vector<VoiceInterval> intervalsFromEngine(const EngineSegment* segments, std::int64_t count,
                                               double duration);

// "diarization.json": two-space indent, keys in byte order, no final line break.
std::string speakerFileText(const SpeakerAnalysis& analysis, const nlohmann::json& transcriptReview);

// The one check of a parsed speaker file of the audio with this digest, for the worker, the panel
// and the recordings command alike: the header, the model texts, a duration of up to seven days
// and every interval, with speaker numbers from 1 to 2 147 483 647. `stereo` is the file's layout.
SpeakerAnalysis readSpeakerFile(const nlohmann::json& document, std::string_view sourceSHA256);

// The analysis stored in a parsed speaker file, checked against the transcript it belongs to.
SpeakerAnalysis analysisFromFile(const nlohmann::json& document, const TranscriptContent& transcript);

// 64 characters of 0-9 and a-f.
bool isDigestText(std::string_view text);

}  // namespace purrnote
