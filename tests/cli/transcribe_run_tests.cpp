// Runs the transcribe command on generated audio: through the real Purrnote.exe (run mode, the
// model check) and through a host of the same command code that accepts the weightless test
// model, so that the console output and real whisper.cpp decoding are exercised together.
#include <gtest/gtest.h>

#include <cmath>

#include "storage/files.h"
#include "storage/handles.h"
#include "storage/text.h"
#include "tests/support/child_process.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote {
namespace {

using testing::Outcome;
using testing::purrnoteExecutable;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

std::filesystem::path transcribeHost() {
  return std::filesystem::path(executablePath()).parent_path() / L"transcribe_host.exe";
}

Outcome run(const std::filesystem::path& program, const std::vector<std::wstring>& arguments) {
  return testing::ChildProcess(program, arguments).finish();
}

class TranscribeCommand : public ::testing::Test {
 protected:
  TranscribeCommand() {
    // Noise over a tone, so that whisper.cpp really runs instead of skipping silence.
    std::vector<std::int16_t> samples(24000 * 5);
    unsigned state = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      state = state * 1103515245 + 12345;
      samples[i] =
          static_cast<std::int16_t>(6000 * std::sin(i * 0.05) + static_cast<int>(state >> 20) - 2048);
    }
    writeAll(audio, wavBytes(1, 24000, samples));
  }

  ScratchFolder folder;
  std::filesystem::path model = testing::writeTestModel(folder.path());
  std::filesystem::path audio = folder / L"встреча.wav";
};

TEST_F(TranscribeCommand, RecognisesWithTheTestModelAndReportsNoSpeech) {
  ASSERT_TRUE(std::filesystem::exists(transcribeHost()));
  const Outcome outcome = run(transcribeHost(), {L"transcribe", audio.wstring(), L"--model", model.wstring(),
                                                 L"--device", L"cpu", L"--json"});
  // The weightless model recognises no words: the whole road up to publication has run.
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("Распознаём аудио\n"), std::string::npos) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("\nРечь не распознана.\n")) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(folder / L"Transcripts")) << "nothing is written beside the source";
}

TEST_F(TranscribeCommand, RefusesAModelOtherThanTheExpectedOne) {
  ASSERT_TRUE(std::filesystem::exists(purrnoteExecutable()));
  const Outcome outcome =
      run(purrnoteExecutable(), {L"transcribe", audio.wstring(), L"--model", model.wstring()});
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Модель Q5 не установлена или не прошла проверку.\n");
}

TEST_F(TranscribeCommand, MalformedArgumentsPrintTheUsage) {
  const Outcome outcome = run(purrnoteExecutable(), {L"transcribe", audio.wstring(), L"--device", L"vulkan"});
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.err,
            "transcribe FILE [--model PATH] [--language ru|en] [--device cpu|auto|gpu] [--json]\n");
}

}  // namespace
}  // namespace purrnote
