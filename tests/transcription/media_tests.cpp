#include <gtest/gtest.h>

#include <functional>

#include "tests/support/wine.h"
#include "tests/support/wav_fixtures.h"
#include "transcription/media.h"
#include "transcription/samples.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::numberedFrames;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

using testing::failureOf;

std::vector<std::int16_t> readAllSamples(Media& media) {
  std::vector<std::int16_t> samples;
  while (media.read(samples)) {
  }
  return samples;
}

class MediaTest : public ::testing::Test {
 protected:
  MediaFoundation mediaFoundation;
  ScratchFolder folder;
};

TEST_F(MediaTest, DecodesTheNativeFormatUnchanged) {
  const auto path = folder / L"запись.wav";
  const std::vector<std::int16_t> samples = numberedFrames(48000, 2);
  writeAll(path, wavBytes(2, 24000, samples));
  Media media(path, true, false);
  EXPECT_FALSE(media.ownConversion);
  EXPECT_EQ(media.channels, 2u);
  EXPECT_EQ(media.rate, 24000u);
  EXPECT_NEAR(media.duration, 2.0, 0.001);
  EXPECT_EQ(readAllSamples(media), samples);
}

// Wine's source reader cannot convert, so this runs our own mixing and resampling there; on
// Windows, Media Foundation converts and the figures are compared loosely.
TEST_F(MediaTest, MixesStereoDownAndResamplesTo16Kilohertz) {
  const auto path = folder / L"stereo.wav";
  const std::vector<std::int16_t> samples = numberedFrames(24000, 2);
  writeAll(path, wavBytes(2, 24000, samples));

  Media mono(path, false, false);
  EXPECT_EQ(mono.channels, 1u);
  EXPECT_EQ(mono.rate, 24000u);
  const std::vector<std::int16_t> mixed = readAllSamples(mono);
  ASSERT_EQ(mixed.size(), 24000u);
  if (testing::runningUnderWine()) {
    EXPECT_TRUE(mono.ownConversion);
  }
  if (mono.ownConversion) {
    for (size_t i = 0; i < mixed.size(); i += 997) {
      SCOPED_TRACE(i);
      EXPECT_EQ(mixed[i],
                (samples[2 * i] + samples[2 * i + 1]) / 2 + ((samples[2 * i] + samples[2 * i + 1]) % 2));
    }
  }

  Media sixteen(path, false, true);
  EXPECT_EQ(sixteen.rate, 16000u);
  const std::vector<std::int16_t> converted = readAllSamples(sixteen);
  if (sixteen.ownConversion) {
    std::vector<float> left = extractChannel(samples, 24000, 2, 0);
    const std::vector<float> right = extractChannel(samples, 24000, 2, 1);
    for (size_t i = 0; i < left.size(); ++i) left[i] = (left[i] + right[i]) / 2;
    const std::vector<float> expected = resample(left, 24000, 16000);
    ASSERT_EQ(converted.size(), expected.size());
    for (size_t i = 0; i < converted.size(); i += 613) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(converted[i], expected[i] * 32768.0f, 0.51f);
    }
  } else {
    EXPECT_NEAR(static_cast<double>(converted.size()), 16000.0, 200.0);
  }
}

TEST_F(MediaTest, MediaFoundationConvertsRateAndChannels) {
  PURRNOTE_SKIP_UNDER_WINE("the source reader of Wine 8 has no resampler or channel mixer");
  const auto path = folder / L"convert.wav";
  writeAll(path, wavBytes(2, 48000, numberedFrames(48000, 2)));
  Media media(path, false, true);
  EXPECT_FALSE(media.ownConversion);
  EXPECT_NEAR(static_cast<double>(readAllSamples(media).size()), 16000.0, 200.0);
}

TEST_F(MediaTest, UnreadableFilesFailWithAReason) {
  EXPECT_EQ(failureOf([&] { Media(folder / L"нет.wav", false, false); }), "Формат аудио не поддерживается.");
  writeAll(folder / L"text.wav", std::string(4000, 'x'));
  EXPECT_EQ(failureOf([&] { Media(folder / L"text.wav", false, false); }), "Формат аудио не поддерживается.");
}

TEST_F(MediaTest, MonoFileSpreadToTwoChannels) {
  const auto path = folder / L"mono.wav";
  const std::vector<std::int16_t> samples = numberedFrames(2400, 1);
  writeAll(path, wavBytes(1, 24000, samples));
  Media media(path, true, false);
  const std::vector<std::int16_t> stereo = readAllSamples(media);
  ASSERT_EQ(stereo.size(), 4800u);
  EXPECT_EQ(stereo[2 * 100], samples[100]);
  EXPECT_EQ(stereo[2 * 100 + 1], samples[100]);
}

}  // namespace
}  // namespace purrnote
