// The transcript window's text model: rendering, spans at a time, MCI numbers and the clock.
#include "app/transcript/transcript_text.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "foundation/errors.h"
#include "foundation/text.h"

namespace purrnote {

std::wstring richText(std::wstring_view text) {
  std::wstring result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    if (c == L'\n')
      result.push_back(L'\r');
    else if (c < 0x20 && c != L'\r' && c != L'\t')
      result.push_back(L'\xFFFD');
    else
      result.push_back(c);
  }
  return result;
}

RenderedTranscript renderTranscriptText(const std::vector<Segment>& segments, bool macLabels,
                                        std::string_view caveat,
                                        const std::vector<std::string>& speakerLabels) {
  RenderedTranscript rendered;
  rendered.text = richText(utf16(transcriptText({}, false, macLabels, caveat)));
  rendered.spans.reserve(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    std::wstring line = richText(utf16(transcriptLine(segments[k], macLabels)));
    const std::size_t close = line.find(L']');
    if (k < speakerLabels.size() && !speakerLabels[k].empty() && close != std::wstring::npos)
      line.insert(close + 1, L" [" + richText(utf16(speakerLabels[k])) + L"]");
    if (line.size() >= static_cast<std::size_t>(INT_MAX) - rendered.text.size())
      fail("Текст слишком длинный для окна транскрипта.");
    const auto lineStart = static_cast<std::int32_t>(rendered.text.size());
    const auto lineLength = static_cast<std::int32_t>(line.size());
    rendered.spans.push_back({lineStart + 1, lineStart + static_cast<std::int32_t>(close), lineStart,
                              lineStart + lineLength, segments[k].start, segments[k].end});
    rendered.text += line;
    rendered.text.push_back(L'\r');
  }
  return rendered;
}

namespace {

void appendColour(std::string& rtf, std::uint32_t colour) {
  char entry[48];
  std::snprintf(entry, sizeof entry, "\\red%u\\green%u\\blue%u;", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  rtf += entry;
}

void appendCharacter(std::string& rtf, wchar_t c) {
  if (c == L'\r') {
    rtf += "\\par\n";
  } else if (c == L'\t') {
    rtf += "\\tab ";
  } else if (c == L'\\' || c == L'{' || c == L'}') {
    rtf += '\\';
    rtf += static_cast<char>(c);
  } else if (c < 0x80) {
    rtf += static_cast<char>(c);
  } else {
    // \uN takes a signed 16-bit number; surrogate halves go one by one.
    rtf += "\\u" + std::to_string(static_cast<int>(static_cast<std::int16_t>(c))) + " ";
  }
}

}  // namespace

std::string transcriptRtf(std::wstring_view text, const std::vector<TranscriptSpan>& spans, std::size_t from,
                          std::uint32_t textColour, std::uint32_t linkColour) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fnil Segoe UI;}}{\\colortbl;";
  appendColour(rtf, textColour);
  appendColour(rtf, linkColour);
  // 14 px at 96 DPI is 10.5 points; the editor scales it by its DPI.
  rtf += "}\\uc0\\f0\\fs21\\cf1 ";
  rtf.reserve(rtf.size() + (text.size() - std::min(from, text.size())) * 7);
  auto span = std::lower_bound(spans.begin(), spans.end(), from, [](const TranscriptSpan& s, std::size_t at) {
    return static_cast<std::size_t>(s.linkStart) < at;
  });
  std::size_t i = from;
  while (i < text.size()) {
    while (span != spans.end() && static_cast<std::size_t>(span->linkStart) < i) ++span;
    if (span != spans.end() && static_cast<std::size_t>(span->linkStart) == i &&
        span->linkEnd > span->linkStart) {
      const std::size_t end = std::min(static_cast<std::size_t>(span->linkEnd), text.size());
      rtf += "{\\cf2\\ul ";
      for (; i < end; ++i) appendCharacter(rtf, text[i]);
      rtf += "}";
      ++span;
      continue;
    }
    appendCharacter(rtf, text[i++]);
  }
  rtf += "}";
  return rtf;
}

int linkAtPosition(const std::vector<TranscriptSpan>& spans, std::int32_t position) {
  const auto after =
      std::upper_bound(spans.begin(), spans.end(), position,
                       [](std::int32_t at, const TranscriptSpan& s) { return at < s.linkStart; });
  if (after == spans.begin()) return -1;
  const auto span = std::prev(after);
  return position < span->linkEnd ? static_cast<int>(span - spans.begin()) : -1;
}

std::vector<std::size_t> spansAt(double t, const std::vector<TranscriptSpan>& spans) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans[i].start <= t && t < spans[i].end) found.push_back(i);
  if (!found.empty()) {
    std::stable_sort(found.begin(), found.end(),
                     [&](std::size_t a, std::size_t b) { return spans[a].start < spans[b].start; });
    return found;
  }
  if (spans.empty()) return found;
  std::optional<std::size_t> ended;
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans[i].end <= t && (!ended || spans[i].end >= spans[*ended].end)) ended = i;
  if (ended) return {*ended};
  std::size_t first = 0;
  for (std::size_t i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[first].start) first = i;
  return {first};
}

int spanAtPosition(const std::vector<TranscriptSpan>& spans, std::int32_t position) {
  for (std::size_t i = 0; i < spans.size(); ++i)
    if (spans[i].lineStart <= position && position <= spans[i].lineEnd) return static_cast<int>(i);
  return -1;
}

bool sameLinks(const std::vector<TranscriptSpan>& before, const std::vector<TranscriptSpan>& after) {
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i)
    if (before[i].linkStart != after[i].linkStart || before[i].linkEnd != after[i].linkEnd) return false;
  return true;
}

std::optional<std::uint32_t> mediaTime(std::wstring_view answer) {
  if (answer.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const wchar_t c : answer) {
    if (c < L'0' || c > L'9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - L'0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::wstring clockText(std::uint32_t milliseconds) {
  const std::uint32_t seconds = milliseconds / 1000;
  wchar_t text[32];
  std::swprintf(text, 32, L"%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::uint32_t sliderRange(std::uint32_t length) {
  return length / 100 + (length % 100 ? 1 : 0);
}

std::uint32_t sliderPosition(std::uint32_t position, std::uint32_t length) {
  return position / 100 + (position == length && position % 100 ? 1 : 0);
}

std::uint32_t spanTarget(const TranscriptSpan& span, std::uint32_t length) {
  const double target = std::clamp(span.start * 1000.0, 0.0, static_cast<double>(length));
  return static_cast<std::uint32_t>(std::llround(target));
}

namespace {

// Lower case by the user's language, with "ё" as "е"; every character keeps its position.
std::wstring searchForm(std::wstring_view text) {
  std::wstring folded(text);
  const int length = static_cast<int>(text.size());
  if (length > 0 &&
      LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, text.data(), length,
                    folded.data(), length, nullptr, nullptr, 0) != length) {
    // A mapping that would change the length cannot keep positions: fold one character at a time.
    for (wchar_t& c : folded) {
      wchar_t single = c;
      if (LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING, &c, 1, &single,
                        1, nullptr, nullptr, 0) == 1)
        c = single;
    }
  }
  for (wchar_t& c : folded)
    if (c == L'ё') c = L'е';
  return folded;
}

}  // namespace

std::optional<TextMatch> findIgnoringCase(std::wstring_view text, std::wstring_view wanted) {
  if (wanted.empty() || wanted.size() > text.size()) return std::nullopt;
  const std::size_t at = searchForm(text).find(searchForm(wanted));
  if (at == std::wstring::npos) return std::nullopt;
  return TextMatch{static_cast<std::int32_t>(at), static_cast<std::int32_t>(at + wanted.size())};
}

}  // namespace purrnote
