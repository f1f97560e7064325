/*
 * Groups timed tokens into text segments in one forward pass. A segment closes before a word that
 * follows a sentence end, a long pause or that would make it too long; an overlong one reached in
 * mid-word is cut at its latest word start. Each closed range is joined into one text with its
 * times.
 */
#include "transcription/token_segments.h"

#include <algorithm>
#include <string_view>

namespace purrnote {

namespace {

constexpr std::int64_t longestPause = 60;  // hundredths of a second
constexpr std::int64_t longestSegment = 1500;
constexpr std::string_view wordMark = "\xE2\x96\x81";  // U+2581

bool control(std::string_view piece) {
  return piece == "<unk>" || piece == "<s>" || piece == "</s>";
}

std::string pieceText(std::string_view piece) {
  if (control(piece)) return {};
  std::string text;
  // Each three-byte mark becomes one space and other bytes are copied unchanged, so "▁the" gives "
  // the".
  for (std::size_t at = 0; at < piece.size();) {
    if (piece.substr(at, wordMark.size()) == wordMark) {
      text += ' ';
      at += wordMark.size();
    } else {
      text += piece[at++];
    }
  }
  return text;
}

bool endsSentence(const TimedToken& token) {
  std::string_view text = token.piece;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text.ends_with('.') || text.ends_with('!') || text.ends_with('?') || text.ends_with("\xE2\x80\xA6");
}

// Needs at least one token, which close() ensures by skipping empty ranges.
RecognisedText joined(std::span<const TimedToken> tokens) {
  RecognisedText segment{tokens.front().t0, tokens.front().t1, {}};
  for (const TimedToken& token : tokens) {
    segment.t1 = std::max(segment.t1, token.t1);
    segment.text += pieceText(token.piece);
  }
  return segment;
}

}  // namespace

std::vector<RecognisedText> tokenSegments(std::span<const TimedToken> tokens) {
  std::vector<RecognisedText> segments;
  std::size_t begin = 0;     // the open segment's first token
  std::size_t lastWord = 0;  // its latest word start after the first token, or begin
  const auto close = [&](std::size_t end) {
    if (end > begin) segments.push_back(joined(tokens.subspan(begin, end - begin)));
    begin = end;
    lastWord = end;
  };
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TimedToken& token = tokens[i];
    if (i > begin) {
      const TimedToken& previous = tokens[i - 1];
      const bool tooLong = token.t1 - tokens[begin].t0 > longestSegment;
      // The pause must exceed the limit: after a token ending at 200, a word starting at 261
      // splits and one at 260 does not.
      if (token.wordStart && (endsSentence(previous) || token.t0 - previous.t1 > longestPause || tooLong))
        close(i);
      else if (tooLong)
        close(lastWord > begin ? lastWord : i);
    }
    // Runs after any close, so a word that opens a segment is not recorded as a cut point within
    // it.
    if (token.wordStart && i > begin) lastWord = i;
  }
  close(tokens.size());
  return segments;
}

}  // namespace purrnote
