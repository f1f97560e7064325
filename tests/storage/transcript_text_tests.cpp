#include <gtest/gtest.h>

#include "storage/transcript.h"

namespace purrnote {
namespace {

TEST(Timestamp, RoundsToMillisecondsAndNeverGoesNegative) {
  const struct {
    double seconds;
    const char* text;
  } rows[] = {
      {-0.2, "00:00:00,000"},       {0, "00:00:00,000"},         {0.0005, "00:00:00,001"},
      {59.9996, "00:01:00,000"},    {3723.4567, "01:02:03,457"}, {360000, "100:00:00,000"},
      {604800.25, "168:00:00,250"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(timestamp(row.seconds), row.text);
  }
}

TEST(Quote, EscapesControlBytesQuotesAndBackslashesOnly) {
  EXPECT_EQ(quote("\"\\\t"), "\"\\\"\\\\\\u0009\"");
  EXPECT_EQ(quote("строка\n"), "\"строка\\u000a\"");
  EXPECT_EQ(quote(std::string("a\x7f\x1f\0b", 5)), std::string("\"a\x7f\\u001f\\u0000b\""));
  EXPECT_EQ(quote(""), "\"\"");
}

std::vector<Segment> twoSources() {
  return {{1.5, 3.25, "Привет", "microphone"}, {2, 4, "Всем", "mac"}};
}

TEST(TranscriptText, PlainTextStartsWithTheCaveat) {
  const std::string expected = std::string(builtInCaveat) +
                               "\n\n"
                               "[00:00:01,500] [Микрофон] Привет\n"
                               "[00:00:02,000] [Звук ПК] Всем\n";
  EXPECT_EQ(transcriptText(twoSources(), false, false, {}), expected);
  EXPECT_EQ(transcriptText(twoSources(), false, true, "Своя оговорка."),
            "Своя оговорка.\n\n[00:00:01,500] [Микрофон] Привет\n[00:00:02,000] [Звук Mac] Всем\n");
  EXPECT_EQ(transcriptText({}, false, false, {}), std::string(builtInCaveat) + "\n\n");
  EXPECT_EQ(builtInCaveat.size(), 181u);
}

TEST(TranscriptText, SubtitlesEndWithABlankLineOnlyWithPcLabels) {
  EXPECT_EQ(transcriptText(twoSources(), true, false, "ignored"),
            "1\n00:00:01,500 --> 00:00:03,250\n[Микрофон] Привет\n\n"
            "2\n00:00:02,000 --> 00:00:04,000\n[Звук ПК] Всем\n\n");
  EXPECT_EQ(transcriptText(twoSources(), true, true, {}),
            "1\n00:00:01,500 --> 00:00:03,250\n[Микрофон] Привет\n\n"
            "2\n00:00:02,000 --> 00:00:04,000\n[Звук Mac] Всем\n");
  EXPECT_EQ(transcriptText({}, true, false, {}), "");
  EXPECT_EQ(transcriptLine({0, 1, "x", "что-то"}, false), "[00:00:00,000] [Моно] x");
}

TEST(TranscriptJSON, IsWrittenByHandInAFixedOrder) {
  const std::string sha(64, 'a');
  const std::vector<Segment> segments = {{0.1, 12.5, "a\"b", "mono"}, {13, 14.0000004, "Да", "mono"}};
  const std::string expected =
      "{\n"
      "  \"schemaVersion\": 1,\n"
      "  \"sourceSHA256\": \"" +
      sha +
      "\",\n"
      "  \"layout\": \"mono\",\n"
      "  \"duration\": 14.250000,\n"
      "  \"model\": \"ggml-large-v3-turbo-q5_0\",\n"
      "  \"modelRevision\": \"394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2\",\n"
      "  \"caveat\": \"" +
      std::string(builtInCaveat) +
      "\",\n"
      "  \"segments\": [\n"
      "    {\"start\": 0.100000, \"end\": 12.500000, \"text\": \"a\\\"b\", \"source\": \"mono\", "
      "\"reviewRequired\": true},\n"
      "    {\"start\": 13.000000, \"end\": 14.000000, \"text\": \"Да\", \"source\": \"mono\", "
      "\"reviewRequired\": true}\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(transcriptJSON(segments, 14.25, sha, false), expected);
  EXPECT_NE(transcriptJSON({}, 1, sha, true).find("\"layout\": \"purrnote-stereo\""), std::string::npos);
  EXPECT_TRUE(transcriptJSON({}, 1, sha, true).ends_with("\"segments\": [\n  ]\n}\n"));
}

}  // namespace
}  // namespace purrnote
