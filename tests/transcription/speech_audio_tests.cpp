#include "transcription/speech_audio.h"

#include <gtest/gtest.h>

#include <map>

namespace purrnote {
namespace {

TEST(SoundSpan, KeepsTheSoundWithATenthOfASecondOnEachSideWithinTheChunk) {
  struct Row {
    const char* name;
    std::size_t length;
    std::vector<std::pair<std::size_t, float>> loud;  // index, value; the rest is zero
    std::optional<SoundSpan> expected;
  };
  const std::vector<Row> rows = {
      {"empty chunk", 0, {}, std::nullopt},
      {"digital silence", 32000, {{100, 5.9e-5f}, {31000, -5.9e-5f}}, std::nullopt},
      {"threshold counts as sound, either sign", 32000, {{10000, -6e-5f}}, SoundSpan{8400, 3201}},
      {"middle", 48000, {{16000, 0.5f}, {20799, 0.5f}}, SoundSpan{14400, 8000}},
      {"sound at the first sample", 32000, {{0, 0.1f}, {999, 0.1f}}, SoundSpan{0, 2600}},
      {"sound at the last sample", 32000, {{31000, 0.1f}, {31999, 0.1f}}, SoundSpan{29400, 2600}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<float> samples(row.length, 0.0f);
    for (const auto& [index, value] : row.loud) samples[index] = value;
    const std::optional<SoundSpan> span = soundSpan(samples);
    ASSERT_EQ(span.has_value(), row.expected.has_value());
    if (!span) continue;
    EXPECT_EQ(span->start, row.expected->start);
    EXPECT_EQ(span->count, row.expected->count);
  }
}

TEST(PaddedSound, PadsShortSoundWithZerosToOneSecondAndKeepsLongSoundWhole) {
  std::vector<float> samples(40000, 0.0f);
  for (std::size_t i = 16000; i < 20800; ++i) samples[i] = 0.25f;  // 0.3 s of sound

  const std::vector<float> shortSound = paddedSound(samples, {14400, 8000});
  ASSERT_EQ(shortSound.size(), 16000u);
  EXPECT_EQ(shortSound[1599], 0.0f);
  EXPECT_EQ(shortSound[1600], 0.25f);
  EXPECT_EQ(shortSound[6399], 0.25f);
  EXPECT_EQ(shortSound[6400], 0.0f);
  EXPECT_EQ(std::count(shortSound.begin() + 8000, shortSound.end(), 0.0f), 8000);

  const std::vector<float> longSound = paddedSound(samples, {1000, 30000});
  ASSERT_EQ(longSound.size(), 30000u);
  EXPECT_EQ(longSound[15000], 0.25f);
}

TEST(SpeechThreads, LeavesOneProcessorFreeAndStopsAtEight) {
  const std::map<unsigned, int> expected = {{0, 1}, {1, 1}, {2, 1}, {3, 2}, {8, 7}, {9, 8}, {10, 8}, {64, 8}};
  for (const auto& [processors, threads] : expected) {
    SCOPED_TRACE(processors);
    EXPECT_EQ(speechThreads(processors), threads);
  }
}

// A tokenizer with a fixed answer per text, following the library's convention: the count,
// or minus the needed count when the buffer is too small.
Tokenizer scripted(const std::map<std::string, std::vector<std::int32_t>>& answers) {
  return [answers](const std::string& text, std::span<std::int32_t> tokens) {
    const auto found = answers.find(text);
    if (found == answers.end()) return 0;
    const std::vector<std::int32_t>& result = found->second;
    if (result.size() > tokens.size()) return -static_cast<int>(result.size());
    std::copy(result.begin(), result.end(), tokens.begin());
    return static_cast<int>(result.size());
  };
}

TEST(PromptTokens, AcceptsOnlyTermsThatFitAndHoldOrdinaryTokens) {
  constexpr std::int32_t eot = 1000;
  const std::vector<std::int32_t> seventy(70, 7);
  const std::vector<std::int32_t> sixty(60, 6);
  const std::vector<std::int32_t> tooLongForBuffer(250, 5);
  struct Row {
    const char* name;
    std::vector<std::string> terms;
    std::map<std::string, std::vector<std::int32_t>> answers;
    std::vector<std::int32_t> expected;
  };
  const std::vector<Row> rows = {
      {"separators", {"a", "b", "c"}, {{" a", {1}}, {", b", {2, 3}}, {", c", {4}}}, {1, 2, 3, 4}},
      {"a 70-token first term is skipped and the next one is first",
       {"long", "b"},
       {{" long", seventy}, {" b", {2}}, {", b", {99}}},
       {2}},
      {"a term that would pass 64 in total is skipped, a later short one is taken",
       {"a", "mid", "c"},
       {{" a", sixty}, {", mid", {1, 2, 3, 4, 5}}, {", c", {8, 9, 10, 11}}},
       [&] {
         std::vector<std::int32_t> expected = sixty;
         expected.insert(expected.end(), {8, 9, 10, 11});
         return expected;
       }()},
      {"exactly 64 tokens fit",
       {"a", "b"},
       {{" a", sixty}, {", b", {1, 2, 3, 4}}},
       [&] {
         std::vector<std::int32_t> expected = sixty;
         expected.insert(expected.end(), {1, 2, 3, 4});
         return expected;
       }()},
      {"end-of-text and later ids reject the term",
       {"eot", "beyond", "b"},
       {{" eot", {1, eot}}, {" beyond", {eot + 5}}, {" b", {2}}},
       {2}},
      {"negative ids reject the term", {"neg", "b"}, {{" neg", {-1}}, {" b", {2}}}, {2}},
      {"no tokens or a full buffer reject the term",
       {"none", "huge", "b"},
       {{" none", {}}, {" huge", tooLongForBuffer}, {" b", {2}}},
       {2}},
      {"no terms", {}, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(promptTokens(row.terms, scripted(row.answers), eot), row.expected);
  }
}

TEST(CollectSegments, ShiftsClipsTrimsAndDropsEmptySegments) {
  const std::vector<RecognisedText> recognised = {
      {0, 150, "  Привет, кот.\r\n"},
      {150, 150, "zero length"},
      {160, 300, " \t\r\n"},
      {200, 900, "runs past the audio"},
      {-50, 20, "starts before the audio"},
      {700, 900, "starts after the audio"},
      {300, 400, ""},
  };
  std::vector<Segment> segments = {{1, 2, "earlier", "mono"}};
  collectSegments(recognised, 10.0, 15.0, "mac", segments);

  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[0].text, "earlier");
  EXPECT_DOUBLE_EQ(segments[1].start, 10.0);
  EXPECT_DOUBLE_EQ(segments[1].end, 11.5);
  EXPECT_EQ(segments[1].text, "Привет, кот.");
  EXPECT_EQ(segments[1].source, "mac");
  EXPECT_DOUBLE_EQ(segments[2].start, 12.0);
  EXPECT_DOUBLE_EQ(segments[2].end, 15.0);
  EXPECT_EQ(segments[2].text, "runs past the audio");
  EXPECT_DOUBLE_EQ(segments[3].start, 10.0);
  EXPECT_DOUBLE_EQ(segments[3].end, 10.2);
  EXPECT_EQ(segments[3].text, "starts before the audio");
}

}  // namespace
}  // namespace purrnote
