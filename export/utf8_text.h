// UTF-8 code points of any bytes, written back, and markup entities, for the export writers:
// a transcript may hold ill-formed text, and every format they write must stay valid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace purrnote {

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Calls `take` with each code point of `text`; an ill-formed sequence (a stray byte, a truncated
// or overlong form, a surrogate, a value beyond U+10FFFF) is one U+FFFD per byte it spans.
template <typename Take>
void forEachCodePoint(std::string_view text, Take&& take);

void appendUtf8(std::string& out, char32_t point);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string wellFormedUtf8(std::string_view text);

// Appends "&amp;", "&lt;" or "&gt;" for the three characters that start or end markup in XML
// and WebVTT alike; false (nothing appended) for any other.
bool appendMarkupEntity(std::string& out, char32_t point);

namespace detail {
// The code point at `at` and how many bytes it spans (U+FFFD and 1 when ill-formed).
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at);
}  // namespace detail

template <typename Take>
void forEachCodePoint(std::string_view text, Take&& take) {
  for (std::size_t at = 0; at < text.size();) {
    const auto [point, length] = detail::decodeAt(text, at);
    take(point);
    at += length;
  }
}

}  // namespace purrnote
