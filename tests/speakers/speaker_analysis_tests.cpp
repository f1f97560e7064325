#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "speakers/speaker_analysis.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::failureOf;

const std::string sha(64, 'a');

SpeakerAnalysis sample(bool stereo = false) {
  return {sha, "model", "revision", 10.0, stereo, {{0.3, 4.0, 1}, {4.5, 10.0, 2}}};
}

TranscriptContent transcriptOf(const SpeakerAnalysis& analysis) {
  TranscriptContent content;
  content.sourceSHA256 = analysis.sourceSHA256;
  content.duration = analysis.duration;
  content.stereo = analysis.stereo;
  return content;
}

TEST(SpeakerAnalysis, ValidateNamesTheBrokenPart) {
  const std::string fields = "Некорректные сведения о разделении голосов.";
  const std::string interval = "Повреждён интервал голоса.";
  struct Case {
    const char* what;
    void (*change)(SpeakerAnalysis&);
    std::string expected;
  } cases[] = {
      {"valid", [](SpeakerAnalysis&) {}, ""},
      {"upper-case digest", [](SpeakerAnalysis& a) { a.sourceSHA256 = std::string(64, 'A'); }, fields},
      {"short digest", [](SpeakerAnalysis& a) { a.sourceSHA256.pop_back(); }, fields},
      {"no model", [](SpeakerAnalysis& a) { a.model.clear(); }, fields},
      {"no revision", [](SpeakerAnalysis& a) { a.modelRevision.clear(); }, fields},
      {"zero duration", [](SpeakerAnalysis& a) { a.duration = 0; }, fields},
      {"eight days", [](SpeakerAnalysis& a) { a.duration = 691200; }, fields},
      {"speaker 0", [](SpeakerAnalysis& a) { a.intervals[0].speaker = 0; }, interval},
      {"empty interval", [](SpeakerAnalysis& a) { a.intervals[0].end = a.intervals[0].start; }, interval},
      {"negative start", [](SpeakerAnalysis& a) { a.intervals[0].start = -0.1; }, interval},
      {"end past the duration", [](SpeakerAnalysis& a) { a.intervals[1].end = 10.002; }, interval},
      {"end within the tolerance", [](SpeakerAnalysis& a) { a.intervals[1].end = 10.0009; }, ""},
      {"not a number",
       [](SpeakerAnalysis& a) { a.intervals[1].end = std::numeric_limits<double>::quiet_NaN(); }, interval},
      {"overlaps are allowed", [](SpeakerAnalysis& a) { a.intervals[1].start = 1; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpeakerAnalysis analysis = sample();
    c.change(analysis);
    EXPECT_EQ(failureOf([&] { validate(analysis); }), c.expected);
  }
}

TEST(SpeakerAnalysis, EngineSegmentsAreCutAtTheDurationAndCountedFromOne) {
  const EngineSegment segments[] = {{0.3f, 2.0f, 0}, {9.5f, 11.0f, 1}, {10.0f, 12.0f, 1}, {3.0f, 3.0f, 2}};
  const std::vector<VoiceInterval> intervals = intervalsFromEngine(segments, 4, 10.0);
  ASSERT_EQ(intervals.size(), 2u);
  // Single precision widened: 0.3 is not 0.3 in double.
  EXPECT_EQ(intervals[0].start, static_cast<double>(0.3f));
  EXPECT_EQ(intervals[0].speaker, 1);
  EXPECT_EQ(intervals[1].end, 10.0);
  EXPECT_EQ(intervals[1].speaker, 2);
}

TEST(SpeakerAnalysis, TheFileReadsBackAsItWasWritten) {
  for (const bool stereo : {false, true}) {
    SCOPED_TRACE(stereo);
    const SpeakerAnalysis analysis = sample(stereo);
    const std::string text = speakerFileText(analysis, nlohmann::json::array());
    EXPECT_NE(text.back(), '\n');
    EXPECT_EQ(text.find("\n  \"duration\""), 1u);  // two-space indent, keys in byte order
    const nlohmann::json document = parse(text);
    EXPECT_EQ(document["source"], stereo ? "mac" : "mono");
    EXPECT_EQ(document["layout"], stereo ? "purrnote-stereo" : "mono");
    const SpeakerAnalysis back = analysisFromFile(document, transcriptOf(analysis));
    ASSERT_EQ(back.intervals.size(), 2u);
    EXPECT_EQ(back.intervals[1].start, 4.5);
    EXPECT_EQ(back.intervals[1].speaker, 2);
    EXPECT_EQ(back.stereo, stereo);
  }
}

TEST(SpeakerAnalysis, StoredFilesAreCheckedAgainstTheTranscript) {
  const std::string mismatch = "Разделение голосов не соответствует записи.";
  struct Case {
    const char* what;
    void (*change)(nlohmann::json&);
    std::string expected;
  } cases[] = {
      {"another producer's model", [](nlohmann::json& d) { d["model"] = "other"; }, ""},
      {"unknown keys are ignored",
       [](nlohmann::json& d) {
         d["extra"] = {{"a", 1}};
       },
       ""},
      {"duration 0.0005 s off", [](nlohmann::json& d) { d["duration"] = 10.0005; }, ""},
      {"duration 0.002 s off", [](nlohmann::json& d) { d["duration"] = 10.002; }, mismatch},
      {"schema 2", [](nlohmann::json& d) { d["schemaVersion"] = 2; }, mismatch},
      {"another digest", [](nlohmann::json& d) { d["sourceSHA256"] = std::string(64, 'b'); }, mismatch},
      {"stereo layout", [](nlohmann::json& d) { d["layout"] = "purrnote-stereo"; }, mismatch},
      {"source mac", [](nlohmann::json& d) { d["source"] = "mac"; }, mismatch},
      {"segments not an array", [](nlohmann::json& d) { d["segments"] = nlohmann::json::object(); },
       mismatch},
      {"speaker 1.5", [](nlohmann::json& d) { d["segments"][0]["speaker"] = 1.5; },
       "Недопустимый номер спикера."},
      {"speaker 0", [](nlohmann::json& d) { d["segments"][0]["speaker"] = 0; }, "Повреждён интервал голоса."},
      {"huge speaker", [](nlohmann::json& d) { d["segments"][0]["speaker"] = 1ull << 40; },
       "Повреждён интервал голоса."},
      {"start equals end", [](nlohmann::json& d) { d["segments"][0]["end"] = 0.3; },
       "Повреждён интервал голоса."},
  };
  const SpeakerAnalysis analysis = sample();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    nlohmann::json document = parse(speakerFileText(analysis, nlohmann::json::array()));
    c.change(document);
    EXPECT_EQ(failureOf([&] { analysisFromFile(document, transcriptOf(analysis)); }), c.expected);
  }
  // Missing keys and wrong types are refused in words, never passed.
  nlohmann::json noStart = parse(speakerFileText(analysis, nlohmann::json::array()));
  noStart["segments"][0].erase("start");
  EXPECT_EQ(failureOf([&] { analysisFromFile(noStart, transcriptOf(analysis)); }),
            "Повреждён интервал голоса.");
  nlohmann::json noModel = parse(speakerFileText(analysis, nlohmann::json::array()));
  noModel.erase("model");
  EXPECT_EQ(failureOf([&] { analysisFromFile(noModel, transcriptOf(analysis)); }),
            "Некорректные сведения о разделении голосов.");
}

TEST(SpeakerAnalysis, NestingIsLimitedWhenReading) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NO_THROW(parse(nested(16)));
  EXPECT_EQ(failureOf([&] { parse(nested(17)); }), "Недопустимый формат файла голосов.");
  EXPECT_THROW(parse("{\"a\": "), nlohmann::json::parse_error);
}

}  // namespace
}  // namespace purrnote
