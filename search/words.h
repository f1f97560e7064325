// The words of a text as the search index sees them: split at everything that is not a letter or
// a digit, case folded with "ё" read as "е", and reduced to their stem (Russian or English).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace purrnote {

// One word of a UTF-8 text: its byte range there and the form that is indexed and looked up.
struct Word {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string term;
};

// Reduces folded words to their stems; holds one Snowball stemmer per language, so it is used by
// one thread at a time.
class Stemmer {
 public:
  Stemmer();
  ~Stemmer();
  Stemmer(const Stemmer&) = delete;
  Stemmer& operator=(const Stemmer&) = delete;

  // The stem of a folded word: Russian for a word with Cyrillic letters, English for one of Latin
  // letters only, anything else unchanged.
  std::string stem(std::string_view folded);

 private:
  struct Environments;
  std::unique_ptr<Environments> environments_;
};

// Lower case of the letters of Latin, Greek and Cyrillic, "ё" as "е"; other characters unchanged,
// invalid UTF-8 bytes dropped.
std::string foldedText(std::string_view text);

// Calls visit for every word of a UTF-8 text, in order.
void eachWord(std::string_view text, Stemmer& stemmer, const std::function<void(const Word&)>& visit);

}  // namespace purrnote
