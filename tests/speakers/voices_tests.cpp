#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "speakers/voices.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::failureOf;

// A unit vector along axis `axis`, tilted towards axis `towards` by `share`.
VoiceVector voice(std::size_t axis, std::size_t towards = 0, double share = 0) {
  VoiceVector vector(voiceVectorSize, 0.0f);
  vector[axis] = static_cast<float>(std::sqrt(1 - share * share));
  if (share != 0) vector[towards] = static_cast<float>(share);
  return vector;
}

TEST(VoiceNames, TrimmedAndLimited) {
  const std::string refused = "Введите имя длиной до 64 символов в одну строку.";
  const std::string sixtyFour(64, 'x');
  struct Case {
    std::string name;
    bool emptyAllowed;
    std::string result, error;
  } cases[] = {
      {"  Анна  ", false, "Анна", ""},
      {"   ", true, "", ""},
      {"   ", false, "", refused},
      {" " + sixtyFour + " ", false, sixtyFour, ""},
      {sixtyFour + "y", false, "", refused},
      {"Анна\tБ", false, "", refused},
      {"А\xc2\x85", false, "", refused},  // NEL, a C1 control
      // A character outside the basic plane takes two UTF-16 units.
      {std::string(63, 'x') + "\xf0\x9f\x90\xb1", false, "", refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string result;
    EXPECT_EQ(failureOf([&] { result = voiceName(c.name, c.emptyAllowed); }), c.error);
    if (c.error.empty() && !c.result.empty()) {
      EXPECT_EQ(result, c.result);
    }
  }
}

TEST(VoiceVectors, ChecksOfAProfile) {
  const std::vector<VoiceVector> close = {voice(0), voice(0, 1, 0.6), voice(0, 2, 0.5)};
  EXPECT_EQ(failureOf([&] { validateVectors(close); }), "");
  EXPECT_EQ(failureOf([&] { validateVectors({voice(0)}); }), "Нужны от двух до пяти чистых реплик одного голоса.");
  EXPECT_EQ(failureOf([&] { validateVectors(std::vector<VoiceVector>(6, voice(0))); }),
            "Нужны от двух до пяти чистых реплик одного голоса.");
  VoiceVector longer = voice(0);
  longer[0] = 1.01f;
  EXPECT_EQ(failureOf([&] { validateVectors({voice(0), longer}); }), "Недопустимые признаки голоса.");
  EXPECT_EQ(failureOf([&] { validateVectors({voice(0), VoiceVector(511, 0.0f)}); }), "Недопустимые признаки голоса.");
  // cos = 0.44 and 0.46 between the two: the first is refused.
  const double a = 0.44, b = 0.46;
  EXPECT_EQ(failureOf([&] { validateVectors({voice(0), voice(1, 0, a)}); }), "Выбранные реплики слишком различаются.");
  EXPECT_EQ(failureOf([&] { validateVectors({voice(0), voice(1, 0, b)}); }), "");
}

TEST(VoiceState, TheFileReadsBackWithItsChecks) {
  VoiceState state;
  state.microphoneName = "Я";
  state.profiles["Анна"] = {voice(0), voice(0, 1, 0.3)};
  state.profiles["Борис"] = {voice(5), voice(5, 6, 0.3)};
  const std::string text = voiceStateText(state, "m", "r");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.rfind("{\"microphoneName\":\"Я\",\"profiles\":[{\"model\":\"m\",\"modelRevision\":\"r\",\"name\":\"Анна\"", 0), 0u);
  const VoiceState back = voiceStateFromFile(nlohmann::json::parse(text), "m", "r");
  EXPECT_EQ(back.microphoneName, "Я");
  EXPECT_EQ(back.profiles, state.profiles);

  EXPECT_EQ(failureOf([&] { voiceStateFromFile(nlohmann::json::parse(text), "m", "other"); }),
            "Несовместимый голосовой профиль.");
  nlohmann::json twice = nlohmann::json::parse(text);
  twice["profiles"][1]["name"] = " Анна ";
  EXPECT_EQ(failureOf([&] { voiceStateFromFile(twice, "m", "r"); }), "Повторяющийся голосовой профиль.");
  nlohmann::json many = nlohmann::json::parse(text);
  for (int i = 0; i < 31; ++i) many["profiles"].push_back(many["profiles"][0]);
  EXPECT_EQ(failureOf([&] { voiceStateFromFile(many, "m", "r"); }), "Неизвестный формат голосовых профилей.");
  EXPECT_EQ(failureOf([&] { voiceStateFromFile({{"schemaVersion", 2}, {"profiles", nlohmann::json::array()}}, "m", "r"); }),
            "Неизвестный формат голосовых профилей.");
}

TEST(VoiceClips, OnlyStretchesOfOneVoiceGiveClips) {
  SpeakerAnalysis analysis{std::string(64, 'd'), "m", "r", 100, false, {}};
  analysis.intervals = {
      {0, 20, 1},         // alone until 12 (a clip of 8 s from 0.1) and from 19 to 20 (too short)
      {12, 14, 2},        // never alone
      {14, 19, 3},        // never alone
      {20, 22.5, 3},      // alone, and the next interval of the same voice continues the stretch
      {22.5, 25, 3},      // so one clip 20.1 .. 24.9
      {30, 32.15, 4},     // 2.15 s alone between silence: a 1.95 s clip is too short
  };
  const VoiceClips clips = candidateClips(analysis);
  ASSERT_EQ(clips.count(1), 1u);
  ASSERT_EQ(clips.at(1).size(), 1u);
  EXPECT_DOUBLE_EQ(clips.at(1)[0].start, 0.1);
  EXPECT_DOUBLE_EQ(clips.at(1)[0].end, 8.1);
  EXPECT_EQ(clips.count(2), 0u);
  EXPECT_EQ(clips.count(4), 0u);
  ASSERT_EQ(clips.count(3), 1u);
  ASSERT_EQ(clips.at(3).size(), 1u);
  EXPECT_DOUBLE_EQ(clips.at(3)[0].start, 20.1);
  EXPECT_DOUBLE_EQ(clips.at(3)[0].end, 24.9);
  EXPECT_EQ(clips.at(3)[0].speaker, 3);
}

TEST(VoiceClips, SampleRangesAndSound) {
  const SampleRange range = clipSamples({0.00003125, 1.0, 1}, 8000);  // half a sample rounds up
  EXPECT_EQ(range.first, 1u);
  EXPECT_EQ(range.last, 8000u);
  EXPECT_EQ(clipSamples({2.0, 3.0, 1}, 8000).first, clipSamples({2.0, 3.0, 1}, 8000).last);

  std::vector<float> quiet(16000, 0.0f), loud(16000, 0.0f);
  for (std::size_t i = 0; i < 50 * 320; ++i) loud[i] = 0.002f;  // 320 × 4e-6 = 0.00128 per window
  EXPECT_FALSE(voicedEnough(quiet));
  EXPECT_TRUE(voicedEnough(loud));
  EXPECT_FALSE(voicedEnough(std::span<const float>(loud).first(49 * 320 + 319)));
  EXPECT_TRUE(unitVector(std::vector<float>(4, 0.0f)).empty());
  EXPECT_FLOAT_EQ(unitVector(std::vector<float>{3, 4})[1], 0.8f);
}

TEST(VoiceMatching, NamesOnlyClearAndUniqueMatches) {
  VoiceState state;
  state.profiles["Анна"] = {voice(0), voice(0, 1, 0.2)};
  state.profiles["Борис"] = {voice(5), voice(5, 6, 0.2)};
  const VoiceVectors candidates = {
      {2, {voice(0, 2, 0.1), voice(0, 3, 0.1)}},   // Анна
      {3, {voice(5, 7, 0.1), voice(5, 8, 0.1)}},   // Борис
      {4, {voice(9), voice(9, 10, 0.1)}},          // nobody known
      {5, {voice(0, 4, 0.1)}},                     // one vector is not enough
  };
  EXPECT_EQ(matchVoices(state, candidates, false), (VoiceNames{{2, "Анна"}, {3, "Борис"}}));

  // A profile that matches two voices names neither.
  VoiceVectors twins = candidates;
  twins[4] = twins[2];
  EXPECT_EQ(matchVoices(state, twins, false), (VoiceNames{{3, "Борис"}}));

  // A second profile of the same voice: scores closer than 0.12, the voice stays unnamed.
  VoiceState doubled = state;
  doubled.profiles["Анна 2"] = {voice(0, 2, 0.05), voice(0, 3, 0.05)};
  EXPECT_EQ(matchVoices(doubled, candidates, false), (VoiceNames{{3, "Борис"}}));

  // The microphone's name goes to number 1 of stereo recordings only.
  state.microphoneName = "Я";
  VoiceVectors onOne = {{1, candidates.at(3)}};
  EXPECT_EQ(matchVoices(state, onOne, true), (VoiceNames{{1, "Я"}}));
  EXPECT_EQ(matchVoices(state, onOne, false), (VoiceNames{{1, "Борис"}}));
  EXPECT_EQ(matchVoices(VoiceState{"Я", {}}, {}, true), (VoiceNames{{1, "Я"}}));
}

}  // namespace
}  // namespace purrnote
