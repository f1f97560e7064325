#include <gtest/gtest.h>

#include <random>

#include "transcription/samples.h"

namespace purrnote {
namespace {

std::vector<float> ramp(std::size_t length) {
  std::vector<float> samples(length);
  for (std::size_t i = 0; i < length; ++i) samples[i] = static_cast<float>(i % 1000) / 1000.0f - 0.5f;
  return samples;
}

TEST(Resample, LengthsAndPositions) {
  const std::vector<float> input = ramp(24000);
  const std::vector<float> output = resample(input, 24000, 16000);
  ASSERT_EQ(output.size(), 16000u);
  EXPECT_FLOAT_EQ(output[1], (input[1] + input[2]) / 2) << "output 1 sits at input position 1.5";

  EXPECT_TRUE(resample({0.5f}, 48000, 16000).empty());
  EXPECT_EQ(resample({0.25f, 0.5f, 0.75f}, 48000, 16000), std::vector<float>{0.25f});
  EXPECT_TRUE(resample({}, 24000, 16000).empty());
  EXPECT_EQ(resample(input, 16000, 16000), input);
}

TEST(Resample, UpsamplingNeverReadsPastTheLastSample) {
  const std::vector<float> output = resample({0.0f, 1.0f}, 16000, 48000);
  ASSERT_EQ(output.size(), 6u);
  EXPECT_FLOAT_EQ(output[2], 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(output[3], 1.0f);
  EXPECT_FLOAT_EQ(output[5], 1.0f) << "positions beyond the last sample stay on it";
}

TEST(Resampler, BlockwiseOutputEqualsTheWholeConversion) {
  const std::vector<float> input = ramp(50021);
  std::mt19937 random(7);
  for (const auto& [from, to] : {std::pair{24000u, 16000u},
                                 {44100u, 16000u},
                                 {48000u, 16000u},
                                 {8000u, 16000u},
                                 {22050u, 16000u},
                                 {16000u, 16000u},
                                 {48000u, 44100u}}) {
    SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
    Resampler resampler(from, to);
    std::vector<float> output;
    std::size_t done = 0;
    while (done < input.size()) {
      const std::size_t block = std::min<std::size_t>(random() % 3000, input.size() - done);
      resampler.push(std::span(input).subspan(done, block), output);
      done += block;
    }
    resampler.finish(output);
    EXPECT_EQ(output, resample(input, from, to));
  }
}

TEST(ExtractChannel, ScalesBy2PowerMinus15) {
  const std::vector<std::int16_t> frames = {-32768, 1, 32767, 2, 0, 3};
  const std::vector<float> left = extractChannel(frames, 3, 2, 0);
  EXPECT_EQ(left, (std::vector<float>{-1.0f, 32767.0f / 32768.0f, 0.0f}));
  EXPECT_EQ(extractChannel(frames, 2, 2, 1), (std::vector<float>{1.0f / 32768.0f, 2.0f / 32768.0f}));
  EXPECT_EQ(extractChannel(frames, 6, 1, 0).size(), 6u);
}

TEST(PcmConverter, MixesDownCopiesUpAndResamples) {
  std::vector<std::int16_t> out;
  PcmConverter mixDown(2, 24000, 1, 24000);
  mixDown.push(std::vector<std::int16_t>{100, 300, -32768, -32768, 32767, 32767, 5, -5}, out);
  mixDown.finish(out);
  EXPECT_EQ(out, (std::vector<std::int16_t>{200, -32768, 32767, 0}));

  out.clear();
  PcmConverter spread(1, 24000, 2, 24000);
  spread.push(std::vector<std::int16_t>{7, -9}, out);
  EXPECT_EQ(out, (std::vector<std::int16_t>{7, 7, -9, -9}));

  out.clear();
  PcmConverter sixteen(2, 24000, 1, 16000);
  std::vector<std::int16_t> input;
  for (int i = 0; i < 2400; ++i)
    input.insert(input.end(), {static_cast<std::int16_t>(i), static_cast<std::int16_t>(i)});
  sixteen.push(std::span(input).first(1000), out);
  sixteen.push(std::span(input).subspan(1000), out);
  sixteen.finish(out);
  ASSERT_EQ(out.size(), 1600u);
  EXPECT_EQ(out[1], 2) << "half way between inputs 1 and 2, rounded away from zero";
  EXPECT_EQ(out[1599], 2399) << "half way between inputs 2398 and 2399";
}

}  // namespace
}  // namespace purrnote
