/*
 * Checks the writers that turn a transcript into Markdown, WebVTT, a Word document and labelled
 * copy text, along with the zip archive and the UTF-8 repair beneath them. The meeting fixture is
 * compared with stored files, while hostile strings, which have no stored answer, are judged by
 * the structure of the output. Archives are read back through readZip, and its fault has to be
 * empty before the entries mean anything.
 */
#include <gtest/gtest.h>

#include <functional>

#include "export/docx.h"
#include "export/export_formats.h"
#include "export/labelled_text.h"
#include "export/markdown.h"
#include "export/utf8_text.h"
#include "export/webvtt.h"
#include "export/zip_archive.h"
#include "foundation/text.h"
#include "tests/export/export_fixture.h"
#include "tests/export/zip_reader.h"

namespace purrnote {
namespace {

using testing::fixtureFile;
using testing::meetingFixture;
using testing::readZip;

// Each written form of the meeting against the file a person checked line by line.
TEST(ExportWriters, MeetingMatchesTheCheckedFiles) {
  const testing::MeetingFixture meeting = meetingFixture();
  ASSERT_EQ(meeting.labels.size(), 5u);
  const struct {
    const wchar_t* expected;
    std::function<std::string()> write;
  } forms[] = {
      {L"meeting.md", [&] { return markdown(meeting.exported); }},
      {L"meeting.vtt", [&] { return webVtt(meeting.exported); }},
      {L"meeting-document.xml", [&] { return docxDocumentXml(meeting.exported); }},
      {L"meeting-copy.txt",
       [&] {
         // The copy text is built from the raw segments and the review's labels, not from the
         // exported transcript the other forms use.
         return labelledTranscriptText(meeting.content.segments, meeting.content.macLabels,
                                       meeting.content.caveat, meeting.labels);
       }},
  };
  for (const auto& form : forms) EXPECT_EQ(form.write(), fixtureFile(form.expected)) << utf8(form.expected);
}

TEST(ExportWriters, CopyWithoutLabelsIsThePackageText) {
  const testing::MeetingFixture meeting = meetingFixture();
  // An empty label list must give the package's own transcript.txt byte for byte.
  EXPECT_EQ(labelledTranscriptText(meeting.content.segments, false, meeting.content.caveat, {}),
            fixtureFile(L"meeting\\transcript.txt"));
  // A review that covers only some segments labels only those.
  const std::string partly =
      labelledTranscriptText(meeting.content.segments, false, meeting.content.caveat, {"", "Ирина"});
  EXPECT_NE(partly.find("[00:00:00,000] [Микрофон] Добрый"), std::string::npos);
  // Labels go by position in the segment list, which is not in time order. The second label
  // therefore lands on the line at 21 s, although the meeting has lines at 1.5, 6.5 and 13 s.
  EXPECT_NE(partly.find("[00:00:21,000] [Ирина] [Микрофон] Спасибо"), std::string::npos);
}

TEST(ExportWriters, WordDocumentIsASoundOfficePackage) {
  const testing::MeetingFixture meeting = meetingFixture();
  const testing::ReadZip zip = readZip(exportBytes(ExportFormat::document, meeting.exported));
  // Stops the test at once, since the lookups below would throw on an archive that could not be
  // read.
  ASSERT_EQ(zip.fault, "");
  // Office finds the content types first; every part it names is there.
  ASSERT_FALSE(zip.names.empty());
  EXPECT_EQ(zip.names.front(), "[Content_Types].xml");
  for (const char* part : {"_rels/.rels", "word/document.xml", "word/styles.xml",
                           "word/_rels/document.xml.rels", "docProps/core.xml"})
    EXPECT_EQ(zip.files.count(part), 1u) << part;
  // The content types name parts with a leading slash, while the zip entries have none.
  for (const char* named : {"/word/document.xml", "/word/styles.xml", "/docProps/core.xml"})
    EXPECT_NE(zip.files.at("[Content_Types].xml").find(named), std::string::npos) << named;
  // The same stored file is used for docxDocumentXml above, so packing must not alter the XML.
  EXPECT_EQ(zip.files.at("word/document.xml"), fixtureFile(L"meeting-document.xml"));
  EXPECT_NE(
      zip.files.at("docProps/core.xml").find("<dc:title>Планёрка &lt;отдел&gt; &amp; «бюджет»</dc:title>"),
      std::string::npos);
}

TEST(ExportWriters, ZipHoldsEmptyLargeAndIncompressibleEntries) {
  std::string noise(3 << 20, '\0');
  std::uint32_t state = 1;
  // Unsigned arithmetic wraps, so the sequence is well defined and the same on every run. The top
  // byte is taken because the low bits of such a generator repeat after short periods.
  for (char& c : noise) c = static_cast<char>((state = state * 1664525u + 1013904223u) >> 24);
  const std::string archive =
      zipArchive({{"empty", ""}, {"noise", noise}, {"text", std::string(5 << 20, 'a')}});
  const testing::ReadZip zip = readZip(archive);
  ASSERT_EQ(zip.fault, "");
  EXPECT_EQ(zip.names, (std::vector<std::string>{"empty", "noise", "text"}));
  EXPECT_EQ(zip.files.at("empty"), "");
  EXPECT_EQ(zip.files.at("noise"), noise);
  EXPECT_EQ(zip.files.at("text").size(), 5u << 20);
  // Equal entries must give equal archives, byte for byte.
  EXPECT_EQ(zipArchive({{"x", "same"}}), zipArchive({{"x", "same"}}));
}

// Code points XML 1.0 refuses even as references.
bool validXml(std::string_view text) {
  bool valid = true;
  forEachCodePoint(text, [&](char32_t c) {
    // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0 allows.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) valid = false;
  });
  // The repair changes only ill-formed text, so getting the same bytes back proves the input was
  // well formed already.
  return valid && wellFormedUtf8(text) == text;
}

// Outside text that has broken documents: each must leave every format valid.
TEST(ExportWriters, HostileTextKeepsEveryFormatValid) {
  using namespace std::string_literals;
  const std::string longLine(1 << 20, 'x');
  const struct {
    const char* name;
    // A std::string, so that the NUL row keeps the bytes after its zero. In the control character
    // row "b" is a literal of its own, because a hex escape swallows every hex digit after it and
    // \x7fb would be out of range.
    std::string text;
  } cases[] = {
      {"control characters",
       "a\x01\x02\x0b\x0c\x1f\x7f"
       "b"},
      {"NUL", "до\0после"s},
      {"markup", "<w:p>&amp; \"q\" 'a' ]]> <v Кто>"},
      {"cue arrow", "one --> two"},
      {"arrow with the tag's end", "ends in --"},
      {"line breaks", "first\r\nsecond\n\nthird\rfourth"},
      {"emoji", "😺👋🏽 👨‍👩‍👧"},
      {"ill-formed UTF-8", "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82 end"},
      {"non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF"},
      {"very long line", longLine},
  };
  for (const auto& row : cases) {
    // The hostile text goes in as title, date, first line, caveat and first label at once. The
    // second segment is the witness: its plain "ok" must come out whole after the hostile one.
    const ExportedTranscript exported =
        exportedTranscript(row.text, row.text, 10, {{0, 1, row.text, "mono"}, {1, 2, "ok", "mono"}}, false,
                           row.text, {row.text});
    const std::string xml = docxDocumentXml(exported);
    EXPECT_TRUE(validXml(xml)) << row.name;
    EXPECT_EQ(xml.find("<v"), std::string::npos) << row.name;
    // XML forbids a bare "]]>" in character data, even outside a CDATA section.
    EXPECT_EQ(xml.find("]]>"), std::string::npos) << row.name;
    EXPECT_EQ(readZip(docxPackage(exported)).fault, "") << row.name;

    const std::string vtt = webVtt(exported);
    EXPECT_EQ(wellFormedUtf8(vtt), vtt) << row.name;
    // The header, the note and one block per cue; a blank line or an arrow inside would split them.
    std::size_t blocks = 0, arrows = 0;
    for (std::size_t at = vtt.find("\n\n"); at != std::string::npos; at = vtt.find("\n\n", at + 2)) ++blocks;
    for (std::size_t at = vtt.find("-->"); at != std::string::npos; at = vtt.find("-->", at + 3)) ++arrows;
    // Header, note and two cues, each closed by a blank line, make four. A blank line let through
    // from the "line breaks" text would raise the count.
    EXPECT_EQ(blocks, 4u) << row.name;
    // One arrow for each cue's timing line. A label ending in "--" would form another with the ">"
    // that closes its voice tag.
    EXPECT_EQ(arrows, 2u) << row.name;
    // The label list ends before the second segment, so its voice falls back to the name of its
    // source.
    EXPECT_NE(vtt.find("\n2\n00:00:01.000 --> 00:00:02.000\n<v Моно>ok\n"), std::string::npos) << row.name;

    const std::string md = markdown(exported);
    EXPECT_EQ(wellFormedUtf8(md), md) << row.name;
    // Markdown writes the milliseconds after a comma, WebVTT after a dot.
    EXPECT_NE(md.find("\n\n`00:00:01,000` **Моно:** ok\n\n"), std::string::npos) << row.name;
  }
}

TEST(ExportWriters, TextIsEscapedForEachFormat) {
  // The two formats differ on the same input: a tab stays in XML but becomes a space in Markdown,
  // and \x01 turns into U+FFFD in one and a space in the other. Markdown leaves quotes alone, as
  // well as marks such as "1." and "-" inside a line.
  const struct {
    std::string_view in, xml, markdown;
  } cases[] = {
      {"a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;",
       "a \\& b \\< c \\> d \"e\" 'f'"},
      {"*_`[x](y)#|~\\", "*_`[x](y)#|~\\", "\\*\\_\\`\\[x\\](y)\\#\\|\\~\\\\"},
      {"Привет, мир. 1. - + !", "Привет, мир. 1. - + !", "Привет, мир. 1. - + !"},
      {"tab\there", "tab\there", "tab here"},
      {"\x01", "\xEF\xBF\xBD", " "},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(xmlText(row.in), row.xml) << row.in;
    EXPECT_EQ(markdownText(row.in), row.markdown) << row.in;
  }
}

TEST(ExportWriters, IllFormedUtf8BecomesReplacementCharacters) {
  // Each bad byte gets a replacement of its own, not one for the whole sequence: the four bytes F4
  // 90 80 80 give four. A valid character after a broken sequence survives, as the "x" does.
  const struct {
    std::string_view in, out;
  } cases[] = {
      {"plain ё 😺", "plain ё 😺"},
      {"\x80", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // a surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // cut short at the end
      {"\xE2\x82x", "\xEF\xBF\xBD\xEF\xBF\xBDx"},
  };
  for (const auto& row : cases) EXPECT_EQ(wellFormedUtf8(row.in), row.out);
}

TEST(ExportWriters, LinesFollowTheTimeWithTheirOwnVoices) {
  const testing::MeetingFixture meeting = meetingFixture();
  std::vector<std::string> seen;
  for (const ExportedLine& line : meeting.exported.lines)
    seen.push_back(timestamp(line.start) + " " + line.voice);
  // The lines are sorted by start time, unlike the segments they come from. The one at 13 s has no
  // name because no voice in the fixture's analysis covers it.
  EXPECT_EQ(seen, (std::vector<std::string>{"00:00:00,000 Ирина", "00:00:01,500 Анна Петрова",
                                            "00:00:06,500 Борис <Б.> & Co", "00:00:13,000 Голос не определён",
                                            "00:00:21,000 Ирина"}));
  // Without a review the source labels stand; an empty title and caveat get the usual ones.
  const ExportedTranscript bare = exportedTranscript("", "", 3725.4, meeting.content.segments, true, "", {});
  EXPECT_EQ(bare.title, "Транскрипт");
  EXPECT_EQ(bare.caveat, builtInCaveat);
  EXPECT_EQ(bare.lines[1].voice, "Звук Mac");
  // 3725.4 s is 1 h, 2 min and 5 s, with the fraction dropped. A negative length counts as zero,
  // and 360000 s shows that hours grow to three digits instead of wrapping.
  EXPECT_EQ(lengthText(3725.4), "01:02:05");
  EXPECT_EQ(lengthText(-1), "00:00:00");
  EXPECT_EQ(lengthText(360000), "100:00:00");
}

}  // namespace
}  // namespace purrnote
