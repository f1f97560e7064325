// The hand-over of mixed audio from the capture thread to the writer thread, bounded so that a
// stalled disk becomes a clean refusal instead of an unbounded backlog.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace purrnote {

// Interleaved 16-bit samples, a whole number of frames.
using Chunk = std::vector<std::int16_t>;

class ChunkQueue {
 public:
  // Four seconds of audio at 24 kHz.
  static constexpr std::int64_t frameLimit = 96000;

  explicit ChunkQueue(std::uint32_t channels) : channels_(channels) {}

  // False when the consumer failed, the chunk is not whole frames, or more than frameLimit
  // frames would then wait.
  bool push(Chunk chunk);
  // Waits for the next chunk; nothing once a stop was requested and everything was taken.
  std::optional<Chunk> take();
  void stop();
  // The consumer gave up: later pushes are refused and what waits is dropped.
  void markFailed();
  bool failed() const;

 private:
  const std::uint32_t channels_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Chunk> chunks_;
  std::int64_t queuedFrames_ = 0;
  bool stop_ = false;
  bool failed_ = false;
};

}  // namespace purrnote
