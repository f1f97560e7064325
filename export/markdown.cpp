// Markdown with every outside text escaped, so that a transcript never turns into markup.
#include "export/markdown.h"

#include <string_view>

#include "export/utf8_text.h"

namespace purrnote {

namespace {

// Emphasis, code, links, HTML, entities, headings' closing marks, and the tables and
// strike-through of the common extensions. Text never starts a line, so list and quote marks
// need no escape.
constexpr std::string_view special = "\\`*_[]<>&#|~";

}  // namespace

std::string markdownText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t point) {
    if (point < 0x80 && special.find(static_cast<char>(point)) != std::string_view::npos) out += '\\';
    appendUtf8(out, point < 0x20 || point == 0x7F ? U' ' : point);
  });
  return out;
}

std::string markdown(const ExportedTranscript& transcript) {
  // Appended piece by piece: GCC 12 warns falsely about "literal" + temporary string.
  std::string out = "# ";
  out.append(markdownText(transcript.title)).append("\n\n");
  if (!transcript.date.empty()) out.append("- Дата: ").append(markdownText(transcript.date)).append("\n");
  out.append("- Длительность: ").append(lengthText(transcript.duration)).append("\n\n*");
  out.append(markdownText(transcript.caveat)).append("*\n\n");
  for (const ExportedLine& line : transcript.lines) {
    out.append("`").append(timestamp(line.start)).append("` **").append(markdownText(line.voice));
    out.append(":** ").append(markdownText(line.text)).append("\n\n");
  }
  return out;
}

}  // namespace purrnote
