// What an exported transcript holds whatever its format: a heading, the caveat and one line per
// segment in time order, each with the voice it is heard in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/transcript.h"

namespace purrnote {

struct ExportedLine {
  double start = 0;
  double end = 0;
  std::string voice;  // the speaker's label where the review gives one, else the source label
  std::string text;
};

struct ExportedTranscript {
  std::string title;  // never empty
  std::string date;   // as the recent list shows it; may be empty
  double duration = 0;
  std::string caveat;
  std::vector<ExportedLine> lines;  // by start; equal starts keep the transcript's order
};

// Speaker label k belongs to segment k; an empty or missing label leaves the source label. An
// empty title becomes "Транскрипт", an empty caveat the built-in one. All text is made
// well-formed UTF-8.
ExportedTranscript exportedTranscript(std::string_view title, std::string_view date, double duration,
                                      const std::vector<Segment>& segments, bool macLabels,
                                      std::string_view caveat, const std::vector<std::string>& speakerLabels);

// "HH:MM:SS" of a length in seconds, hours unreduced, rounded to the nearest second.
std::string lengthText(double seconds);

}  // namespace purrnote
