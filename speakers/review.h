// The speaker review: which voice spoke each transcript segment, or why that cannot be said,
// as labels, a summary, a readable report and a JSON list. Pure logic.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "speakers/speaker_analysis.h"
#include "storage/transcript.h"

namespace purrnote {

// Display number -> name; a voice without an entry is called "Спикер N".
using VoiceNames = std::map<int, std::string>;

// All texts are UTF-8.
struct SpeakerReview {
  std::vector<std::string> labels;  // one per transcript segment; empty where not covered
  std::string summary;
  std::string report;
  std::string json;  // two-space indent
};

// Engine speaker -> display number: ascending, from 2 in a stereo analysis (1 is the
// microphone), from 1 otherwise.
std::map<std::int32_t, int> speakerNumbers(const SpeakerAnalysis& analysis);

// A line is "partialCoverage" when its only voice leaves more of it uncovered than the times
// can tell apart: a quarter of a second, or a fiftieth of a line longer than 12.5 s.
SpeakerReview reviewSpeakers(const SpeakerAnalysis& analysis, const std::vector<Segment>& segments,
                             const VoiceNames& names);

}  // namespace purrnote
