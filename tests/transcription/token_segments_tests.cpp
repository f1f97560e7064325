// Segments built from timed tokens: where they are cut and what text they carry.
#include "transcription/token_segments.h"

#include <gtest/gtest.h>

namespace purrnote {
namespace {

// A word start written as "_word" in the table stands for the vocabulary's "▁word".
TimedToken token(const std::string& piece, std::int64_t t0, std::int64_t t1) {
  const bool word = piece.starts_with('_');
  return {word ? "\xE2\x96\x81" + piece.substr(1) : piece, t0, t1, word};
}

// A run of words of 0.3 s each without a pause, from t0 on.
std::vector<TimedToken> words(int count, std::int64_t t0) {
  std::vector<TimedToken> run;
  for (int i = 0; i < count; ++i)
    run.push_back(token("_w" + std::to_string(i), t0 + 30 * i, t0 + 30 * i + 30));
  return run;
}

TEST(TokenSegments, CutAtSentenceEndsPausesAndLongRuns) {
  struct Row {
    const char* name;
    std::vector<TimedToken> tokens;
    std::vector<RecognisedText> expected;
  };
  std::vector<Row> rows = {
      {"nothing recognised", {}, {}},
      {"word pieces join into words",
       {token("_мя", 10, 20), token("у", 20, 30), token("_кот", 40, 70)},
       {{10, 70, " мяу кот"}}},
      {"a sentence end starts a new segment at the next word",
       {token("_Да", 0, 20), token(".", 20, 20), token("_Нет", 25, 50), token("?", 50, 50),
        token("_Ну", 55, 70), token("!", 70, 70), token("_И", 72, 80), token("\xE2\x80\xA6", 80, 80),
        token("_всё", 82, 99)},
       {{0, 20, " Да."}, {25, 50, " Нет?"}, {55, 70, " Ну!"}, {72, 80, " И\xE2\x80\xA6"}, {82, 99, " всё"}}},
      {"a comma does not end a sentence",
       {token("_раз", 0, 20), token(",", 20, 20), token("_два", 22, 40)},
       {{0, 40, " раз, два"}}},
      {"a pause of more than 0.6 s starts a new segment",
       {token("_раз", 0, 20), token("_два", 80, 100), token("_три", 161, 180)},
       {{0, 100, " раз два"}, {161, 180, " три"}}},
      {"a pause inside a word never cuts it",
       {token("_ко", 0, 20), token("т", 100, 120)},
       {{0, 120, " кот"}}},
      {"control pieces carry no text",
       {token("<unk>", 0, 8), token("_кот", 8, 30), token("</s>", 30, 38)},
       {{0, 38, " кот"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<RecognisedText> segments = tokenSegments(row.tokens);
    ASSERT_EQ(segments.size(), row.expected.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
      EXPECT_EQ(segments[i].t0, row.expected[i].t0) << i;
      EXPECT_EQ(segments[i].t1, row.expected[i].t1) << i;
      EXPECT_EQ(segments[i].text, row.expected[i].text) << i;
    }
  }
}

TEST(TokenSegments, NoneGrowsPast15Seconds) {
  // 60 words of 0.3 s without a pause: the 51st would end after 15 s.
  const std::vector<RecognisedText> run = tokenSegments(words(60, 100));
  ASSERT_EQ(run.size(), 2u);
  EXPECT_EQ(run[0].t0, 100);
  EXPECT_EQ(run[0].t1, 100 + 1500);
  EXPECT_EQ(run[1].t0, 100 + 1500);
  EXPECT_EQ(run[1].t1, 100 + 1800);
  EXPECT_TRUE(run[1].text.starts_with(" w50 w51"));

  // A word of several pieces that crosses 15 s goes whole into the next segment.
  std::vector<TimedToken> crossing = words(49, 0);
  std::string word = " длин";
  crossing.push_back(token("_длин", 1470, 1490));
  for (int i = 1; i < 6; ++i) {
    crossing.push_back(token("но", 1470 + 20 * i, 1490 + 20 * i));
    word += "но";
  }
  const std::vector<RecognisedText> moved = tokenSegments(crossing);
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].t1, 49 * 30);
  EXPECT_EQ(moved[1].t0, 1470);
  EXPECT_EQ(moved[1].text, word);

  // No word start for 20 s: cut at the token itself.
  std::vector<TimedToken> pieces;
  for (int i = 0; i < 40; ++i) pieces.push_back(token("а", 50 * i, 50 * i + 50));
  const std::vector<RecognisedText> cut = tokenSegments(pieces);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].t1, 1500);
  EXPECT_EQ(cut[1].t0, 1500);
  EXPECT_EQ(cut[1].t1, 2000);
}

}  // namespace
}  // namespace purrnote
