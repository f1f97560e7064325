#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "storage/files.h"
#include "storage/settings.h"
#include "foundation/text.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::appendTone;
using testing::ChildProcess;
using testing::Outcome;
using testing::purrnoteExecutable;
using testing::readAll;
using testing::ScratchFolder;
using testing::TestPackage;

// The worker run mode as the panel starts it, on a transcribed recording and a stand-in engine
// whose segmentation model says what the engine does. The stand-in package has a table of its own,
// so the test worker runs the mode with that table; the shipped program only knows its own.
class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::int16_t> samples;
    appendTone(samples, 200, 6);
    testing::writeWav(wav, samples);
    content = testing::transcribe(wav, false, false, {{1, 4, "Раз", "mono"}});
  }
  void install(const std::string& model) {
    package = std::make_unique<TestPackage>(model);
    package->write(folder / L"package.purrnotespeakers");
    std::filesystem::remove_all(appData.path() / L"SpeakerModels-2.0.3");
    installSpeakerModels(folder / L"package.purrnotespeakers", appData.path(), package->table());
    package->writeTable(appData.path());
  }
  std::unique_ptr<ChildProcess> start(const std::string& sha,
                                      const std::filesystem::path& program = testing::testSpeakerWorker()) const {
    return std::make_unique<ChildProcess>(
        program, std::vector<std::wstring>{L"--speaker-worker", wav.wstring(), L"import", appData.path().wstring(),
                                           utf16(sha)});
  }
  Outcome run() const { return start(content.sourceSHA256)->finish(); }
  std::filesystem::path speakers() const { return folder / L"Speakers"; }
  bool resultExists() const { return std::filesystem::exists(speakers() / utf16(content.sourceSHA256)); }

  ScratchFolder folder, appData;
  std::filesystem::path wav = folder / L"звонок.wav";
  TranscriptContent content;
  std::unique_ptr<TestPackage> package;
};

TEST_F(WorkerTest, TheShippedProgramAnswersOnlyWithItsExitCode) {
  // No engine installed; then an engine that is not the shipped one.
  Outcome outcome = start(content.sourceSHA256, purrnoteExecutable())->finish();
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out + outcome.err, "");
  install("segments 0.5 4 0");
  outcome = start(content.sourceSHA256, purrnoteExecutable())->finish();
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out + outcome.err, "");
  EXPECT_FALSE(resultExists());
}

TEST_F(WorkerTest, ExitCodesAndNothingElse) {
  install("no-model");
  Outcome outcome = run();
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out + outcome.err, "");

  install("garbage");
  EXPECT_EQ(run().code, 1u);
  install("segments 0.5 4 0 4.5 5.5 1");
  outcome = start(std::string(64, '0'))->finish();
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_FALSE(resultExists());

  outcome = run();
  EXPECT_EQ(outcome.code, 0u);
  EXPECT_EQ(outcome.out + outcome.err, "");
  ASSERT_TRUE(resultExists());
  const std::string stored = readAll(speakers() / utf16(content.sourceSHA256) / L"diarization.json");
  EXPECT_EQ(savedSpeakers(wav, content)->intervals.size(), 2u);
  // Again: the result is kept as it is.
  EXPECT_EQ(run().code, 0u);
  EXPECT_EQ(readAll(speakers() / utf16(content.sourceSHA256) / L"diarization.json"), stored);
}

TEST_F(WorkerTest, ACrashOrAKilledHangLeavesNoResultAndTheNextRunSucceeds) {
  install("crash");
  const Outcome crashed = run();
  EXPECT_NE(crashed.code, 0u);
  EXPECT_NE(crashed.code, STILL_ACTIVE);
  EXPECT_FALSE(resultExists());

  install("hang");
  {
    const auto worker = start(content.sourceSHA256);
    ASSERT_TRUE(worker->started());
    Sleep(3000);  // long enough to be inside the engine call on a loaded machine too
    worker->kill();
    EXPECT_NE(worker->finish().code, 0u);
  }
  EXPECT_FALSE(resultExists());
  // Nothing half-written is left to trip the next run: no folder, or only an empty "Speakers".
  EXPECT_TRUE(!std::filesystem::exists(speakers()) || std::filesystem::is_empty(speakers()));

  install("segments 0.5 4 0");
  EXPECT_EQ(run().code, 0u);
  EXPECT_TRUE(resultExists());
}

// What the recordings command makes of the worker's files: a native stereo recording is analysed
// on its computer sound ("purrnote-stereo", "mac"); a two-channel file that is no native recording
// was transcribed as one mixed channel and is analysed so ("mono", "mono"). Both are ready.
TEST_F(WorkerTest, TheRecordingsCommandFindsTheWorkersFilesReady) {
  RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey);
  preference(L"Destination1", folder.path().wstring());
  struct Case {
    std::filesystem::path wav;
    bool native;
    const char* layout;
    const char* source;
  };
  const std::filesystem::path own = folder / L"2026-12-08 09-00-00";
  std::filesystem::create_directory(own);
  const Case cases[] = {{own / L"2026-12-08 09-00-00.wav", true, "purrnote-stereo", "mac"},
                        {folder / L"созвон стерео.wav", false, "mono", "mono"}};
  install("segments 0.5 4 0 4.5 5.5 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wav.string());
    std::vector<std::int16_t> microphone, computer;
    appendTone(microphone, 0, 6, 24000);
    appendTone(computer, 200, 6, 24000);
    testing::writeWav(c.wav, microphone, computer, 24000);
    const TranscriptContent stereo =
        testing::transcribe(c.wav, c.native, c.native, {{1, 4, "Раз", c.native ? "mac" : "mono"}});
    ASSERT_FALSE(stereo.sourceSHA256.empty());
    const Outcome worked =
        ChildProcess(testing::testSpeakerWorker(),
                     {L"--speaker-worker", c.wav.wstring(), c.native ? L"native" : L"import",
                      appData.path().wstring(), utf16(stereo.sourceSHA256)})
            .finish();
    ASSERT_EQ(worked.code, 0u);
    const std::filesystem::path file =
        c.wav.parent_path() / L"Speakers" / utf16(stereo.sourceSHA256) / L"diarization.json";
    const nlohmann::json written = nlohmann::json::parse(readAll(file));
    EXPECT_EQ(written["layout"], c.layout);
    EXPECT_EQ(written["source"], c.source);

    const Outcome shown = ChildProcess(purrnoteExecutable(),
                                       {L"recordings", L"show", utf16(hashBytes(utf8(displayPath(c.wav))))})
                              .finish();
    ASSERT_EQ(shown.code, 0u) << shown.err;
    const nlohmann::json details = nlohmann::json::parse(shown.out);
    EXPECT_EQ(details["transcript"]["status"], "ready") << shown.out;
    EXPECT_EQ(details["diarization"]["status"], "ready") << shown.out;
    EXPECT_EQ(details["diarization"]["json"], utf8(displayPath(file)));
  }
  RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey);
}

}  // namespace
}  // namespace purrnote
