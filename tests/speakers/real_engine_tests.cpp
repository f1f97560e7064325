#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "speakers/voice_profiles.h"
#include "foundation/text.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::appendTone;
using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::TestPackage;

// The shipped engine libraries with the tone models the build writes (make_speaker_models.py),
// in build/tests/speakers/engine.
std::filesystem::path engineParts() { return testing::testHelpers() / L"speakers" / L"engine"; }

std::array<std::string, 4> realParts() {
  return {readAll(engineParts() / L"onnxruntime.dll"), readAll(engineParts() / L"sherpa-onnx-c-api.dll"),
          readAll(engineParts() / L"segmentation.onnx"), readAll(engineParts() / L"embedding.onnx")};
}

// Two "voices" take turns: a low and a high tone, with short pauses.
struct Call {
  std::vector<std::int16_t> samples;
  std::vector<VoiceInterval> turns;  // speaker 1 low, 2 high
};

Call alternatingCall(int turns, double seconds, double pause, int firstVoice = 1) {
  Call call;
  double at = 0;
  for (int turn = 0; turn < turns; ++turn) {
    const int voice = (turn + firstVoice - 1) % 2 + 1;
    appendTone(call.samples, voice == 1 ? 200 : 1000, seconds);
    call.turns.push_back({at, at + seconds, voice});
    at += seconds;
    appendTone(call.samples, 0, pause);
    at += pause;
  }
  return call;
}

class RealEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(engineParts() / L"sherpa-onnx-c-api.dll"))
      GTEST_SKIP() << "the engine libraries are not in the build (scripts/fetch-speakers.sh)";
    testing::useOwnerFactsOfThisSystem();
    package.write(folder / L"package.purrnotespeakers");
    installSpeakerModels(folder / L"package.purrnotespeakers", appData.path(), package.table());
  }
  TranscriptContent record(const std::filesystem::path& wav, const Call& call) {
    testing::writeWav(wav, call.samples);
    // The words of a turn lie inside its sound: the last syllable of a turn ends 80 ms before it.
    std::vector<Segment> segments;
    for (const VoiceInterval& turn : call.turns)
      segments.push_back({turn.start + 0.1, turn.end - 0.1, "реплика", "mono"});
    return testing::transcribe(wav, false, false, segments);
  }

  ScratchFolder folder, appData;
  TestPackage package{realParts()};
};

TEST_F(RealEngineTest, TwoTonesAreTwoSpeakersWithTheirTurns) {
  const Call call = alternatingCall(6, 4.0, 1.0);
  const std::filesystem::path wav = folder / L"call.wav";
  const TranscriptContent content = record(wav, call);
  analyzeSpeakers(wav, false, appData.path(), content.sourceSHA256, package.table());
  const std::optional<SpeakerAnalysis> analysis = savedSpeakers(wav, content);
  ASSERT_TRUE(analysis);

  std::set<std::int32_t> speakers;
  std::map<int, std::int32_t> engineSpeakerOf;  // tone -> engine speaker
  for (const VoiceInterval& interval : analysis->intervals) speakers.insert(interval.speaker);
  EXPECT_EQ(speakers.size(), 2u);
  // Every turn is found, with its start and end within half a second, and always under the
  // same engine speaker for the same tone.
  for (const VoiceInterval& turn : call.turns) {
    SCOPED_TRACE(turn.start);
    const auto found = std::find_if(analysis->intervals.begin(), analysis->intervals.end(), [&](const auto& i) {
      return std::fabs(i.start - turn.start) <= 0.5 && std::fabs(i.end - turn.end) <= 0.5;
    });
    ASSERT_NE(found, analysis->intervals.end());
    const auto [known, fresh] = engineSpeakerOf.emplace(turn.speaker, found->speaker);
    EXPECT_EQ(known->second, found->speaker);
  }
  EXPECT_NE(engineSpeakerOf[1], engineSpeakerOf[2]);

  // The review of the same recording names every turn clearly, by its tone's speaker.
  const SpeakerReview review = reviewSpeakers(*analysis, content.segments, {});
  EXPECT_EQ(review.summary, "Спикеров: 2. Реплик для проверки: 0.");
  std::vector<std::string> labels;
  for (const VoiceInterval& turn : call.turns)
    labels.push_back("Спикер " + std::to_string(speakerNumbers(*analysis).at(engineSpeakerOf[turn.speaker])));
  EXPECT_EQ(review.labels, labels);
}

TEST_F(RealEngineTest, AProfileFromOneRecordingNamesTheSameVoiceInAnother) {
  const Call first = alternatingCall(6, 4.0, 1.0);
  const Call second = alternatingCall(6, 3.5, 1.0, 2);  // the high tone speaks first here
  VoiceVectors vectors[2];
  SpeakerAnalysis analyses[2];
  for (int i = 0; i < 2; ++i) {
    const std::filesystem::path wav = folder / (L"call" + std::to_wstring(i) + L".wav");
    const TranscriptContent content = record(wav, i == 0 ? first : second);
    analyzeSpeakers(wav, false, appData.path(), content.sourceSHA256, package.table());
    analyses[i] = *savedSpeakers(wav, content);
    vectors[i] = extractVoiceCandidates(wav, analyses[i], appData.path(), {}, nullptr, package.table());
    ASSERT_EQ(vectors[i].size(), 2u);
  }
  // In the first call the low tone speaks first, so it is display number 1.
  const std::vector<VoiceVector>& low = vectors[0].at(speakerNumbers(analyses[0]).at(analyses[0].intervals[0].speaker));
  editVoiceState(appData.path(), "Низкий", std::vector<VoiceVector>(low.begin(), low.begin() + 2), false,
                 package.table());
  const VoiceNames names = matchVoices(readVoiceState(appData.path(), package.table()), vectors[1], false);
  ASSERT_EQ(names.size(), 1u);
  // In the second call the low tone's first turn is the second one.
  const int lowInSecond = speakerNumbers(analyses[1]).at(
      std::find_if(analyses[1].intervals.begin(), analyses[1].intervals.end(),
                   [&](const auto& i) { return std::fabs(i.start - second.turns[1].start) <= 0.5; })
          ->speaker);
  EXPECT_EQ(names.begin()->first, lowInSecond);
  EXPECT_EQ(names.begin()->second, "Низкий");
}

TEST_F(RealEngineTest, TheSelfCheckRunsTheInstalledEngine) {
  const Call call = alternatingCall(2, 3.0, 1.0);
  testing::writeWav(folder / L"check.wav", call.samples);
  EXPECT_EQ(failureOf([&] {
              checkSpeakers(folder / L"package.purrnotespeakers", appData.path(), folder / L"check.wav",
                            package.table());
            }),
            "");
}

}  // namespace
}  // namespace purrnote
