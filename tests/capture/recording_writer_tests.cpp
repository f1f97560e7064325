#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "capture/recording_writer.h"
#include "foundation/handles.h"
#include "storage/recording_files.h"
#include "tests/capture/wav_facts.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::patternSample;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavFacts;

std::shared_ptr<Recording> newRecording(const ScratchFolder& scratch, std::uint32_t channels) {
  const SYSTEMTIME time{2025, 3, 5, 14, 9, 5, 7, 0};
  const RecordingPaths paths = createRecordingFolder(scratch.path(), time);
  auto recording = std::make_shared<Recording>();
  recording->inProgressPath = paths.inProgressPath;
  recording->finalPath = paths.finalPath;
  recording->channels = channels;
  return recording;
}

Chunk pattern(std::uint64_t firstFrame, std::size_t frames, std::uint32_t channels) {
  Chunk chunk;
  for (std::uint64_t f = firstFrame; f < firstFrame + frames; ++f)
    for (std::uint32_t c = 0; c < channels; ++c) chunk.push_back(patternSample(f, c));
  return chunk;
}

std::string bytesOf(const Chunk& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

TEST(RecordingWriter, StoppingAtOnceLeavesAnEmptyUnpublishedFile) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  RecordingWriter writer(recording);
  writer.stop();
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(recording->saved);
  EXPECT_FALSE(std::filesystem::exists(recording->finalPath));
  const std::string bytes = readAll(recording->inProgressPath);
  ASSERT_EQ(bytes.size(), 44u);
  EXPECT_EQ(wavFacts(bytes).dataSize, 0u);
  EXPECT_FALSE(writer.push(pattern(0, 10, 2)));
}

TEST(RecordingWriter, DigitalSilenceIsNeverPublished) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  {
    RecordingWriter writer(recording);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(writer.push(Chunk(24000 * 2, 0)));
    writer.stop();
    EXPECT_TRUE(writer.failed());
  }
  EXPECT_FALSE(recording->saved);
  EXPECT_EQ(recording->framesWritten, 72000u);
  EXPECT_FALSE(std::filesystem::exists(recording->finalPath));
  // The file stays valid under its in-progress name.
  const std::string bytes = readAll(recording->inProgressPath);
  EXPECT_EQ(bytes.size(), 44u + 72000 * 4);
  EXPECT_EQ(wavFacts(bytes).dataSize, 72000u * 4);
}

TEST(RecordingWriter, OneNonZeroSamplePublishesTheFile) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  Chunk sound(100 * 2, 0);
  sound.back() = -1;  // last sample of the PC-sound channel
  {
    RecordingWriter writer(recording);
    EXPECT_TRUE(writer.push(Chunk(24000 * 2, 0)));
    EXPECT_TRUE(writer.push(sound));
    writer.stop();
    EXPECT_FALSE(writer.failed());
  }
  EXPECT_TRUE(recording->saved);
  EXPECT_FALSE(std::filesystem::exists(recording->inProgressPath));
  const std::string bytes = readAll(recording->finalPath);
  ASSERT_EQ(bytes.size(), 44u + 24100 * 4);
  EXPECT_EQ(wavFacts(bytes).dataSize, 24100u * 4);
  EXPECT_EQ(bytes.substr(44), std::string(24000 * 4, '\0') + bytesOf(sound));
  EXPECT_EQ(recording->framesWritten, 24100u);
  EXPECT_TRUE(compatibleFolder(recording->finalPath));
  // The identity handed to readers is the published file's.
  ASSERT_TRUE(recording->identified);
  EXPECT_EQ(recording->fileIdentity, testing::identityOf(recording->finalPath));
}

TEST(RecordingWriter, PublicationWaitsOutAScannerAndKeepsTheFileWhenTheHoldNeverEnds) {
  using namespace std::chrono_literals;
  for (const auto duration : {300ms, -1ms}) {
    SCOPED_TRACE(duration.count());
    const ScratchFolder scratch;
    const auto recording = newRecording(scratch, 2);
    const Chunk samples = pattern(0, 24000, 2);
    RecordingWriter writer(recording);
    EXPECT_TRUE(writer.push(samples));
    while (!recording->identified) std::this_thread::sleep_for(1ms);
    // A scanner reads the new file beside the writer, without delete sharing.
    std::optional<testing::OtherProcessHold> scanner(std::in_place, recording->inProgressPath,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, duration);
    ASSERT_TRUE(scanner->held());
    writer.stop();
    scanner.reset();
    const bool published = duration > 0ms;
    EXPECT_EQ(writer.failed(), !published);
    EXPECT_EQ(recording->saved, published);
    const std::string bytes = readAll(published ? recording->finalPath : recording->inProgressPath);
    EXPECT_EQ(wavFacts(bytes).dataSize, 24000u * 4);
    EXPECT_EQ(bytes.substr(44), bytesOf(samples)) << "nothing is lost";
  }
}

TEST(RecordingWriter, MonoRecordingHasAMonoHeader) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 1);
  const Chunk samples = pattern(0, 24000, 1);
  {
    RecordingWriter writer(recording);
    EXPECT_TRUE(writer.push(samples));
  }
  ASSERT_TRUE(recording->saved);
  const std::string bytes = readAll(recording->finalPath);
  const auto facts = wavFacts(bytes);
  EXPECT_EQ(facts.channels, 1);
  EXPECT_EQ(facts.rate, 24000u);
  EXPECT_EQ(facts.byteRate, 48000u);
  EXPECT_EQ(facts.blockAlign, 2);
  EXPECT_EQ(facts.bits, 16);
  EXPECT_EQ(facts.dataSize, 48000u);
  EXPECT_EQ(facts.riffSize, 48036u);
  EXPECT_EQ(bytes.substr(44), bytesOf(samples));
  EXPECT_EQ(nativeWavChannels(recording->finalPath), 1);
}

TEST(RecordingWriter, AnExistingInProgressFileIsNeitherOverwrittenNorPublished) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  testing::writeAll(recording->inProgressPath, "чужой файл");
  RecordingWriter writer(recording);
  writer.stop();
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(writer.push(pattern(0, 10, 2)));
  EXPECT_FALSE(recording->saved);
  EXPECT_FALSE(recording->identified);
  EXPECT_EQ(readAll(recording->inProgressPath), "чужой файл");
  EXPECT_FALSE(std::filesystem::exists(recording->finalPath));
}

TEST(RecordingWriter, ATakenFinalNameLeavesTheFileInProgress) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  testing::writeAll(recording->finalPath, "занято");
  const Chunk samples = pattern(0, 2400, 2);
  {
    RecordingWriter writer(recording);
    EXPECT_TRUE(writer.push(samples));
    writer.stop();
    EXPECT_TRUE(writer.failed());
  }
  EXPECT_FALSE(recording->saved);
  EXPECT_EQ(readAll(recording->finalPath), "занято");
  const std::string bytes = readAll(recording->inProgressPath);
  EXPECT_EQ(wavFacts(bytes).dataSize, samples.size() * 2);
  EXPECT_EQ(bytes.substr(44), bytesOf(samples));
}

// A full disk in miniature: another handle locks the region the next chunk would go to. The
// writer gives up, refuses further chunks and leaves a header that covers what reached the file.
TEST(RecordingWriter, AFailedWriteEndsTheRecordingWithAConsistentHeader) {
  PURRNOTE_SKIP_UNDER_WINE("byte-range locks do not block WriteFile of another handle");
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  RecordingWriter writer(recording);
  const Chunk first = pattern(0, 24000, 2);
  ASSERT_TRUE(writer.push(first));
  for (int i = 0; i < 400 && recording->framesWritten < 24000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(recording->framesWritten, 24000u);
  const File reader(CreateFileW(recording->inProgressPath.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader);
  OVERLAPPED region{};
  region.Offset = 44 + 24000 * 4;
  ASSERT_TRUE(
      LockFileEx(reader.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1 << 30, 0, &region));
  EXPECT_TRUE(writer.push(pattern(24000, 24000, 2)));
  for (int i = 0; i < 400 && !writer.failed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(writer.failed());
  EXPECT_FALSE(writer.push(pattern(48000, 10, 2)));
  writer.stop();
  EXPECT_FALSE(recording->saved);
  EXPECT_EQ(recording->framesWritten, 24000u);
  UnlockFileEx(reader.get(), 0, 1 << 30, 0, &region);
  const std::string bytes = readAll(recording->inProgressPath);
  EXPECT_EQ(wavFacts(bytes).dataSize, 24000u * 4);
  EXPECT_EQ(bytes.substr(44, 24000 * 4), bytesOf(first));
}

// Recognition reads the file while it grows: whatever the moment, the header never claims more
// data than the file holds, and the frames counted in the Recording are on disk.
TEST(RecordingWriter, AReaderOfTheGrowingFileNeverSeesMoreThanIsOnDisk) {
  const ScratchFolder scratch;
  const auto recording = newRecording(scratch, 2);
  RecordingWriter writer(recording);
  std::atomic<bool> done = false;
  int looks = 0;
  std::uint32_t largestHeader = 0;
  std::thread reader([&] {
    while (!done) {
      const File file(CreateFileW(recording->inProgressPath.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
      if (!file) continue;
      const std::uint64_t counted = recording->framesWritten;
      std::string header(44, '\0');
      DWORD read = 0;
      if (!ReadFile(file.get(), header.data(), 44, &read, nullptr) || read < 44) continue;
      LARGE_INTEGER size{};
      ASSERT_TRUE(GetFileSizeEx(file.get(), &size));
      const auto facts = wavFacts(header);
      ASSERT_EQ(facts.dataSize % 4, 0u);
      ASSERT_LE(facts.dataSize, static_cast<std::uint64_t>(size.QuadPart) - 44);
      ASSERT_LE(44 + counted * 4, static_cast<std::uint64_t>(size.QuadPart));
      ASSERT_EQ(facts.riffSize, facts.dataSize + 36);
      largestHeader = std::max(largestHeader, facts.dataSize);
      ++looks;
    }
  });
  // Six seconds of audio in 50 ms chunks at twice real time: three seconds of wall time, so
  // the first checkpoint (after two) falls while the file grows.
  std::uint64_t frame = 0;
  while (frame < 24000 * 6) {
    ASSERT_TRUE(writer.push(pattern(frame, 1200, 2)));
    frame += 1200;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  done = true;
  reader.join();
  writer.stop();
  EXPECT_GT(looks, 10);
  // At least one checkpoint happened while the file grew.
  EXPECT_GT(largestHeader, 0u);
  ASSERT_TRUE(recording->saved);
  const std::string bytes = readAll(recording->finalPath);
  EXPECT_EQ(wavFacts(bytes).dataSize, frame * 4);
  EXPECT_EQ(bytes.substr(44), bytesOf(pattern(0, frame, 2)));
}

TEST(Recording, NoteUserStopKeepsTheFirstRequestOnly) {
  Recording recording;
  recording.noteUserStop();
  ASSERT_TRUE(recording.userStopped);
  const auto first = recording.stopTime;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  recording.noteUserStop();
  EXPECT_EQ(recording.stopTime, first);

  Recording finished;
  finished.stopped = true;
  finished.noteUserStop();
  EXPECT_FALSE(finished.userStopped);
  EXPECT_EQ(finished.stopTime, std::chrono::steady_clock::time_point{});
}

}  // namespace
}  // namespace purrnote
