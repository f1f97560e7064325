// Segments of a model that reports timed tokens rather than segments: cut at sentence ends and
// pauses, never much longer than a subtitle can hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "transcription/speech_audio.h"

namespace purrnote {

// One recognised token: its vocabulary piece (a leading "▁" marks a word start) and its times in
// hundredths of a second from the start of the audio the model was given.
struct TimedToken {
  std::string piece;
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
  bool wordStart = false;
};

// A new segment begins at a word after a sentence's end (".", "!", "?", "…") or after a pause of
// more than 0.6 s; a segment that would grow past 15 s is cut at its last word start (or, in a
// run without one, at the token itself). Control pieces ("<unk>", "<s>", "</s>") add no text.
std::vector<RecognisedText> tokenSegments(std::span<const TimedToken> tokens);

}  // namespace purrnote
