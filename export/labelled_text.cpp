// Speaker labels put into the plain-text lines.
#include "export/labelled_text.h"

namespace purrnote {

std::string labelledTranscriptText(const std::vector<Segment>& segments, bool macLabels,
                                   std::string_view caveat, const std::vector<std::string>& speakerLabels) {
  std::string text = transcriptText({}, false, macLabels, caveat);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    std::string line = transcriptLine(segments[k], macLabels);
    // The search runs before the label goes in, so brackets inside a label cannot shift the place.
    // A line without ']' gives npos + 1, which wraps to 0 and puts the label in front.
    if (k < speakerLabels.size() && !speakerLabels[k].empty())
      line.insert(line.find(']') + 1, " [" + speakerLabels[k] + "]");
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace purrnote
