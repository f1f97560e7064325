/*
 * Plays a recording window by window through SpokenLanguage and compares the languages it hands
 * out with a table. For each window next() is asked first and heard() is told the result
 * afterwards, so a result can affect later windows but not its own. An empty string handed out
 * leaves the engine to find the language; an empty string heard means that the engine did not run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transcription/spoken_language.h"

namespace purrnote {
namespace {

// One window: what the engine came back with and how long the window was.
struct Window {
  std::string heard;
  double seconds;
};

// The language each window was handed, in order.
std::vector<std::string> handed(const std::string& setting, const std::vector<Window>& windows) {
  SpokenLanguage language(setting);
  std::vector<std::string> result;
  for (const Window& window : windows) {
    result.push_back(language.next());
    language.heard(window.heard, window.seconds);
  }
  return result;
}

std::vector<Window> repeated(const std::string& heard, double seconds, int count) {
  return std::vector<Window>(static_cast<std::size_t>(count), Window{heard, seconds});
}

TEST(SpokenLanguage, FoundOnceAndHandedOnUntilTheNextCheck) {
  struct Row {
    const char* name;
    std::string setting;
    std::vector<Window> windows;
    std::vector<std::string> handed;
  };
  // The first window finds the language, and the 11 after it add up to 11 * 28 = 308 s, past the
  // 300 s limit. After ten of them the sum was still 280 s.
  std::vector<Window> meeting = repeated("ru", 28, 12);
  meeting.push_back({"en", 28});  // the check after 308 s: the meeting went on in English
  meeting.push_back({"en", 28});
  std::vector<std::string> meetingHanded(13, "ru");
  // Windows 0 and 12 are the two searches; the "en" pushed next is what the second one found.
  meetingHanded[0] = meetingHanded[12] = "";
  meetingHanded.push_back("en");
  // In the last row a single window of 300 s is already enough to make a check due.
  const std::vector<Row> rows = {
      {"a set language is always handed on, never looked for", "en", repeated("ru", 100, 5),
       std::vector<std::string>(5, "en")},
      {"found on the first window", "", {{"ru", 28}, {"ru", 28}, {"ru", 5}}, {"", "ru", "ru"}},
      {"a window the engine did not run on leaves it open",
       "",
       {{"", 28}, {"", 2}, {"en", 28}, {"en", 28}},
       {"", "", "", "en"}},
      {"checked again once five minutes of speech went by", "", meeting, meetingHanded},
      {"a check the engine did not run on is made on the next window",
       "",
       {{"ru", 10}, {"ru", 300}, {"", 1}, {"en", 20}, {"en", 20}},
       {"", "ru", "", "", "en"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(handed(row.setting, row.windows), row.handed);
  }
}

}  // namespace
}  // namespace purrnote
