// Device mix formats: which are accepted, and how their samples become one mono channel.
#include "capture/sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/capture/simulated_devices.h"

namespace purrnote {
namespace {

using testing::floatFormat;
using testing::pcmFormat;

std::vector<std::byte> bytes(std::initializer_list<int> values) {
  std::vector<std::byte> result;
  for (int value : values) result.push_back(static_cast<std::byte>(value));
  return result;
}

std::vector<float> mono(const WAVEFORMATEXTENSIBLE& format, const std::vector<std::byte>& data) {
  const SampleFormat accepted = sampleFormat(format.Format);
  std::vector<float> result;
  convertToMono(data.data(), static_cast<std::uint32_t>(data.size() / accepted.bytesPerFrame), accepted,
                result);
  return result;
}

struct ConversionCase {
  const char* name;
  WAVEFORMATEXTENSIBLE format;
  std::vector<std::byte> data;
  std::vector<float> expected;
};

TEST(SampleFormat, ConvertsEveryAcceptedFormatToMono) {
  const std::vector<ConversionCase> cases = {
      {"8-bit PCM is unsigned around 128",
       pcmFormat(8, 1, 48000),
       bytes({0x80, 0xff, 0x00, 0xc0}),
       {0.0f, 127.0f / 128, -1.0f, 0.5f}},
      {"16-bit PCM",
       pcmFormat(16, 1, 48000),
       bytes({0x00, 0x40, 0x00, 0x80, 0xff, 0x7f}),
       {0.5f, -1.0f, 32767.0f / 32768}},
      {"24-bit PCM",
       pcmFormat(24, 1, 44100),
       bytes({0x00, 0x00, 0xc0, 0x01, 0x00, 0x00}),
       {-0.5f, 1.0f / 8388608}},
      {"32-bit PCM",
       pcmFormat(32, 1, 96000),
       bytes({0x00, 0x00, 0x00, 0x20, 0xff, 0xff, 0xff, 0xff}),
       {0.25f, static_cast<float>(-1.0 / 2147483648.0)}},
      {"extensible 16-bit PCM, stereo averaged",
       pcmFormat(16, 2, 48000, true),
       bytes({0x00, 0x40, 0x00, 0xe0, 0x00, 0x80, 0x00, 0x80}),
       {0.125f, -1.0f}},
      {"extensible 24-bit PCM", pcmFormat(24, 1, 48000, true), bytes({0x00, 0x00, 0x20}), {0.25f}},
      {"extensible 32-bit PCM", pcmFormat(32, 1, 48000, true), bytes({0x00, 0x00, 0x00, 0xe0}), {-0.25f}},
      {"extensible 8-bit PCM", pcmFormat(8, 1, 48000, true), bytes({0x40}), {-0.5f}},
  };
  for (const ConversionCase& row : cases) {
    SCOPED_TRACE(row.name);
    const std::vector<float> result = mono(row.format, row.data);
    ASSERT_EQ(result.size(), row.expected.size());
    for (std::size_t i = 0; i < result.size(); ++i)
      EXPECT_FLOAT_EQ(result[i], row.expected[i]) << "sample " << i;
  }
}

TEST(SampleFormat, FloatSamplesThatAreNotFiniteCountAsZero) {
  for (const bool extensible : {false, true}) {
    SCOPED_TRACE(extensible ? "extensible float" : "plain float");
    const std::vector<float> samples = {0.5f,
                                        -0.25f,
                                        std::numeric_limits<float>::quiet_NaN(),
                                        0.75f,
                                        std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        1.5f,
                                        0.5f};
    std::vector<std::byte> data(samples.size() * sizeof(float));
    std::memcpy(data.data(), samples.data(), data.size());
    const std::vector<float> result = mono(floatFormat(2, 48000, extensible), data);
    EXPECT_EQ(result, (std::vector<float>{0.125f, 0.375f, 0.0f, 1.0f}));
  }
}

TEST(SampleFormat, RefusesOtherFormatsWithTheirSentence) {
  const std::string width = "Разрядность звука не поддерживается.";
  const std::string format = "Формат источника звука не поддерживается.";
  WAVEFORMATEXTENSIBLE alaw = pcmFormat(8, 1, 8000);
  alaw.Format.wFormatTag = WAVE_FORMAT_ALAW;
  WAVEFORMATEXTENSIBLE otherSubtype = pcmFormat(16, 2, 48000, true);
  otherSubtype.SubFormat.Data1 = WAVE_FORMAT_ALAW;
  WAVEFORMATEXTENSIBLE shortExtension = pcmFormat(16, 2, 48000, true);
  shortExtension.Format.cbSize = 0;
  WAVEFORMATEXTENSIBLE noChannels = pcmFormat(16, 1, 48000);
  noChannels.Format.nChannels = 0;
  WAVEFORMATEXTENSIBLE noRate = floatFormat(2, 48000);
  noRate.Format.nSamplesPerSec = 0;

  const struct {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    std::string message;
  } cases[] = {
      {"64-bit float",
       [] {
         WAVEFORMATEXTENSIBLE f = floatFormat(2, 48000, false);
         f.Format.wBitsPerSample = 64;
         return f;
       }(),
       width},
      {"extensible 16-bit float",
       [] {
         WAVEFORMATEXTENSIBLE f = floatFormat(2, 48000, true);
         f.Format.wBitsPerSample = 16;
         return f;
       }(),
       width},
      {"12-bit PCM", pcmFormat(12, 1, 48000), width},
      {"extensible 20-bit PCM", pcmFormat(20, 1, 48000, true), width},
      {"A-law", alaw, format},
      {"extensible with another sub-format", otherSubtype, format},
      {"extensible tag without its extension", shortExtension, format},
      {"no channels", noChannels, format},
      {"no rate", noRate, format},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    try {
      sampleFormat(row.format.Format);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), row.message);
    }
  }
}

}  // namespace
}  // namespace purrnote
