// Splitting, folding and stemming the words of transcript lines and queries.
#include "search/words.h"

#include <cstdint>

extern "C" {
#include <snowball/api.h>
#include <snowball/stem_UTF_8_english.h>
#include <snowball/stem_UTF_8_russian.h>
}

#include "foundation/errors.h"

namespace purrnote {

namespace {

// Lies above 0x10FFFF, the largest value decode accepts, so it cannot be confused with a real
// character.
constexpr char32_t invalid = 0xFFFFFFFF;

// The code point at text[at], and how many bytes it takes; invalid for a malformed sequence, which
// then takes one byte.
char32_t decode(std::string_view text, std::size_t at, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  length = 1;
  if (first < 0x80) return first;
  std::size_t count = 0;
  char32_t value = 0;
  // The lead byte gives the sequence length and the top bits of the value. For "е" (D0 B5), 0xD0
  // gives count 2 and value 0x10; the next byte adds 0x35, making 0x435.
  if ((first & 0xE0) == 0xC0)
    count = 2, value = first & 0x1F;
  else if ((first & 0xF0) == 0xE0)
    count = 3, value = first & 0x0F;
  else if ((first & 0xF8) == 0xF0)
    count = 4, value = first & 0x07;
  else
    return invalid;
  if (at + count > text.size()) return invalid;
  for (std::size_t i = 1; i < count; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return invalid;
    value = (value << 6) | (byte(at + i) & 0x3F);
  }
  // Indexed by the byte count, this rejects characters written longer than necessary: C0 AF would
  // decode to 0x2F, below the 0x80 that two bytes require. Surrogates and values past the Unicode
  // range are refused as well.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < smallest[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return invalid;
  // Set only after all checks pass. Until then length is 1, so callers step over a malformed
  // sequence byte by byte and pick up again at the next valid character.
  length = count;
  return value;
}

void encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t folded(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c < 0x80) return c;
  // 0xD7 is the multiplication sign, which sits among the capital letters and has no lower case.
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  // Latin Extended-A: upper and lower case alternate, with a shifted stretch in the middle.
  if (c >= 0x100 && c <= 0x137) return c | 1;
  // Here capitals are the odd code points, so 0x139 becomes 0x13A, while in the stretches before
  // and after it they are the even ones.
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  // Must come before the next range, which would turn 0x401 into 0x451 and keep "ё" apart from
  // "е".
  if (c == 0x401 || c == 0x451) return 0x435;  // "Ё" and "ё" as "е"
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// Letters and digits of the scripts people write here; everything else separates words.
bool wordCharacter(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x3FF) return c != 0x37E && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return c != 0x482;
  // General punctuation, symbols, arrows, box drawing, CJK punctuation, emoji and the like.
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xFE30 && c <= 0xFE6F) return false;
  if (c >= 0xFF00 && c <= 0xFF0F) return false;
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;
  if (c >= 0xFE00 && c <= 0xFE0F) return false;
  if (c == 0xFEFF || c == 0xA0 || (c >= 0x80 && c <= 0xBF)) return false;
  // Whatever is not excluded above counts as part of a word. Scripts written without spaces, such
  // as Chinese, therefore give one long word per unbroken run.
  return true;
}

// One Cyrillic letter is enough, so a word mixing both alphabets goes to the Russian stemmer.
bool cyrillic(std::string_view folded) {
  for (std::size_t at = 0; at < folded.size();) {
    std::size_t length = 0;
    const char32_t c = decode(folded, at, length);
    if (c >= 0x400 && c <= 0x52F) return true;
    at += length;
  }
  return false;
}

// Accepts a to z alone: a word with a digit or an accented letter, such as "mp3" or "café", is
// left unstemmed.
bool latinLetters(std::string_view folded) {
  for (const char c : folded)
    if (c < 'a' || c > 'z') return false;
  return !folded.empty();
}

}  // namespace

struct Stemmer::Environments {
  SN_env* russian = nullptr;
  SN_env* english = nullptr;
};

Stemmer::Stemmer() : environments_(std::make_unique<Environments>()) {
  environments_->russian = russian_UTF_8_create_env();
  environments_->english = english_UTF_8_create_env();
  // The destructor does not run when a constructor throws, so whichever environment was created
  // has to be closed here before fail.
  if (!environments_->russian || !environments_->english) {
    if (environments_->russian) russian_UTF_8_close_env(environments_->russian);
    if (environments_->english) english_UTF_8_close_env(environments_->english);
    fail("Не удалось подготовить поиск по словам.");
  }
}

Stemmer::~Stemmer() {
  russian_UTF_8_close_env(environments_->russian);
  english_UTF_8_close_env(environments_->english);
}

std::string Stemmer::stem(std::string_view word) {
  SN_env* environment = cyrillic(word)       ? environments_->russian
                        : latinLetters(word) ? environments_->english
                                             : nullptr;
  // Words over 1024 bytes skip stemming and are kept whole. Because index and query both come
  // through here, they still match each other.
  if (!environment || word.size() > 1024) return std::string(word);
  if (SN_set_current(environment, static_cast<int>(word.size()),
                     reinterpret_cast<const symbol*>(word.data())) != 0)
    return std::string(word);
  const int stemmed = environment == environments_->russian ? russian_UTF_8_stem(environment)
                                                            : english_UTF_8_stem(environment);
  // On a stemmer error or an empty stem the word itself is used, so a non-empty word never yields
  // an empty term.
  if (stemmed < 0 || environment->l <= 0) return std::string(word);
  // The buffer belongs to the environment, has no terminating null and is overwritten by the next
  // word, hence the copy with an explicit length.
  return std::string(reinterpret_cast<const char*>(environment->p), static_cast<std::size_t>(environment->l));
}

std::string foldedText(std::string_view text) {
  std::string out;
  // The input size is enough, since folding keeps each character's UTF-8 length and invalid bytes
  // are dropped.
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 0;
    const char32_t c = decode(text, at, length);
    if (c != invalid) encode(folded(c), out);
    at += length;
  }
  return out;
}

// Skips separators, then collects a run of word characters. "Ёлка, 5" gives the byte ranges 0 to 8
// and 10 to 11, end exclusive, with "елка" and "5" passed to the stemmer.
void eachWord(std::string_view text, Stemmer& stemmer, const std::function<void(const Word&)>& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    char32_t c = decode(text, at, length);
    if (c == invalid || !wordCharacter(c)) {
      at += length;
      continue;
    }
    Word word;
    word.begin = at;
    std::string letters;
    // The first character has not been consumed yet, so this loop decodes it again and each word
    // holds at least one character. An invalid byte ends the word just as a separator does.
    while (at < text.size()) {
      c = decode(text, at, length);
      if (c == invalid || !wordCharacter(c)) break;
      encode(folded(c), letters);
      at += length;
    }
    word.end = at;
    word.term = stemmer.stem(letters);
    visit(word);
  }
}

}  // namespace purrnote
