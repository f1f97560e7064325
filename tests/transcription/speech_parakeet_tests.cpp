// The engine over whisper.cpp's real parakeet library with the tiny random-weight test model:
// loading through our own reader, tokens turned into timed segments, time mapping through speech
// packing, cancelling, refusing files that are no parakeet model.
#include <gtest/gtest.h>

#include "tests/support/failures.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/tones.h"
#include "tests/support/wine.h"
#include "transcription/speech.h"
#include "transcription/speech_packing.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::ScratchFolder;
using testing::toneAt;

class ParakeetSpeech : public ::testing::Test {
 protected:
  ScratchFolder folder;
  std::filesystem::path model = testing::writeParakeetTestModel(folder.path());
};

TEST_F(ParakeetSpeech, RecognisesAChunkIntoTimedSegmentsWithinItsSound) {
  const std::unique_ptr<SpeechModel> loaded = parakeetLibrary().load(model, false);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->prompt({"кот", "Мурзик"}).empty()) << "the model takes no prompt";
  const std::vector<float> sound = toneAt(0, 16000 * 3, 16000 * 3);
  DecodeRequest request;
  request.threads = 2;
  request.abort = [] { return false; };
  std::vector<int> reported;
  request.progress = [&](int percent) { reported.push_back(percent); };
  ASSERT_TRUE(loaded->run(sound, request));
  const std::vector<RecognisedText> recognised = loaded->recognised();
  ASSERT_FALSE(recognised.empty()) << "tokens come out of random weights";
  for (const RecognisedText& piece : recognised) {
    EXPECT_LT(piece.t0, piece.t1);
    EXPECT_LE(piece.t1 - piece.t0, 1500);
  }
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_GE(reported.back(), 90);
  EXPECT_LE(reported.back(), 100);

  // Through the engine: 3 s of sound 2 s into a 10 s chunk that lies 100 s into the source.
  Speech speech(model, SpeechDevice::cpu, {"кот"}, parakeetLibrary());
  EXPECT_FALSE(speech.usesGPU());
  std::vector<Segment> segments;
  speech.decode(toneAt(32000, 48000, 160000), 100, "mic", "ru", nullptr, segments, nullptr, nullptr);
  ASSERT_FALSE(segments.empty());
  for (const Segment& segment : segments) {
    EXPECT_GE(segment.start, 100 + 1.9 - 1e-6);
    EXPECT_LE(segment.end, 100 + 5.1 + 1e-6);
    EXPECT_LT(segment.start, segment.end);
    EXPECT_FALSE(segment.text.empty());
    EXPECT_NE(segment.text.front(), ' ');
    EXPECT_EQ(segment.source, "mic");
  }
}

TEST_F(ParakeetSpeech, SegmentsOfAPackedWindowLandOnTheSourceTimeline) {
  // Two stretches of speech 40 s apart in the source, packed into one window.
  SpeechPacker packer;
  std::vector<SpeechPack> packs =
      packer.add(toneAt(0, 16000 * 50, 16000 * 50), 10, {{16000 * 2, 16000 * 5}, {16000 * 42, 16000 * 46}});
  std::vector<SpeechPack> rest = packer.flush();
  packs.insert(packs.end(), rest.begin(), rest.end());
  ASSERT_EQ(packs.size(), 1u);
  ASSERT_EQ(packs[0].pieces.size(), 2u);

  Speech speech(model, SpeechDevice::cpu, {}, parakeetLibrary());
  std::vector<Segment> segments;
  speech.decode(packs[0].samples, 0, "mono", "", nullptr, segments, nullptr, nullptr);
  ASSERT_FALSE(segments.empty());
  mapToSource(packs[0].pieces, segments);
  // Every start and end lies in speech of the source; the random model never pauses, so one
  // segment may reach from the first stretch into the second, as whisper's do.
  const auto inSpeech = [](double time) {
    return (time >= 12 - 1e-6 && time <= 15 + 1e-6) || (time >= 52 - 1e-6 && time <= 56 + 1e-6);
  };
  for (const Segment& segment : segments) {
    EXPECT_TRUE(inSpeech(segment.start)) << segment.start;
    EXPECT_TRUE(inSpeech(segment.end)) << segment.end;
    EXPECT_LT(segment.start, segment.end);
  }
  EXPECT_LT(segments.front().start, 15);
  EXPECT_GT(segments.back().end, 52);
}

TEST_F(ParakeetSpeech, CancelBeforeOrDuringARunEndsQuietlyWithoutSegments) {
  Speech speech(model, SpeechDevice::cpu, {}, parakeetLibrary());
  const std::vector<float> sound = toneAt(0, 16000 * 20, 16000 * 20);
  std::vector<Segment> segments;
  speech.decode(
      sound, 0, "mono", "", [] { return true; }, segments, nullptr, nullptr);
  EXPECT_TRUE(segments.empty());

  int asked = 0;
  const auto cancelAfterAFewSteps = [&] { return ++asked > 3; };
  EXPECT_EQ(failureOf([&] {
              speech.decode(sound, 0, "mono", "", cancelAfterAFewSteps, segments, nullptr, nullptr);
            }),
            "");
  EXPECT_GT(asked, 3) << "the library asked while it ran";
  EXPECT_TRUE(segments.empty());
}

TEST_F(ParakeetSpeech, FilesThatAreNoParakeetModelAreRefused) {
  const auto failure = [](const std::filesystem::path& path) {
    return failureOf([&] { Speech(path, SpeechDevice::cpu, {}, parakeetLibrary()); });
  };
  EXPECT_EQ(failure(folder / L"нет.bin"), "Не удалось открыть модель Parakeet.");

  std::string badMagic = testing::parakeetTestModelBytes();
  badMagic[0] = 'x';
  testing::writeAll(folder / L"bad-magic.bin", badMagic);
  EXPECT_EQ(failure(folder / L"bad-magic.bin"), "Не удалось загрузить модель Parakeet.");

  const std::string whole = testing::parakeetTestModelBytes();
  testing::writeAll(folder / L"truncated.bin", whole.substr(0, whole.size() / 2));
  EXPECT_EQ(failure(folder / L"truncated.bin"), "Не удалось загрузить модель Parakeet.");
}

}  // namespace
}  // namespace purrnote
