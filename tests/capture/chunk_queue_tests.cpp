#include <gtest/gtest.h>

#include <thread>

#include "capture/chunk_queue.h"

namespace purrnote {
namespace {

Chunk frames(std::size_t count, std::uint32_t channels) {
  return Chunk(count * channels, 1);
}

TEST(ChunkQueue, RefusesWhatWouldQueueMoreThanFourSeconds) {
  for (const std::uint32_t channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    ChunkQueue queue(channels);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.push(frames(24000, channels)));
    EXPECT_FALSE(queue.push(frames(1, channels)));
    // Taking a chunk makes room for exactly that much again.
    EXPECT_EQ(queue.take()->size(), 24000 * channels);
    EXPECT_FALSE(queue.push(frames(24001, channels)));
    EXPECT_TRUE(queue.push(frames(24000, channels)));
    EXPECT_FALSE(queue.push(frames(1, channels)));
    EXPECT_FALSE(queue.failed());
  }
}

TEST(ChunkQueue, RefusesChunksOfPartialFrames) {
  ChunkQueue queue(2);
  EXPECT_FALSE(queue.push(Chunk(3, 1)));
  EXPECT_TRUE(queue.push(Chunk(4, 1)));
}

TEST(ChunkQueue, StopHandsOutWhatIsQueuedThenNothing) {
  ChunkQueue queue(1);
  ASSERT_TRUE(queue.push(Chunk{1, 2}));
  ASSERT_TRUE(queue.push(Chunk{3}));
  queue.stop();
  EXPECT_EQ(queue.take(), (Chunk{1, 2}));
  EXPECT_EQ(queue.take(), (Chunk{3}));
  EXPECT_EQ(queue.take(), std::nullopt);
}

TEST(ChunkQueue, TakeWaitsForAPushOrAStop) {
  ChunkQueue queue(1);
  std::optional<Chunk> taken;
  std::thread consumer([&] { taken = queue.take(); });
  ASSERT_TRUE(queue.push(Chunk{5}));
  consumer.join();
  EXPECT_EQ(taken, (Chunk{5}));

  std::thread waiting([&] { taken = queue.take(); });
  queue.stop();
  waiting.join();
  EXPECT_EQ(taken, std::nullopt);
}

TEST(ChunkQueue, AFailedConsumerRefusesEverythingAndDropsTheBacklog) {
  ChunkQueue queue(1);
  ASSERT_TRUE(queue.push(frames(96000, 1)));
  queue.markFailed();
  EXPECT_TRUE(queue.failed());
  EXPECT_FALSE(queue.push(frames(1, 1)));
  queue.stop();
  EXPECT_EQ(queue.take(), std::nullopt);
}

}  // namespace
}  // namespace purrnote
