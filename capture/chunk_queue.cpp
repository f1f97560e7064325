#include "capture/chunk_queue.h"

namespace purrnote {

bool ChunkQueue::push(Chunk chunk) {
  if (chunk.size() % channels_ != 0) return false;
  const auto frames = static_cast<std::int64_t>(chunk.size() / channels_);
  {
    const std::lock_guard lock(mutex_);
    if (failed_ || queuedFrames_ + frames > frameLimit) return false;
    chunks_.push_back(std::move(chunk));
    queuedFrames_ += frames;
  }
  wake_.notify_one();
  return true;
}

std::optional<Chunk> ChunkQueue::take() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return !chunks_.empty() || stop_; });
  if (chunks_.empty()) return std::nullopt;
  Chunk chunk = std::move(chunks_.front());
  chunks_.pop_front();
  queuedFrames_ -= static_cast<std::int64_t>(chunk.size() / channels_);
  return chunk;
}

void ChunkQueue::stop() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

void ChunkQueue::markFailed() {
  const std::lock_guard lock(mutex_);
  failed_ = true;
  chunks_.clear();
  queuedFrames_ = 0;
}

bool ChunkQueue::failed() const {
  const std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace purrnote
