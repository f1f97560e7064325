// The engine over the real whisper.cpp, with the weightless test model: loading through our
// own file reader, tokenizing the glossary, decoding, cancelling.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>

#include "tests/support/test_model.h"
#include "tests/support/tones.h"
#include "tests/support/wine.h"
#include "transcription/speech.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;
using testing::toneAt;

// A fixed seed gives the same samples on every call, so a failure can be repeated. The count is in
// samples: 48000 of them are 3 s at 16 kHz.
std::vector<float> noise(std::size_t count, float level) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> sample(-level, level);
  std::vector<float> samples(count);
  for (float& value : samples) value = sample(generator);
  return samples;
}

// Each test gets a fresh folder and a fresh model file in it, so a test may rename its model
// without disturbing the others. The folder must stay declared before the model, whose initialiser
// writes into it.
class WhisperSpeech : public ::testing::Test {
 protected:
  ScratchFolder folder;
  std::filesystem::path model = testing::writeTestModel(folder.path());
};

TEST_F(WhisperSpeech, LoadsTheModelFromACyrillicPathOnTheCpu) {
  const std::filesystem::path russian = folder / L"Модели Котова";
  std::filesystem::create_directory(russian);
  const std::filesystem::path moved = russian / L"модель.bin";
  // The file is moved, not copied: nothing is left at the fixture's own path, so a successful load
  // can come from the Cyrillic path alone.
  std::filesystem::rename(model, moved);
  const Speech speech(moved, SpeechDevice::cpu, {"кот"});
  EXPECT_FALSE(speech.usesGPU());
}

TEST_F(WhisperSpeech, GpuRequestEndsOnTheGpuOnlyWhenOneIsThere) {
  const Speech speech(model, SpeechDevice::gpu, {});
  // The expected value is asked of the library itself, so the test holds on a machine with a
  // graphics device and on one without.
  EXPECT_EQ(speech.usesGPU(), whisperLibrary().gpuAvailable());
}

TEST_F(WhisperSpeech, ModelThatCannotBeOpenedOrParsedIsRefused) {
  // Gives the message of the refusal, or an empty string when the model loads. An unexpected
  // success therefore shows up as a mismatch with the expected text.
  const auto failure = [](const std::filesystem::path& path) -> std::string {
    try {
      Speech(path, SpeechDevice::cpu, {});
    } catch (const std::runtime_error& error) {
      return error.what();
    }
    return {};
  };
  EXPECT_EQ(failure(folder / L"нет.bin"), "Не удалось открыть модель Q5.");

  std::string damaged = testing::testModelBytes();
  // One changed byte at the very start: the file still opens, so the refusal comes from reading
  // its contents and carries the other message.
  damaged[0] = 'x';
  testing::writeAll(folder / L"bad-magic.bin", damaged);
  EXPECT_EQ(failure(folder / L"bad-magic.bin"), "Не удалось загрузить модель Q5.");
}

TEST_F(WhisperSpeech, GlossaryBecomesTheBytesOfItsTermsWithTheByteVocabulary) {
  const std::unique_ptr<SpeechModel> loaded = whisperLibrary().load(model, false);
  ASSERT_TRUE(loaded);
  // This term is expected to be left out whole, while the two shorter ones after it still get in:
  // an oversized term does not end the list.
  const std::string seventyBytes(70, 'a');
  const std::vector<std::int32_t> tokens = loaded->prompt({seventyBytes, "кот", "пёс"});
  std::vector<std::int32_t> expected;
  // One token per byte: a leading space, 6 bytes of "кот", a comma and a space, 6 bytes of "пёс",
  // 15 in all. The bytes are read as unsigned because the Cyrillic ones are above 127 and would
  // turn negative as signed chars.
  for (const unsigned char byte : std::string(" кот, пёс")) expected.push_back(byte);
  EXPECT_EQ(tokens, expected);
}

TEST_F(WhisperSpeech, DecodesShortAndLongSoundWithinTheRealAudio) {
  Speech speech(model, SpeechDevice::cpu, {"кот", "Мурзик"});
  struct Row {
    const char* name;
    std::vector<float> samples;
    double offset;
  };
  std::vector<Row> rows;
  // 4800 samples at 16 kHz make the 0.3 s of the name. The offset of 56 s shows that segment times
  // are shifted by it and do not start from zero.
  rows.push_back({"0.3 s tone between silence", toneAt(16000, 4800, 48000), 56.0});
  rows.push_back({"3 s of noise", noise(48000, 0.2f), 0.0});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Segment> segments;
    std::vector<int> percents;
    speech.decode(
        row.samples, row.offset, "mono", "ru", nullptr, segments,
        [&](int percent) { percents.push_back(percent); }, nullptr);
    const std::optional<SoundSpan> span = soundSpan(row.samples);
    ASSERT_TRUE(span);
    // Times are bounded by the audible span, not by the whole buffer: with an offset of 56 s and a
    // span starting at sample 16000, no segment may begin before 57 s.
    const double base = row.offset + static_cast<double>(span->start) / 16000;
    for (const Segment& segment : segments) {
      EXPECT_GE(segment.start, base);
      EXPECT_LE(segment.end, base + static_cast<double>(span->count) / 16000);
      EXPECT_LT(segment.start, segment.end);
      EXPECT_EQ(segment.source, "mono");
    }
    for (const int percent : percents) {
      EXPECT_GE(percent, 0);
      EXPECT_LE(percent, 100);
    }
  }
}

TEST_F(WhisperSpeech, SilenceGivesNothing) {
  Speech speech(model, SpeechDevice::cpu, {});
  std::vector<Segment> segments;
  speech.decode(std::vector<float>(16000 * 5, 0.0f), 0, "mac", "", nullptr, segments, nullptr, nullptr);
  EXPECT_TRUE(segments.empty());
}

TEST_F(WhisperSpeech, TellsTheLanguageItFoundOrWasGiven) {
  Speech speech(model, SpeechDevice::cpu, {});
  std::vector<Segment> segments;
  speech.decode(noise(16000 * 2, 0.2f), 0, "mono", "", nullptr, segments, nullptr, nullptr);
  // A model without weights hears no language in particular, but names one of its own.
  const std::string found = speech.language();
  // Whisper's language codes have two letters, or three as in "haw".
  EXPECT_TRUE(found.size() == 2 || found.size() == 3) << found;
  EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](char c) { return c >= 'a' && c <= 'z'; })) << found;
  // The same engine runs again with a language set, which must replace the one found before.
  speech.decode(noise(16000 * 2, 0.2f), 0, "mono", "en", nullptr, segments, nullptr, nullptr);
  EXPECT_EQ(speech.language(), "en");
}

TEST_F(WhisperSpeech, CancelAskedByTheLibraryStopsTheRunQuietly) {
  Speech speech(model, SpeechDevice::cpu, {});
  int queries = 0;
  std::vector<Segment> segments;
  // The first query is the engine's own look before the run; every later one is the library's.
  speech.decode(
      noise(16000 * 10, 0.2f), 0, "mono", "ru", [&] { return ++queries > 1; }, segments, nullptr, nullptr);
  // More than one query proves that the library asked too. Without this, empty segments could
  // merely mean that the run never got as far as asking.
  EXPECT_GT(queries, 1);
  EXPECT_TRUE(segments.empty());

  // The engine stays usable after a cancelled run.
  std::vector<Segment> later;
  speech.decode(noise(16000, 0.2f), 0, "mono", "ru", nullptr, later, nullptr, nullptr);
}

}  // namespace
}  // namespace purrnote
