// Choosing the writer of a file format.
#include "export/export_formats.h"

#include "export/docx.h"
#include "export/markdown.h"
#include "export/webvtt.h"
#include "foundation/errors.h"

namespace purrnote {

std::string exportBytes(ExportFormat format, const ExportedTranscript& transcript) {
  switch (format) {
    case ExportFormat::document: return docxPackage(transcript);
    case ExportFormat::subtitles: return webVtt(transcript);
    case ExportFormat::markdown: return markdown(transcript);
    // The package is a folder of files, not one byte string, so it leaves the switch and ends in
    // the failure below, as would a value outside the enumeration.
    case ExportFormat::package: break;
  }
  fail("Не удалось экспортировать транскрипт.");
}

}  // namespace purrnote
