// Fuzzes the export writers with arbitrary transcript text: every format must stay valid, so
// outside text may never add a paragraph, a cue, a tag or a broken zip entry of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/docx.h"
#include "export/markdown.h"
#include "export/utf8_text.h"
#include "export/webvtt.h"
#include "tests/export/zip_reader.h"

namespace {

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size()))
    ++found;
  return found;
}

bool xmlCharactersOnly(std::string_view text) {
  bool valid = purrnote::wellFormedUtf8(text) == text;
  purrnote::forEachCodePoint(text, [&](char32_t c) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) valid = false;
  });
  return valid;
}

void check(bool holds) {
  if (!holds) __builtin_trap();
}

}  // namespace

// Fields are separated by 0xFF bytes (never part of UTF-8): title, date, caveat, then each
// segment's text and speaker label in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> fields;
  for (std::size_t from = 0;;) {
    const std::size_t to = input.find('\xFF', from);
    fields.emplace_back(
        input.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    if (to == std::string_view::npos) break;
    from = to + 1;
  }
  fields.resize(std::max<std::size_t>(fields.size(), 3));
  std::vector<purrnote::Segment> segments;
  std::vector<std::string> labels;
  static const char* const sources[] = {"microphone", "mac", "mono"};
  for (std::size_t i = 3; i < fields.size(); i += 2) {
    const double start = static_cast<double>(segments.size());
    segments.push_back({start, start + 0.5, fields[i], sources[segments.size() % 3]});
    labels.push_back(i + 1 < fields.size() ? fields[i + 1] : std::string());
  }
  const purrnote::ExportedTranscript exported =
      purrnote::exportedTranscript(fields[0], fields[1], 60, segments, false, fields[2], labels);
  const std::size_t lines = segments.size();

  const std::string xml = purrnote::docxDocumentXml(exported);
  check(xmlCharactersOnly(xml));
  check(count(xml, "<w:p>") == lines + 3 + (exported.date.empty() ? 0 : 1));
  check(count(xml, "<w:t ") == count(xml, "</w:t>"));
  check(count(xml, "<") == count(xml, ">"));
  const purrnote::testing::ReadZip zip = purrnote::testing::readZip(purrnote::docxPackage(exported));
  check(zip.fault.empty() && zip.files.at("word/document.xml") == xml);
  check(xmlCharactersOnly(zip.files.at("docProps/core.xml")));

  const std::string vtt = purrnote::webVtt(exported);
  check(purrnote::wellFormedUtf8(vtt) == vtt);
  check(count(vtt, "-->") == lines);
  check(count(vtt, "\n\n") == lines + 2);
  // The note is a comment, not markup: only the cues after it must hold exactly their own tag.
  const std::size_t cues = vtt.find("\n\n", vtt.find("NOTE\n"));
  check(count(std::string_view(vtt).substr(cues), "<v ") == lines);

  const std::string md = purrnote::markdown(exported);
  check(purrnote::wellFormedUtf8(md) == md);
  check(count(md, "\n\n`") == lines);
  check(count(md, "\n# ") == 0 && md.starts_with("# "));
  return 0;
}
