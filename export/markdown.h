// The transcript as Markdown: a heading, the date and length, the caveat and one paragraph per line.
#pragma once

#include <string>
#include <string_view>

#include "export/exported_transcript.h"

namespace purrnote {

// Text that reads as itself in CommonMark: characters that would start markup are escaped with
// a backslash, line breaks and control characters become spaces.
std::string markdownText(std::string_view text);

std::string markdown(const ExportedTranscript& transcript);

}  // namespace purrnote
