#include <gtest/gtest.h>

#include <functional>

#include "foundation/handles.h"
#include "tests/support/wine.h"
#include "tests/support/wav_fixtures.h"
#include "transcription/recorded_frames.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::numberedFrames;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

using testing::failureOf;

TEST(RecordedFrames, ReadsFramesAfterTheHeaderAndHashesThem) {
  const ScratchFolder folder;
  const auto path = folder / L"2025-03-14 09-05-07.recording.wav";
  const std::string wav = wavBytes(2, 24000, numberedFrames(1000, 2));
  writeAll(path, wav);
  // The writer keeps its handle open with read and delete sharing while the reader works.
  const File writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer);

  std::vector<std::byte> buffer(2 * 1344000);
  SHA256 hash;
  ASSERT_TRUE(readRecordedFrames(path, testing::identityOf(path), 2, 10, 100, buffer, hash));
  const std::string expected = wav.substr(44 + 10 * 4, 100 * 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 400), expected);
  EXPECT_EQ(hexDigest(hash.finish()), hashBytes(expected));

  SHA256 more;
  EXPECT_EQ(failureOf([&] { readRecordedFrames(path, testing::identityOf(path), 2, 990, 11, buffer, more); }),
            "Не удалось прочитать сохранённые кадры WAV.");
}

TEST(RecordedFrames, MissingFileIsLeftToTheCallerAndAReplacedOneFails) {
  const ScratchFolder folder;
  const auto path = folder / L"запись.wav";
  writeAll(path, wavBytes(1, 24000, numberedFrames(100, 1)));
  const FileIdentity original = testing::identityOf(path);
  std::vector<std::byte> buffer(1344000);
  SHA256 hash;
  EXPECT_FALSE(readRecordedFrames(folder / L"нет.wav", original, 1, 0, 10, buffer, hash));

  // The original is moved aside, not deleted: a deleted file's index may be given to the very
  // next file the file system creates, and then the replacement would look like the original.
  ASSERT_TRUE(MoveFileW(path.c_str(), (folder / L"прежняя.wav").c_str()));
  writeAll(path, wavBytes(1, 24000, numberedFrames(100, 1)));
  EXPECT_EQ(failureOf([&] { readRecordedFrames(path, original, 1, 0, 10, buffer, hash); }),
            "Исходный WAV изменился во время распознавания.");
}

}  // namespace
}  // namespace purrnote
