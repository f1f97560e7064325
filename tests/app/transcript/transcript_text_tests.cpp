/*
 * Checks the text side of the transcript window without opening a window or an audio device.
 * renderTranscriptText turns segments into one string plus a span per segment, and transcriptRtf,
 * linkAtPosition, spanAtPosition and sameLinks work from those spans. Positions count UTF-16 units
 * with a single carriage return per line break, so an offset in the string can serve as an offset
 * in the editor. The other tests cover times: which segments play at a moment, how player answers
 * are parsed, and how milliseconds become clock text and slider steps.
 */
#include <gtest/gtest.h>

#include "app/transcript/transcript_text.h"
#include "foundation/text.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

// Fills in the times only. The line and link positions keep their defaults, so these spans suit
// spansAt and sameLinks but not the position lookups.
std::vector<TranscriptSpan> spansOf(const std::vector<std::pair<double, double>>& times) {
  std::vector<TranscriptSpan> spans;
  for (const auto& [start, end] : times) {
    TranscriptSpan span;
    span.start = start;
    span.end = end;
    spans.push_back(span);
  }
  return spans;
}

TEST(TranscriptTextTest, RichTextUsesSingleCarriageReturnsAndNoNul) {
  // A line break of either style shrinks to one position: "a\r\n\r\nb\n" goes from seven units to
  // five. NUL and other control characters are replaced one for one, while a tab stays. The NUL
  // case passes its length of 3, because a plain literal would end at the NUL, and its expected
  // text is split in two so that "b" is not read as another hex digit of \xFFFD.
  const struct {
    std::wstring in, out;
  } cases[] = {
      {L"a\nb", L"a\rb"},
      {L"a\r\nb", L"a\rb"},
      {L"a\rb", L"a\rb"},
      {L"a\r\n\r\nb\n", L"a\r\rb\r"},
      {std::wstring(L"a\0b", 3),
       L"a\xFFFD"
       L"b"},
      {L"😺", L"😺"},
      {L"a\tb\x01\x1F", L"a\tb\xFFFD\xFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(richText(c.in), c.out);
}

TEST(TranscriptTextTest, EachSegmentIsOneLineWithItsTimeCodeAsTheLink) {
  const std::vector<Segment> segments{{1, 4, "Привет", "microphone"},
                                      {2.5, 5, "Ответ\nвторой строкой", "mac"}};
  // A speaker's name is typed by the user: its control characters hold one position each too.
  const RenderedTranscript rendered =
      renderTranscriptText(segments, true, "Проверьте.", {"", std::string("Ан\r\nна") + std::string(1, '\0')});
  // The caveat is followed by two returns, which leaves an empty line before the first segment.
  // The empty first speaker label adds no brackets. The second argument picks the name of the
  // "mac" source: true gives [Звук Mac], false gives [Звук ПК] as in the RTF test below.
  const std::wstring expected =
      L"Проверьте.\r\r"
      L"[00:00:01,000] [Микрофон] Привет\r"
      L"[00:00:02,500] [Ан\rна\xFFFD] [Звук Mac] Ответ\rвторой строкой\r";
  EXPECT_EQ(rendered.text, expected);
  ASSERT_EQ(rendered.spans.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const TranscriptSpan& span = rendered.spans[k];
    // The link range is half-open and leaves out the brackets, whereas lineStart is the opening
    // bracket itself and lineEnd is the index of a return.
    EXPECT_EQ(rendered.text.substr(span.linkStart, span.linkEnd - span.linkStart),
              k == 0 ? L"00:00:01,000" : L"00:00:02,500");
    EXPECT_EQ(rendered.text[span.lineStart], L'[');
    EXPECT_EQ(rendered.text[span.lineEnd], L'\r');
    EXPECT_EQ(span.start, segments[k].start);
    EXPECT_EQ(span.end, segments[k].end);
  }
  // The built-in caveat stands in for an empty one.
  EXPECT_EQ(renderTranscriptText({}, false, "").text.find(L"Автоматический текст"), 0u);
}

TEST(TranscriptTextTest, RtfUnderlinesEachTimeCodeInTheLinkColourAndEscapesTheRest) {
  const RenderedTranscript rendered =
      renderTranscriptText({{1, 2, "{Ц}\\ \xF0\x9F\x98\xBA", "microphone"}, {3, 4, "b", "mac"}}, false, "");
  const std::string head =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Segoe UI;}}{\\colortbl;\\red1\\green2\\blue3;"
      "\\red255\\green164\\blue183;}\\uc0\\f0\\fs21\\cf1 ";
  // The built-in caveat precedes this position, so it is absent from the expected RTF. In the
  // escapes the space after each number is a delimiter, hence two spaces where the text has one.
  // Units above 32767 are written as signed 16-bit numbers: 0xD83D is 55357 - 65536 = -10179.
  const auto first = static_cast<std::size_t>(rendered.spans[0].lineStart);
  EXPECT_EQ(
      transcriptRtf(rendered.text, rendered.spans, first, 0x030201, 0xB7A4FF),
      head +
          "[{\\cf2\\ul 00:00:01,000}] [\\u1052 \\u1080 \\u1082 \\u1088 \\u1086 \\u1092 \\u1086 \\u1085 ] "
          "\\{\\u1062 \\}\\\\ \\u-10179 \\u-8646 \\par\n"
          "[{\\cf2\\ul 00:00:03,000}] [\\u1047 \\u1074 \\u1091 \\u1082  \\u1055 \\u1050 ] b\\par\n}");
  // From the second line on, as the live text grows.
  const auto second = static_cast<std::size_t>(rendered.spans[1].lineStart);
  EXPECT_EQ(
      transcriptRtf(rendered.text, rendered.spans, second, 0x030201, 0xB7A4FF),
      head + "[{\\cf2\\ul 00:00:03,000}] [\\u1047 \\u1074 \\u1091 \\u1082  \\u1055 \\u1050 ] b\\par\n}");
}

// The result is an index into the spans, or -1. linkEnd already lies outside the link, and
// positions past the text or an empty list give -1 too.
TEST(TranscriptTextTest, LinkAtAPositionIsOnlyWithinATimeCode) {
  const RenderedTranscript rendered =
      renderTranscriptText({{1, 2, "a", "microphone"}, {3, 4, "b", "mac"}}, false, "Проверьте.");
  const TranscriptSpan& first = rendered.spans[0];
  const TranscriptSpan& second = rendered.spans[1];
  const struct {
    std::int32_t position;
    int span;
  } cases[] = {{0, -1},
               {first.lineStart, -1},
               {first.linkStart, 0},
               {first.linkEnd - 1, 0},
               {first.linkEnd, -1},
               {first.lineEnd, -1},
               {second.linkStart, 1},
               {second.linkEnd - 1, 1},
               {second.linkEnd, -1},
               {second.lineEnd + 5, -1}};
  for (const auto& c : cases) EXPECT_EQ(linkAtPosition(rendered.spans, c.position), c.span) << c.position;
  EXPECT_EQ(linkAtPosition({}, 3), -1);
}

TEST(TranscriptTextTest, SpansAtATime) {
  const auto spans = spansOf({{1, 4}, {2, 5}, {6, 8}});
  // A start counts as playing and an end does not: at 2 both segments play, at 4 only the second.
  // When nothing plays, the answer is the segment that ended last (5.5 gives 1), or the first one
  // before any has started.
  const struct {
    double t;
    std::vector<std::size_t> expected;
  } cases[] = {{0, {0}}, {2, {0, 1}}, {4, {1}}, {5.5, {1}}, {8, {2}}, {100, {2}}};
  for (const auto& c : cases) EXPECT_EQ(spansAt(c.t, spans), c.expected) << c.t;
  EXPECT_TRUE(spansAt(1, {}).empty());
  // Equal starts keep segment order; equal ends pick the later one.
  EXPECT_EQ(spansAt(1.5, spansOf({{1, 2}, {1, 3}, {0, 4}})), (std::vector<std::size_t>{2, 0, 1}));
  EXPECT_EQ(spansAt(9, spansOf({{1, 3}, {2, 3}})), std::vector<std::size_t>{1});
}

TEST(TranscriptTextTest, SpanAtACaretPosition) {
  std::vector<TranscriptSpan> spans(2);
  spans[0].lineStart = 10;
  spans[0].lineEnd = 20;
  spans[1].lineStart = 21;
  spans[1].lineEnd = 30;
  // Unlike a link, a line includes its end: a caret at 20, just before the line break, still
  // belongs to span 0.
  const struct {
    std::int32_t position;
    int expected;
  } cases[] = {{0, -1}, {10, 0}, {20, 0}, {21, 1}, {30, 1}, {31, -1}};
  for (const auto& c : cases) EXPECT_EQ(spanAtPosition(spans, c.position), c.expected) << c.position;
}

TEST(TranscriptTextTest, MciAnswersAndTheClock) {
  // The whole answer must be decimal digits that fit 32 bits, so 4294967295 passes and one more
  // does not. A sign, a space or a trailing letter makes it no value rather than a partial one.
  const struct {
    std::wstring answer;
    std::optional<std::uint32_t> value;
  } cases[] = {{L"0", 0u},
               {L"1500", 1500u},
               {L"4294967295", 4294967295u},
               {L"4294967296", std::nullopt},
               {L"", std::nullopt},
               {L"12a", std::nullopt},
               {L"-1", std::nullopt},
               {L" 1", std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(mediaTime(c.answer), c.value) << std::string(c.answer.begin(), c.answer.end());
  // Milliseconds are cut off, not rounded, and hours neither wrap nor stop at two digits:
  // 360000999 ms is 100 hours and 999 ms.
  EXPECT_EQ(clockText(3661000), L"01:01:01");
  EXPECT_EQ(clockText(0), L"00:00:00");
  EXPECT_EQ(clockText(360000999), L"100:00:00");
}

TEST(TranscriptTextTest, SliderStepsReachTheEnd) {
  // One step is 100 ms and a started step counts, so 10050 ms needs 101 steps. The position at the
  // very end must be the last step, 101, although 10050 / 100 rounds down to 100.
  EXPECT_EQ(sliderRange(10000), 100u);
  EXPECT_EQ(sliderRange(10050), 101u);
  EXPECT_EQ(sliderPosition(5000, 10050), 50u);
  EXPECT_EQ(sliderPosition(10050, 10050), 101u);
  EXPECT_EQ(sliderPosition(10000, 10000), 100u);
  TranscriptSpan span;
  span.start = 2.0004;
  // Seconds become whole milliseconds, held between 0 and the length of the audio: 2.0004 s gives
  // 2000, 20 s is cut to 10000 and -1 s is raised to 0.
  EXPECT_EQ(spanTarget(span, 10000), 2000u);
  span.start = 20;
  EXPECT_EQ(spanTarget(span, 10000), 10000u);
  span.start = -1;
  EXPECT_EQ(spanTarget(span, 10000), 0u);
}

TEST(TranscriptTextTest, SameLinksComparesOnlyLinkRanges) {
  auto before = spansOf({{1, 2}, {3, 4}});
  auto after = before;
  after[1].end = 5.3;
  EXPECT_TRUE(sameLinks(before, after));
  after[1].linkEnd = 7;
  EXPECT_FALSE(sameLinks(before, after));
  // The altered span is the one removed, so what remains equals before[0] and only the count
  // differs.
  after.pop_back();
  EXPECT_FALSE(sameLinks(before, after));
}

// Russian is typed in either case and with or without "ё"; positions stay those of the text.
TEST(TranscriptTextTest, SearchIgnoresCaseAndTheDotsOfYo) {
  const std::wstring text = L"[00:00:01,000] Кот и ЁЖИК\r[00:00:02,000] ёлка";
  struct Case {
    const wchar_t* wanted;
    std::optional<std::wstring> found;
  };
  // The expected text is the spelling in the transcript, not the one typed. An empty search finds
  // nothing, where std::wstring::find would report a match at 0.
  const Case cases[] = {
      {L"кот", L"Кот"},   {L"КОТ И", L"Кот и"}, {L"ежик", L"ЁЖИК"},        {L"ЁЖИК", L"ЁЖИК"},
      {L"елка", L"ёлка"}, {L"Ёлка", L"ёлка"},   {L"собака", std::nullopt}, {L"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.wanted));
    const std::optional<TextMatch> match = findIgnoringCase(text, c.wanted);
    // Must stop the test on a mismatch, since c.found is dereferenced below whenever there is a
    // match.
    ASSERT_EQ(match.has_value(), c.found.has_value());
    if (match) {
      EXPECT_EQ(text.substr(match->start, match->end - match->start), *c.found);
    }
  }
}

}  // namespace
}  // namespace purrnote
