#include <gtest/gtest.h>

#include <string>

#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "speakers/speaker_file_removal.h"
#include "storage/sha256.h"
#include "foundation/text.h"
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
using testing::transcribe;
using testing::writeAll;
using testing::writeWav;

// A recording of ten seconds with its transcript, an application-data folder, and a stand-in
// engine installed there whose segmentation model says what the engine does.
class DiarizationTest : public ::testing::Test {
 protected:
  // The package stays in a member because its table of parts is needed again: analyze passes it on
  // for the check of the installed files.
  void install(const std::string& model) {
    package = std::make_unique<TestPackage>(model);
    package->write(folder / L"package.purrnotespeakers");
    // An existing installation is verified and not replaced, so one made with another model text
    // would fail that check. Removing it lets a test install several models in turn.
    std::filesystem::remove_all(appData / L"SpeakerModels-2.0.3");
    installSpeakerModels(folder / L"package.purrnotespeakers", appData, package->table());
  }
  void record(bool stereo) {
    std::vector<std::int16_t> left, right;
    appendTone(left, 200, 10);
    appendTone(right, stereo ? 1000 : 0, 10);
    // An empty right channel makes the file mono.
    writeWav(wav, left, stereo ? right : std::vector<std::int16_t>{});
    std::vector<Segment> segments;
    if (stereo) segments.push_back({0, 4, "Я", "microphone"});
    segments.push_back({1, 4, "Один", stereo ? "mac" : "mono"});
    segments.push_back({6, 9, "Два", stereo ? "mac" : "mono"});
    // content carries the digest of the WAV just written. analyze and result both rely on it, so
    // record has to come first.
    content = transcribe(wav, stereo, stereo, segments);
  }
  void analyze() { analyzeSpeakers(wav, content.stereo, appData, content.sourceSHA256, package->table()); }
  std::filesystem::path result() const { return folder / L"Speakers" / utf16(content.sourceSHA256); }

  ScratchFolder folder;
  ScratchFolder appDataFolder;
  std::filesystem::path appData = appDataFolder.path();
  std::filesystem::path wav = folder / L"Встреча.wav";
  std::unique_ptr<TestPackage> package;
  TranscriptContent content;
};

// A stored result that cannot be used is taken away whole, and nothing else with it, so that
// the next analysis writes a new one.
TEST_F(DiarizationTest, ADamagedResultIsRemovedForANewAnalysis) {
  install("segments 1 2 0");
  record(false);
  removeSavedSpeakers(wav, content);  // nothing stored yet
  analyze();
  // JSON cut off in the middle, as an interrupted write would leave it.
  writeAll(result() / L"diarization.json", "{\"duration\": ");
  // 64 characters, the length of a SHA-256 in hex, so the name looks like the result folder of
  // another recording.
  const std::filesystem::path neighbour = folder / L"Speakers" / std::wstring(64, L'b');
  std::filesystem::create_directories(neighbour);
  writeAll(neighbour / L"diarization.json", "{}");

  removeSavedSpeakers(wav, content);
  EXPECT_FALSE(savedSpeakers(wav, content));
  std::vector<std::filesystem::path> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder / L"Speakers"))
    left.push_back(entry.path());
  // Nothing but the neighbour may remain, which also rules out a renamed or half-deleted copy of
  // the removed folder.
  EXPECT_EQ(left, std::vector<std::filesystem::path>{neighbour});
  EXPECT_EQ(readAll(neighbour / L"diarization.json"), "{}");
  analyze();
  EXPECT_TRUE(savedSpeakers(wav, content));
}

TEST_F(DiarizationTest, AResultInUseIsNotRemoved) {
  PURRNOTE_SKIP_UNDER_WINE("Wine renames a folder that is held open without delete sharing");
  install("segments 1 2 0");
  record(false);
  analyze();
  {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. The handle does not share
    // delete access, so the folder can be neither renamed nor deleted while it is open.
    const File reader(CreateFileW(result().c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const File file(CreateFileW((result() / L"diarization.json").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(failureOf([&] { removeSavedSpeakers(wav, content); }),
              "Не удалось удалить сохранённое разделение голосов.");
  }
  // With the handles closed the result still reads, so the refused removal had not taken part of
  // it away.
  EXPECT_TRUE(savedSpeakers(wav, content));
}

TEST_F(DiarizationTest, TheEngineSegmentsBecomeTheSpeakerFile) {
  // Start, end and speaker of four segments for a recording of 10 s. The third runs to 12 and is
  // cut at 10; the fourth starts at 10 and is dropped.
  install("segments 0.3 4.5 0  5.5 9.5 1  9.8 12 0  10 11 2");
  record(false);
  const std::string transcriptBefore = readAll(folder / L"Transcripts" / utf16(content.sourceSHA256) / L"transcript.json");
  analyze();
  const nlohmann::json stored = nlohmann::json::parse(readAll(result() / L"diarization.json"));
  EXPECT_EQ(stored["layout"], "mono");
  EXPECT_EQ(stored["source"], "mono");
  EXPECT_EQ(stored["model"], "sherpa-onnx-pyannote-3.0-3dspeaker-eres2net");
  EXPECT_EQ(stored["modelRevision"].get<std::string>().size(), 35u);
  ASSERT_EQ(stored["segments"].size(), 3u);  // the segment from 10 s on is past the end
  // The engine gives times as float. 0.3f widened to double is not the double 0.3, so the expected
  // value takes the same route.
  EXPECT_EQ(stored["segments"][0]["start"], static_cast<double>(0.3f));
  // The engine counts speakers from 0 and the file from 1, so its speaker 1 is stored as 2.
  EXPECT_EQ(stored["segments"][1]["speaker"], 2);
  EXPECT_EQ(stored["segments"][2]["end"], 10.0);
  EXPECT_TRUE(stored["transcriptReview"].is_array());
  // A single entry in Speakers: no temporary folder from writing the result is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / L"Speakers"), {}), 1);

  const std::optional<SpeakerAnalysis> saved = savedSpeakers(wav, content);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->intervals.size(), 3u);

  // A second run finds the result and changes nothing, whatever the engine would say now.
  const std::string before = readAll(result() / L"diarization.json");
  // This model would make a run of the engine fail, so success below shows that the engine was not
  // started.
  install("crash");
  EXPECT_EQ(failureOf([&] { analyze(); }), "");
  EXPECT_EQ(readAll(result() / L"diarization.json"), before);
  EXPECT_EQ(readAll(folder / L"Transcripts" / utf16(content.sourceSHA256) / L"transcript.json"), transcriptBefore);
}

TEST_F(DiarizationTest, AStereoRecordingIsHeardOnItsComputerSoundOnly) {
  install("tones");
  record(true);
  analyze();
  const std::optional<SpeakerAnalysis> saved = savedSpeakers(wav, content);
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->stereo);
  // The stand-in calls the 1 kHz tone of the right channel speaker 1; the 200 Hz tone of the
  // left channel would have been speaker 0.
  ASSERT_EQ(saved->intervals.size(), 1u);
  // The engine's 1 becomes 2 in the stored result. Had the left channel been heard, a speaker 1
  // would be there.
  EXPECT_EQ(saved->intervals[0].speaker, 2);
  const nlohmann::json stored = nlohmann::json::parse(readAll(result() / L"diarization.json"));
  EXPECT_EQ(stored["layout"], "purrnote-stereo");
  EXPECT_EQ(stored["source"], "mac");
}

TEST_F(DiarizationTest, FailuresWriteNothing) {
  // One recording serves all the cases, so any result stored by an earlier case would show up in
  // the later ones.
  record(false);
  struct Case {
    const char* model;
    std::string expected;
  } cases[] = {
      {"no-model", "Не удалось загрузить модель голосов."},
      {"no-result", "Движок не вернул результат."},
      {"garbage", "Движок вернул некорректные интервалы."},
      {"too-many", "Движок вернул некорректные интервалы."},
      {"segments 1 2 -1", "Повреждён интервал голоса."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    install(c.model);
    EXPECT_EQ(failureOf([&] { analyze(); }), c.expected);
    // The Speakers folder itself may have been made before the engine failed, but it has to be
    // empty.
    EXPECT_TRUE(!std::filesystem::exists(folder / L"Speakers") ||
                std::filesystem::is_empty(folder / L"Speakers"));
  }

  // From here on the engine would succeed, so the failures come from the arguments and the files.
  install("segments 1 2 0");
  // The digest passed in has to match the WAV's present bytes, so speakers are not stored for
  // audio other than the transcript's.
  EXPECT_EQ(failureOf([&] { analyzeSpeakers(wav, false, appData, std::string(64, '0'), package->table()); }),
            "Запись изменилась после открытия текста.");
  EXPECT_EQ(failureOf([&] { analyzeSpeakers(folder / L"x.mp3", false, appData, content.sourceSHA256, package->table()); }),
            "Выберите WAV.");
  // Transcripts are found by digest, and an exact copy would find the one made for the first WAV.
  // Two extra bytes give this file a digest without a transcript. Its upper-case extension is
  // accepted, as the failure is about the transcript.
  writeAll(folder / L"bare.WAV", readAll(wav) + "xx");
  EXPECT_EQ(failureOf([&] { analyzeSpeakers(folder / L"bare.WAV", false, appData, content.sourceSHA256, package->table()); }),
            "Для анализа откройте готовый текст WAV.");
  std::filesystem::remove_all(appData / L"SpeakerModels-2.0.3");
  EXPECT_EQ(failureOf([&] { analyze(); }), "Файл или папка голосов недоступны.");
  EXPECT_FALSE(std::filesystem::exists(result()));
}

TEST_F(DiarizationTest, StoredResultsAreReadStrictly) {
  install("segments 1 2 0");
  record(false);
  EXPECT_FALSE(savedSpeakers(wav, content));
  analyze();
  TranscriptContent other = content;
  // A text that is not a digest is an error. An empty one, or a well-formed digest without a
  // stored result, simply means that there are no speakers.
  other.sourceSHA256 = "NOT-A-DIGEST";
  EXPECT_EQ(failureOf([&] { savedSpeakers(wav, other); }), "Недопустимый отпечаток WAV.");
  other.sourceSHA256.clear();
  EXPECT_FALSE(savedSpeakers(wav, other));
  other.sourceSHA256 = std::string(64, 'e');
  EXPECT_FALSE(savedSpeakers(wav, other));

  // A damaged result blocks a new analysis until it is removed.
  writeAll(result() / L"diarization.json", "{\"duration\": ");
  // The type and message of the failure are left open here; what counts is that damage is not
  // taken for a missing result.
  EXPECT_THROW(savedSpeakers(wav, content), std::exception);
  EXPECT_THROW(analyze(), std::exception);
  std::filesystem::remove_all(result());
  analyze();
  EXPECT_TRUE(savedSpeakers(wav, content));
}

TEST_F(DiarizationTest, SamplesAreTheLastChannelAtSixteenKilohertz) {
  // A right channel of -16384 becomes -16384 / 32768 = -0.5, while the left one would give about
  // 0.03, so the value tells which channel was read. 16000 frames make one second.
  std::vector<std::int16_t> left(16000, 1000), right(16000, -16384);
  writeWav(wav, left, right);
  double duration = 0;
  const std::vector<float> samples = speakerSamples(wav, true, duration, {});
  ASSERT_EQ(samples.size(), 16000u);
  EXPECT_EQ(samples[100], -0.5f);
  EXPECT_DOUBLE_EQ(duration, 1.0);
  // The last argument asks whether to stop; answering true ends the reading with an error and not
  // with fewer samples. An empty function means no cancelling.
  EXPECT_EQ(failureOf([&] { speakerSamples(wav, true, duration, [] { return true; }); }),
            "Обработка голосов отменена.");
  writeWav(wav, {});
  EXPECT_EQ(failureOf([&] { speakerSamples(wav, false, duration, {}); }), "В записи нет аудио.");
}

}  // namespace
}  // namespace purrnote
