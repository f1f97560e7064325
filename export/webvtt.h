// The transcript as WebVTT subtitles: one cue per line, its voice as a voice tag.
#pragma once

#include <string>

#include "export/exported_transcript.h"

namespace purrnote {

// "WEBVTT", a note with the title, date and caveat, then numbered cues "<v Voice>text".
std::string webVtt(const ExportedTranscript& transcript);

}  // namespace purrnote
