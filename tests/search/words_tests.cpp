/*
 * Checks how text is cut into words, reduced to search terms and folded, which decides what a
 * query can match.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search/words.h"

namespace purrnote {
namespace {

std::vector<Word> words(std::string_view text) {
  Stemmer stemmer;
  std::vector<Word> found;
  eachWord(text, stemmer, [&](const Word& word) { found.push_back(word); });
  return found;
}

// Anything but exactly one word gives a marker such as "<2 words>", which shows up in the failure
// message.
std::string term(std::string_view word) {
  const std::vector<Word> found = words(word);
  return found.size() == 1 ? found[0].term : "<" + std::to_string(found.size()) + " words>";
}

TEST(SearchWords, FormsThatPeopleTypeMeetInOneTerm) {
  const std::vector<std::vector<std::string>> groups = {
      {"бюджет", "бюджета", "бюджету", "Бюджетом", "БЮДЖЕТЕ"},
      {"встреча", "встречу", "встречи", "Встречей"},
      {"ёлка", "елка", "Ёлку", "ЕЛКИ"},
      {"демонстрация", "демонстрацию", "демонстрации"},
      {"Павел", "павел"},
      {"meeting", "meetings", "Meeting", "MEETINGS"},
      {"budget", "budgets", "Budget"},
  };
  for (const auto& group : groups) {
    SCOPED_TRACE(group[0]);
    for (const std::string& form : group) EXPECT_EQ(term(form), term(group[0])) << form;
  }
  EXPECT_NE(term("бюджет"), term("встреча"));
  EXPECT_NE(term("Павел"), term("план"));
}

TEST(SearchWords, SplitsAtPunctuationAndKeepsByteRanges) {
  const std::string text = "«Бюджет»,план—2027; e-mail 😺 ok";
  const std::vector<Word> found = words(text);
  std::vector<std::string> pieces;
  // begin and end are byte offsets into the UTF-8 input, so substr returns the word as written.
  // The hyphen, the dash and the emoji all separate words.
  for (const Word& word : found) pieces.push_back(text.substr(word.begin, word.end - word.begin));
  EXPECT_EQ(pieces, (std::vector<std::string>{"Бюджет", "план", "2027", "e", "mail", "ok"}));
}

TEST(SearchWords, MalformedBytesNeitherFailNorJoinWords) {
  // The literal is split after \xfe because c and d would be read as further hex digits. The
  // invalid bytes 2 and 3 separate "ab" from "cd", and the cut-off letter at the end yields no
  // word.
  const std::vector<Word> found =
      words(std::string("ab\xff\xfe"
                        "cd \xd0"));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].end, 2u);
  EXPECT_EQ(found[1].begin, 4u);
  EXPECT_TRUE(words("").empty());
  EXPECT_TRUE(words(" ,.!?\"()*:^-").empty());
}

TEST(SearchWords, FoldingIgnoresCaseAndTheDiaeresisOfYo) {
  // Ё becomes е, but other accented letters keep their marks, and ß is not expanded.
  EXPECT_EQ(foldedText("ЁЖИК Ёж ёлка ÀÉÎ ĀĆ Straße"), "ежик еж елка àéî āć straße");
}

}  // namespace
}  // namespace purrnote
