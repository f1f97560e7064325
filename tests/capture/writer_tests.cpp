#include <gtest/gtest.h>

#include <functional>

#include "capture/chunk_queue.h"
#include "capture/wav_header.h"
#include "capture/writer.h"
#include "storage/files.h"
#include "storage/recording_names.h"
#include "tests/capture/wav_facts.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::wavFacts;

using testing::failureOf;

std::string bytesOf(const std::array<std::uint8_t, wavHeaderSize>& header) {
  return std::string(header.begin(), header.end());
}

TEST(WavHeader, DescribesTheNativeFormatForEitherChannelCount) {
  for (const std::uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const auto facts = wavFacts(bytesOf(wavHeader(channels, 1000)));
    EXPECT_EQ(facts.riff, "RIFF");
    EXPECT_EQ(facts.wave, "WAVE");
    EXPECT_EQ(facts.fmt, "fmt ");
    EXPECT_EQ(facts.data, "data");
    EXPECT_EQ(facts.fmtSize, 16u);
    EXPECT_EQ(facts.format, 1);
    EXPECT_EQ(facts.channels, channels);
    EXPECT_EQ(facts.rate, 24000u);
    EXPECT_EQ(facts.byteRate, 48000u * channels);
    EXPECT_EQ(facts.blockAlign, 2 * channels);
    EXPECT_EQ(facts.bits, 16);
    EXPECT_EQ(facts.dataSize, 2000u * channels);
    EXPECT_EQ(facts.riffSize, 36 + 2000u * channels);
    EXPECT_EQ(nativeWavHeaderChannels(bytesOf(wavHeader(channels, 0))), static_cast<int>(channels));
  }
}

// The size limit is checked against the frame count the writer starts from, so the boundary is
// reached without writing 4 GiB: only the header and a few frames ever reach the file.
TEST(Writer, DataChunkStopsBeforeTheRiffSizeWouldOverflow) {
  struct Case {
    std::uint32_t channels;
    std::uint64_t lastFrameAllowed;  // frame count of the largest data chunk
  };
  // 2 147 483 630 samples would make a data size of 4 294 967 260 bytes, RIFF size 2^32.
  const Case cases[] = {{1, 2147483629}, {2, 1073741814}};
  const ScratchFolder scratch;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.channels);
    const auto path = scratch / (L"limit" + std::to_wstring(row.channels) + L".wav");
    Writer writer;
    writer.file = newPrivateFile(path, FILE_SHARE_READ);
    writer.channels = row.channels;
    writer.checkpoint();
    writer.framesWritten = row.lastFrameAllowed - 1;
    const Chunk frame(row.channels, 7);
    writer.write(frame);
    EXPECT_EQ(writer.framesWritten, row.lastFrameAllowed);
    EXPECT_TRUE(writer.hasSound);
    EXPECT_EQ(failureOf([&] { writer.write(frame); }), "Достигнут предел размера WAV.");
    EXPECT_EQ(failureOf([&] { writer.write(Chunk(24000 * row.channels, 7)); }),
              "Достигнут предел размера WAV.");
    EXPECT_EQ(writer.framesWritten, row.lastFrameAllowed);
    // Only the accepted frame reached the file.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 2 * row.channels);
    // The largest header still fits: RIFF size below 2^32.
    const auto facts = wavFacts(bytesOf(wavHeader(row.channels, writer.framesWritten)));
    EXPECT_EQ(facts.dataSize, row.lastFrameAllowed * row.channels * 2);
    EXPECT_EQ(facts.riffSize, facts.dataSize + 36);
    EXPECT_GE(facts.riffSize, 4294967290u);
  }
}

TEST(Writer, CheckpointRewritesTheHeaderAndAppendsAfterTheData) {
  const ScratchFolder scratch;
  const auto path = scratch / L"checkpoint.wav";
  Writer writer;
  writer.file = newPrivateFile(path, FILE_SHARE_READ);
  writer.channels = 2;
  writer.checkpoint();
  EXPECT_EQ(wavFacts(readAll(path)).dataSize, 0u);
  writer.write(Chunk{0, 0, 0, 0});
  EXPECT_FALSE(writer.hasSound);
  writer.checkpoint();
  writer.write(Chunk{1, 2});
  EXPECT_TRUE(writer.hasSound);
  // The header lags until the next checkpoint.
  EXPECT_EQ(wavFacts(readAll(path)).dataSize, 8u);
  writer.flush();
  const std::string bytes = readAll(path);
  EXPECT_EQ(wavFacts(bytes).dataSize, 12u);
  EXPECT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes.substr(44), std::string("\0\0\0\0\0\0\0\0\1\0\2\0", 12));
}

TEST(Writer, AFailedWriteIsReported) {
  const ScratchFolder scratch;
  const auto path = scratch / L"read-only.wav";
  testing::writeAll(path, "");
  Writer writer;
  writer.file =
      File(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.file);
  EXPECT_EQ(failureOf([&] { writer.write(Chunk{1, 2}); }), "Не удалось сохранить WAV.");
  EXPECT_EQ(writer.framesWritten, 0u);
  EXPECT_EQ(failureOf([&] { writer.checkpoint(); }), "Не удалось сохранить WAV.");
  EXPECT_EQ(failureOf([&] { writer.flush(); }), "Не удалось сохранить WAV.");
}

}  // namespace
}  // namespace purrnote
