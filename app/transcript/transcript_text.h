// What the transcript window shows, as text and positions: lines, time-code links, the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/transcript.h"

namespace purrnote {

// Where one segment's line lies in the window text, in UTF-16 units with CR line breaks.
struct TranscriptSpan {
  std::int32_t linkStart = 0;  // just after the line's "["
  std::int32_t linkEnd = 0;    // the line's first "]"
  std::int32_t lineStart = 0;
  std::int32_t lineEnd = 0;  // after the last character, without the line break
  double start = 0;
  double end = 0;
};

struct RenderedTranscript {
  std::wstring text;
  std::vector<TranscriptSpan> spans;
};

// LF and CR LF become one CR; NUL and the other control characters but tab become U+FFFD, so
// that every character holds one position in the editor however it is inserted.
std::wstring richText(std::wstring_view text);

// The caveat, a blank line, then one line per segment. A non-empty speaker label k is put
// after segment k's time code. Fails when the text would not fit the editor's 32-bit range.
RenderedTranscript renderTranscriptText(const std::vector<Segment>& segments, bool macLabels,
                                        std::string_view caveat,
                                        const std::vector<std::string>& speakerLabels = {});

// `text` from position `from` on as RTF for one insertion into the editor: Segoe UI at 14 px, the
// text colour, and each span's time code underlined in the link colour (colours as 0x00BBGGRR).
// Positions in the editor stay those of `text`. Spans are in text order.
std::string transcriptRtf(std::wstring_view text, const std::vector<TranscriptSpan>& spans, std::size_t from,
                          std::uint32_t textColour, std::uint32_t linkColour);

// The span whose time code holds the position (linkStart <= p < linkEnd); -1 when none does.
// Spans are in text order.
int linkAtPosition(const std::vector<TranscriptSpan>& spans, std::int32_t position);

// The spans playing at t seconds, by start; when none, the last one that ended before t, else
// the first one. Empty spans give nothing.
std::vector<std::size_t> spansAt(double t, const std::vector<TranscriptSpan>& spans);

// The first span whose line holds the position; -1 when none does.
int spanAtPosition(const std::vector<TranscriptSpan>& spans, std::int32_t position);

// Whether the new spans keep every link where it was, so that the text need not be set again.
bool sameLinks(const std::vector<TranscriptSpan>& before, const std::vector<TranscriptSpan>& after);

// An MCI answer in milliseconds: digits only, below 2^32.
std::optional<std::uint32_t> mediaTime(std::wstring_view answer);

// "HH:MM:SS" with unreduced hours.
std::wstring clockText(std::uint32_t milliseconds);

// One slider step is 100 ms; the end stays reachable when the length is not a multiple.
std::uint32_t sliderRange(std::uint32_t length);
std::uint32_t sliderPosition(std::uint32_t position, std::uint32_t length);

struct TextMatch {
  std::int32_t start = 0;
  std::int32_t end = 0;  // exclusive
};

// The first occurrence of `wanted` in `text`, ignoring case by the user's language and treating
// "ё" as "е"; nothing for an empty `wanted` or no match.
std::optional<TextMatch> findIgnoringCase(std::wstring_view text, std::wstring_view wanted);

// Where a click on a span's time code seeks to, in milliseconds.
std::uint32_t spanTarget(const TranscriptSpan& span, std::uint32_t length);

}  // namespace purrnote
