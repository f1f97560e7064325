#include <gtest/gtest.h>

#include <string>

#include "speakers/review.h"

namespace purrnote {
namespace {

SpeakerAnalysis analysisOf(std::vector<VoiceInterval> intervals, bool stereo = false) {
  return {std::string(64, 'c'), "m", "r", 100.0, stereo, std::move(intervals)};
}

// One segment of 10 s against a set of intervals: its label and issue.
TEST(SpeakerReview, OneSegmentAgainstItsVoices) {
  struct Case {
    const char* what;
    std::vector<VoiceInterval> intervals;
    std::string label, issue;
    int speaker;  // 0: no "speaker" key
  } cases[] = {
      {"covered but for 0.5 ms", {{10.0005, 20, 1}}, "Анна", "", 0},
      {"one voice over 9.9 s", {{10.1, 20, 1}}, "Анна", "", 0},
      {"one voice over 9.5 s", {{10.5, 20, 1}}, "Спикер 1 · проверить", "partialCoverage", 1},
      {"one voice over 4 s", {{16, 20, 1}}, "Голос не определён", "partialCoverage", 0},
      {"6 s and 3 s", {{10, 16, 2}, {17, 20, 1}}, "Спикер 2 · проверить", "multipleVoices", 2},
      {"6 s and 3.5 s", {{10, 16, 2}, {16.5, 20, 1}}, "Голос не определён", "multipleVoices", 0},
      {"overlapping intervals of one voice count once", {{10, 16, 1}, {12, 20, 1}}, "Анна", "", 0},
      {"no voice", {{30, 40, 1}}, "Голос не определён", "missingVoice", 0},
      {"equal shares: the larger number first",
       {{10, 15, 1}, {15, 20, 2}},
       "Голос не определён",
       "multipleVoices",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SpeakerReview review =
        reviewSpeakers(analysisOf(c.intervals), {{10, 20, "Текст", "mono"}}, {{1, "Анна"}});
    EXPECT_EQ(review.labels.at(0), c.label);
    const nlohmann::json entries = nlohmann::json::parse(review.json)["transcriptReview"];
    if (c.issue.empty()) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["issue"], c.issue);
    EXPECT_EQ(entries[0]["segmentIndex"], 0);
    EXPECT_EQ(entries[0].contains("speaker"), c.speaker != 0);
    if (c.speaker) {
      EXPECT_EQ(entries[0]["speaker"], c.speaker);
    }
  }
}

// How much of a line its one voice may leave uncovered: the edge shortfalls that imprecise times
// give (2 to 138 ms on the tests' calls) keep the name, a real gap asks for a check.
TEST(SpeakerReview, ALineKeepsItsVoiceWithinThePrecisionOfTheTimes) {
  struct Case {
    const char* what;
    Segment line;
    std::vector<VoiceInterval> intervals;
    std::string label, issue;
  } cases[] = {
      {"2 ms short at each edge", {10, 14, "a", "mono"}, {{10.002, 13.998, 1}}, "Анна", ""},
      {"138 ms short at the end", {10, 14, "a", "mono"}, {{10, 13.862, 1}}, "Анна", ""},
      {"71 ms short at both edges", {10, 14, "a", "mono"}, {{10.071, 13.929, 1}}, "Анна", ""},
      {"two pieces of the voice, 200 ms apart",
       {10, 14, "a", "mono"},
       {{10, 12, 1}, {12.2, 14, 1}},
       "Анна",
       ""},
      {"exactly a quarter second short", {10, 14, "a", "mono"}, {{10.125, 13.875, 1}}, "Анна", ""},
      {"260 ms short", {10, 14, "a", "mono"}, {{10, 13.74, 1}}, "Спикер 1 · проверить", "partialCoverage"},
      {"a 300 ms gap inside",
       {10, 14, "a", "mono"},
       {{10, 11.5, 1}, {11.8, 14, 1}},
       "Спикер 1 · проверить",
       "partialCoverage"},
      {"a 30 s line 0.55 s short", {10, 40, "a", "mono"}, {{10.3, 39.75, 1}}, "Анна", ""},
      {"a 30 s line with a 0.7 s gap",
       {10, 40, "a", "mono"},
       {{10, 25, 1}, {25.7, 40, 1}},
       "Спикер 1 · проверить",
       "partialCoverage"},
      {"a short line half heard",
       {10, 10.8, "a", "mono"},
       {{10, 10.35, 1}},
       "Голос не определён",
       "partialCoverage"},
      {"another voice 30 ms into the line",
       {10, 14, "a", "mono"},
       {{9, 10.03, 2}, {10.03, 14, 1}},
       "Спикер 1 · проверить",
       "multipleVoices"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SpeakerReview review =
        reviewSpeakers(analysisOf(c.intervals), {c.line}, {{1, "Анна"}, {2, "Борис"}});
    EXPECT_EQ(review.labels.at(0), c.label);
    const nlohmann::json entries = nlohmann::json::parse(review.json)["transcriptReview"];
    ASSERT_EQ(entries.size(), c.issue.empty() ? 0u : 1u);
    if (!c.issue.empty()) {
      EXPECT_EQ(entries[0]["issue"], c.issue);
    }
  }
}

TEST(SpeakerReview, StereoKeepsNumberOneForTheMicrophone) {
  const SpeakerAnalysis analysis = analysisOf({{0, 5, 7}, {5, 10, 3}}, true);
  const std::vector<Segment> segments = {
      {5, 10, "Ответ", "mac"}, {0, 5, "Я", "microphone"}, {0, 5, "Вопрос", "mac"}};
  const SpeakerReview plain = reviewSpeakers(analysis, segments, {});
  EXPECT_EQ(plain.labels, (std::vector<std::string>{"Спикер 2", "Спикер 1", "Спикер 3"}));
  EXPECT_EQ(plain.summary, "Спикеров: 3. Реплик для проверки: 0.");
  EXPECT_EQ(plain.report,
            "Интервалы голосов\r\n"
            "00:00:00,000 — 00:00:05,000 · Спикер 3\r\n"
            "00:00:05,000 — 00:00:10,000 · Спикер 2\r\n");

  const SpeakerReview named = reviewSpeakers(analysis, segments, {{1, "Я сам"}, {3, "Гость"}});
  EXPECT_EQ(named.labels, (std::vector<std::string>{"Спикер 2", "Я сам", "Гость"}));
}

TEST(SpeakerReview, SegmentsOfAnotherSourceAreNotCovered) {
  const SpeakerReview review =
      reviewSpeakers(analysisOf({{0, 10, 1}}), {{0, 5, "a", "mac"}, {5, 9, "b", "mac"}}, {});
  EXPECT_EQ(review.labels, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(review.summary, "Спикеров: 1. Реплик для проверки: 0.");
}

TEST(SpeakerReview, TheReportListsIssuesInStartOrder) {
  const std::vector<Segment> segments = {
      {20, 30, "Поздно", "mono"}, {0, 4, "Рано", "mono"}, {5, 6, "Чисто", "mono"}};
  const SpeakerReview review = reviewSpeakers(analysisOf({{5, 6, 1}, {25, 30, 2}}), segments, {});
  EXPECT_EQ(review.report,
            "Реплики для проверки\r\n"
            "00:00:00,000 — нет голоса: Рано\r\n"
            "00:00:20,000 — частичное покрытие: Поздно\r\n"
            "\r\n"
            "Интервалы голосов\r\n"
            "00:00:05,000 — 00:00:06,000 · Спикер 1\r\n"
            "00:00:25,000 — 00:00:30,000 · Спикер 2\r\n");
  const nlohmann::json document = nlohmann::json::parse(review.json);
  EXPECT_EQ(document["schemaVersion"], 1);
  EXPECT_EQ(document["sourceSHA256"], std::string(64, 'c'));
  EXPECT_EQ(document["transcriptReview"][0]["segmentIndex"], 1);
  EXPECT_EQ(document["transcriptReview"][1]["segmentIndex"], 0);
  EXPECT_EQ(review.summary, "Спикеров: 2. Реплик для проверки: 2.");
}

// The cursor only moves forward, but a long interval that began before earlier segments still
// counts for later ones.
TEST(SpeakerReview, ALongIntervalCoversEverySegmentItSpans) {
  const SpeakerReview review = reviewSpeakers(analysisOf({{0, 60, 1}, {1, 2, 2}, {3, 4, 2}}),
                                              {{10, 20, "a", "mono"}, {30, 40, "b", "mono"}}, {});
  EXPECT_EQ(review.labels, (std::vector<std::string>{"Спикер 1", "Спикер 1"}));
}

}  // namespace
}  // namespace purrnote
