// The transcript as a Word document (Office Open XML): a heading with title, date and length,
// the caveat, then one paragraph per line with its time code and voice.
#pragma once

#include <string>
#include <string_view>

#include "export/exported_transcript.h"

namespace purrnote {

// Character data for XML 1.0: markup characters as entities, and characters XML cannot carry at
// all (control characters but tab, line feed and carriage return; U+FFFE, U+FFFF) as U+FFFD.
std::string xmlText(std::string_view text);

// word/document.xml of the document.
std::string docxDocumentXml(const ExportedTranscript& transcript);

// The whole .docx file.
std::string docxPackage(const ExportedTranscript& transcript);

}  // namespace purrnote
