// Transcripts in memory.
#pragma once

#include <string>

namespace purrnote {

// One recognised stretch of speech. The source is "microphone" (left channel of a stereo
// recording), "mac" (right channel: the sound the computer played) or "mono".
struct Segment {
  double start = 0;
  double end = 0;
  std::string text;
  std::string source;
};

}  // namespace purrnote
