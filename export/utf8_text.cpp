// Strict UTF-8 decoding: only the shortest forms of scalar values are accepted.
#include "export/utf8_text.h"

namespace purrnote {

namespace detail {

std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t point = 0, least = 0;
  // C0 and C1 are left out because they could only start overlong forms; 80 to BF are continuation
  // bytes, and F5 upwards would pass U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, point = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, point = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, point = lead & 0x07, least = 0x10000;
  } else {
    return {replacementCharacter, 1};
  }
  // Relies on the caller keeping `at` below the size, as forEachCodePoint does; otherwise the
  // subtraction would wrap.
  if (text.size() - at < length) return {replacementCharacter, 1};
  for (std::size_t i = 1; i < length; ++i) {
    // Spanning one byte lets decoding resume at the very next one, so E2 41 gives U+FFFD and then
    // a kept "A".
    if ((byte(i) & 0xC0) != 0x80) return {replacementCharacter, 1};
    point = (point << 6) | (byte(i) & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 decodes to 0, below 0x800; ED A0 80 to the
  // surrogate D800; F4 90 80 80 to 0x110000.
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
    return {replacementCharacter, 1};
  return {point, length};
}

}  // namespace detail

void appendUtf8(std::string& out, char32_t point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    // U+0416 shows the split: 0x416 >> 6 is 0x10, giving D0, and the low six bits 0x16 give 96.
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (point >> 18));
    out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

std::string wellFormedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t point) { appendUtf8(out, point); });
  return out;
}

bool appendMarkupEntity(std::string& out, char32_t point) {
  switch (point) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    default: return false;
  }
}

}  // namespace purrnote
