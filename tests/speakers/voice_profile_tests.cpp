/*
 * Checks how voice profiles are stored, renamed, limited and locked, and how clips of a recording
 * become vectors that name a speaker later. The fixture tests use made-up unit vectors and go
 * through edit and read, which share one application-data folder and one package table. The last
 * test takes the whole path instead: it installs a package, synthesises a call, extracts vectors,
 * saves some of them as a profile and matches the voices against it. Expected failures are
 * compared by their exact Russian text, so rewording a message breaks these tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "speakers/voice_profiles.h"
#include "storage/files.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::appendTone;
using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::TestPackage;
using testing::writeAll;

// A vector of length 1 for any tilt from -1 to 1, since the squares of its two entries add up to
// 1. With tilt 0.3 they are about 0.954 and 0.3. The neighbouring index wraps round, so the last
// axis tilts towards the first.
VoiceVector axis(std::size_t index, double tilt = 0) {
  VoiceVector vector(voiceVectorSize, 0.0f);
  vector[index] = static_cast<float>(std::sqrt(1 - tilt * tilt));
  vector[(index + 1) % voiceVectorSize] = static_cast<float>(tilt);
  return vector;
}

// Two vectors are the fewest a profile may have. These two have a dot product of about 0.954,
// while profiles whose indexes lie two or more apart, short of wrapping round, have 0 between
// them.
std::vector<VoiceVector> profile(std::size_t index) { return {axis(index), axis(index, 0.3)}; }

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::useOwnerFactsOfThisSystem(); }
  std::filesystem::path file() const { return appData.path() / L"VoiceProfiles" / L"profiles.json"; }
  ScratchFolder appData;
  TestPackage package{"segments"};
  // Vectors save a profile under the name and nullopt removes it. With microphone set, the name is
  // stored as the microphone's own, and an empty one clears it.
  void edit(const std::string& name, const std::optional<std::vector<VoiceVector>>& vectors, bool microphone = false) {
    editVoiceState(appData.path(), name, vectors, microphone, package.table());
  }
  VoiceState read() const { return readVoiceState(appData.path(), package.table()); }
};

TEST_F(ProfileTest, ProfilesAreAddedNamedAndRemoved) {
  EXPECT_TRUE(read().profiles.empty());
  edit("  Анна ", profile(0));
  edit("Борис", profile(10));
  edit("Я", std::nullopt, true);
  VoiceState state = read();
  EXPECT_EQ(state.microphoneName, "Я");
  ASSERT_EQ(state.profiles.size(), 2u);
  // The name was given with spaces around it and is found without them.
  EXPECT_EQ(state.profiles.at("Анна"), profile(0));

  // Names that differ only in case count as the same when adding, Cyrillic letters included,
  // though the deletion below needs the exact spelling.
  EXPECT_EQ(failureOf([&] { edit("АННА", profile(20)); }), "Профиль с таким именем уже существует.");
  edit("АННА", std::nullopt);  // deleting by another case changes nothing
  EXPECT_EQ(read().profiles.size(), 2u);
  edit("Анна", std::nullopt);
  edit("Борис", std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(file()));  // the microphone's name is still stored
  // With no profiles left, clearing the microphone's name leaves nothing to store, and the file
  // itself goes.
  edit("", std::nullopt, true);
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(read().microphoneName.empty());
}

// A renamed profile keeps its vectors under the new name, so the voice it named keeps a name.
TEST_F(ProfileTest, AProfileIsRenamedInPlace) {
  edit("Борис", profile(0));
  edit("Анна", profile(10));
  renameVoiceProfile(appData.path(), "Борис", " Борис Петров ", package.table());
  VoiceState state = read();
  ASSERT_EQ(state.profiles.size(), 2u);
  EXPECT_EQ(state.profiles.at("Борис Петров"), profile(0));
  EXPECT_FALSE(state.profiles.contains("Борис"));

  renameVoiceProfile(appData.path(), "Борис Петров", "БОРИС ПЕТРОВ", package.table());  // its own name
  EXPECT_EQ(read().profiles.at("БОРИС ПЕТРОВ"), profile(0));
  // The clash with another profile ignores case, just as it does when adding.
  EXPECT_EQ(failureOf([&] { renameVoiceProfile(appData.path(), "БОРИС ПЕТРОВ", "анна", package.table()); }),
            "Профиль с таким именем уже существует.");
  EXPECT_EQ(failureOf([&] { renameVoiceProfile(appData.path(), "Борис", "Глеб", package.table()); }),
            "Профиль для переименования не найден.");
  EXPECT_EQ(failureOf([&] { renameVoiceProfile(appData.path(), "Анна", "", package.table()); }),
            "Введите имя длиной до 64 символов в одну строку.");
  // None of the three refused renames may have changed what is stored.
  state = read();
  EXPECT_EQ(state.profiles.size(), 2u);
  EXPECT_EQ(state.profiles.at("Анна"), profile(10));
}

TEST_F(ProfileTest, LimitsAndBrokenFiles) {
  // Fills the store to its limit. The indexes run from 0 to 248 in steps of 8, so no two of these
  // profiles share an axis, even with the tilt.
  for (int i = 0; i < 32; ++i) edit("Голос " + std::to_string(i), profile(i * 8));
  EXPECT_EQ(failureOf([&] { edit("Лишний", profile(300)); }), "Достигнут предел 32 голосовых профилей.");
  // The store is still full here, so this message and the next also show that the vector count and
  // the name are reported ahead of the limit.
  EXPECT_EQ(failureOf([&] { edit("Один", std::vector<VoiceVector>{axis(0)}); }),
            "Нужны от двух до пяти чистых реплик одного голоса.");
  EXPECT_EQ(failureOf([&] { edit(std::string(65, 'x'), profile(0)); }),
            "Введите имя длиной до 64 символов в одну строку.");

  const std::string good = readAll(file());
  // 2097153 is 2 * 1024 * 1024 + 1, one byte over the size limit. The last case nests 20 arrays,
  // which is refused with a message of its own.
  struct Case {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"empty", "", "Некорректный файл голосовых профилей."},
      {"over 2 MiB", std::string(2097153, ' '), "Некорректный файл голосовых профилей."},
      {"schema 2", "{\"profiles\":[],\"schemaVersion\":2}", "Неизвестный формат голосовых профилей."},
      {"too deep", std::string(20, '[') + std::string(20, ']'), "Недопустимый формат файла голосов."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file());
    // The file is made anew as a private one before the bytes go in, so that each case fails for
    // its content and not for who may access it.
    newPrivateFile(file(), 0);
    writeAll(file(), c.bytes);
    EXPECT_EQ(failureOf([&] { read(); }), c.expected);
    // An edit must fail like a read does; treating a broken file as an empty store would overwrite
    // the user's profiles.
    EXPECT_EQ(failureOf([&] { edit("Новый", profile(400)); }), c.expected);
  }
}

TEST_F(ProfileTest, OneWriterAtATime) {
  edit("Анна", profile(0));
  // Share mode 0 keeps everyone else from opening the lock file while this handle lives.
  // OPEN_EXISTING relies on the edit above having left that file behind.
  const File writer(CreateFileW((appData.path() / L"VoiceProfiles" / L".write-lock").c_str(), GENERIC_READ, 0,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.valid());
  EXPECT_EQ(failureOf([&] { edit("Борис", profile(10)); }), "Профили сейчас изменяются. Повторите действие.");
  EXPECT_EQ(read().profiles.size(), 1u);  // readers are not held up
}

// Two tones stand for two voices: each speaks three clean turns of four seconds.
TEST(VoiceCandidates, CleanClipsOfEachVoiceGiveVectorsThatNameItLater) {
  testing::useOwnerFactsOfThisSystem();
  ScratchFolder folder, appData;
  const TestPackage package("segments");
  package.write(folder / L"package.purrnotespeakers");
  // Extraction computes its vectors with the engine installed in appData, so this has to come
  // first.
  installSpeakerModels(folder / L"package.purrnotespeakers", appData.path(), package.table());

  std::vector<std::int16_t> samples;
  // The revision comes from the same table as the installed package, since an analysis of another
  // revision yields no vectors. The digest stays empty until the WAV has been written.
  SpeakerAnalysis analysis{"", speakerModelName, speakerModelRevision(package.table()), 30, false, {}};
  // Six turns of 5 seconds fill the 30 seconds of the analysis. Even turns are 200 Hz and speaker
  // 1, odd ones 1000 Hz and speaker 2; each interval stops half a second before the next turn.
  for (int turn = 0; turn < 6; ++turn) {
    appendTone(samples, turn % 2 ? 1000 : 200, 5);
    analysis.intervals.push_back({turn * 5.0, turn * 5.0 + 4.5, turn % 2 + 1});
  }
  const std::filesystem::path wav = folder / L"call.wav";
  testing::writeWav(wav, samples);
  analysis.sourceSHA256 = hashFile(wav, {});

  VoiceClips clips;
  const VoiceVectors vectors = extractVoiceCandidates(wav, analysis, appData.path(), {}, &clips, package.table());
  ASSERT_EQ(vectors.size(), 2u);
  EXPECT_EQ(vectors.at(1).size(), 3u);
  EXPECT_EQ(clips.at(2).size(), 3u);
  // Speaker 2 first talks at 5.0 seconds, and the clip starts 0.1 seconds inside that interval.
  EXPECT_DOUBLE_EQ(clips.at(2)[0].start, 5.1);

  editVoiceState(appData.path(), "Низкий", std::vector<VoiceVector>(vectors.at(1).begin(), vectors.at(1).begin() + 2),
                 false, package.table());
  const VoiceNames names = matchVoices(readVoiceState(appData.path(), package.table()), vectors, false);
  EXPECT_EQ(names, (VoiceNames{{1, "Низкий"}}));

  // Another model's analysis gives nothing; a changed recording is noticed; a cancel stops.
  SpeakerAnalysis other = analysis;
  other.modelRevision = "other";
  // A different revision is an empty answer and not an error, unlike the two cases that follow.
  EXPECT_TRUE(extractVoiceCandidates(wav, other, appData.path(), {}, nullptr, package.table()).empty());
  EXPECT_EQ(failureOf([&] {
              extractVoiceCandidates(wav, analysis, appData.path(), [] { return true; }, nullptr, package.table());
            }),
            "Операция отменена.");
  other = analysis;
  // A well-formed digest that is not the WAV's stands in for a recording altered after its
  // analysis.
  other.sourceSHA256 = std::string(64, 'f');
  EXPECT_EQ(failureOf([&] { extractVoiceCandidates(wav, other, appData.path(), {}, nullptr, package.table()); }),
            "Запись изменилась.");
}

}  // namespace
}  // namespace purrnote
