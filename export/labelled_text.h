// The plain-text transcript with the speakers' labels, as "Копировать" hands it on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "storage/transcript.h"

namespace purrnote {

// transcript.txt's form (caveat, blank line, one line per segment), with a non-empty label k put
// as " [label]" after segment k's time code, where the transcript window shows it. Without
// labels it is transcript.txt byte for byte.
std::string labelledTranscriptText(const std::vector<Segment>& segments, bool macLabels,
                                   std::string_view caveat, const std::vector<std::string>& speakerLabels);

}  // namespace purrnote
