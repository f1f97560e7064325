// The ways a transcript can be handed on, as the export dialog offers them.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "export/exported_transcript.h"

namespace purrnote {

enum class ExportFormat {
  package,    // a folder with the three package files
  document,   // Word document
  subtitles,  // WebVTT
  markdown,
};

struct ExportChoice {
  ExportFormat format;
  std::wstring_view name;       // as the dialog lists it: short, since its list is narrow
  std::wstring_view extension;  // empty for the package folder
};

inline constexpr std::array<ExportChoice, 4> exportChoices{{
    {ExportFormat::package, L"Папка транскрипта", L""},
    {ExportFormat::document, L"Документ Word (DOCX)", L".docx"},
    {ExportFormat::subtitles, L"Субтитры (WebVTT)", L".vtt"},
    {ExportFormat::markdown, L"Markdown (MD)", L".md"},
}};

// The file's bytes in one of the file formats (not the package folder).
std::string exportBytes(ExportFormat format, const ExportedTranscript& transcript);

}  // namespace purrnote
