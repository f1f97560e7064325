// Building the format-independent form of an export from a transcript and its speaker labels.
#include "export/exported_transcript.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "export/utf8_text.h"

namespace purrnote {

ExportedTranscript exportedTranscript(std::string_view title, std::string_view date, double duration,
                                      const std::vector<Segment>& segments, bool macLabels,
                                      std::string_view caveat,
                                      const std::vector<std::string>& speakerLabels) {
  ExportedTranscript exported;
  exported.title = title.empty() ? std::string("Транскрипт") : wellFormedUtf8(title);
  exported.date = wellFormedUtf8(date);
  exported.duration = duration;
  exported.caveat = wellFormedUtf8(caveat.empty() ? builtInCaveat : caveat);
  exported.lines.reserve(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& segment = segments[k];
    // Labels pair with segments by index, so each is resolved here, before the sort below moves
    // lines away from their segment's position.
    const bool named = k < speakerLabels.size() && !speakerLabels[k].empty();
    exported.lines.push_back(
        {segment.start, segment.end,
         wellFormedUtf8(named ? speakerLabels[k] : sourceLabel(segment.source, macLabels)),
         wellFormedUtf8(segment.text)});
  }
  // The two channels of a recording are recognised apart; readers of an export follow the time.
  std::stable_sort(exported.lines.begin(), exported.lines.end(),
                   [](const ExportedLine& a, const ExportedLine& b) { return a.start < b.start; });
  return exported;
}

std::string lengthText(double seconds) {
  // NaN, infinities, zero and negative lengths all give 0. The cap keeps llround within long long
  // and the hours at 1000000000 or less, which fits the buffer.
  const long long whole = std::isfinite(seconds) && seconds > 0 ? std::llround(std::min(seconds, 3.6e12)) : 0;
  char text[64];
  // Rounding comes before the split, so 59.7 becomes 60 and prints 00:01:00, not a 60 in the
  // seconds place. 3725.6 becomes 3726: 3726 / 3600 = 1, 62 % 60 = 2 and 3726 % 60 = 6, giving
  // 01:02:06.
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
  return text;
}

}  // namespace purrnote
