/*
 * Checks how a search hit becomes display text: a recording caption, and a line with time, speaker
 * and words whose marks are moved to fit.
 */
#include <gtest/gtest.h>

#include "library/titles.h"
#include "search/result_text.h"

namespace purrnote {
namespace {

SearchHit hit() {
  SearchHit result;
  result.title = L"Планёрка";
  result.time = {0xD53E8000, 0x01DD4A0A};
  // 3723.9 s is 1 h 2 min 3.9 s and shows as 01:02:03: the fraction is cut off, not rounded.
  result.start = 3723.9;
  result.source = "microphone";
  result.text = "Про бюджет 😺 и бюджета";
  // Byte ranges in UTF-8: "Про " takes 7 bytes, and the emoji 4.
  result.marks = {{7, 19}, {28, 42}};
  return result;
}

TEST(SearchResultText, ShowsTheRecordingAndMarksTheWordsInTheLine) {
  const ResultText text = resultText(hit(), "Павел");
  EXPECT_EQ(text.recording, L"Планёрка · " + recordingDateText(hit().time));
  EXPECT_EQ(text.line, L"01:02:03  Павел  Про бюджет 😺 и бюджета");
  EXPECT_EQ(text.line.substr(text.textStart), L"Про бюджет 😺 и бюджета");
  ASSERT_EQ(text.marks.size(), 2u);
  // These marks count wide characters from the start of the whole line, so the time and speaker
  // prefix shifts them too.
  EXPECT_EQ(text.line.substr(text.marks[0].first, text.marks[0].second - text.marks[0].first), L"бюджет");
  EXPECT_EQ(text.line.substr(text.marks[1].first, text.marks[1].second - text.marks[1].first), L"бюджета");
}

TEST(SearchResultText, WithoutTitleOrSpeakerTheDateAndTheSourceStandIn) {
  SearchHit untitled = hit();
  untitled.title.clear();
  const ResultText text = resultText(untitled, "");
  EXPECT_EQ(text.recording, recordingDateText(untitled.time));
  // Eight characters of time, two spaces, eight of source name and two spaces make 20.
  EXPECT_EQ(text.line.substr(0, 20), L"01:02:03  Микрофон  ");
}

}  // namespace
}  // namespace purrnote
