// A device open on a short-lived thread of its own, so that a slow driver never stalls the capture
// loop. An opening let go of while its thread is still inside the driver leaves that thread behind
// instead of waiting for it: a hung driver must not hang the recording's stop.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "foundation/errors.h"

namespace purrnote {

inline constexpr char streamNotOpened[] = "Не удалось открыть аудиопоток.";

template <class Stream>
class OpeningThread {
 public:
  // Where the open leaves its result, on the opening thread. Shared with the thread, so that a
  // thread left behind still has it when it returns.
  class Result {
   public:
    bool cancelled() const {
      const std::lock_guard lock(mutex_);
      return cancelled_;
    }
    // Keeps the stream for take(); a cancelled open drops it here, on its own thread.
    void deliver(std::unique_ptr<Stream> stream) {
      const std::lock_guard lock(mutex_);
      if (!cancelled_) stream_ = std::move(stream);
    }
    void failWith(std::string message) {
      const std::lock_guard lock(mutex_);
      error_ = std::move(message);
    }

   private:
    friend class OpeningThread;
    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::atomic<bool> finished_{false};
    std::unique_ptr<Stream> stream_;
    std::string error_;
  };

  // Runs `open` on a new thread; it hands its stream or its failure to the result.
  explicit OpeningThread(std::function<void(Result&)> open)
      : result_(std::make_shared<Result>()), thread_([result = result_, open = std::move(open)] {
          open(*result);
          result->finished_ = true;
        }) {}

  ~OpeningThread() {
    cancel();
    if (finished())
      thread_.join();
    else
      thread_.detach();
  }
  OpeningThread(const OpeningThread&) = delete;
  OpeningThread& operator=(const OpeningThread&) = delete;

  bool finished() const { return result_->finished_; }
  // A cancelled open never delivers a stream.
  void cancel() {
    const std::lock_guard lock(result_->mutex_);
    result_->cancelled_ = true;
    result_->stream_.reset();
  }
  // Only once finished: the stream, or the open's failure as an exception.
  std::unique_ptr<Stream> take() {
    const std::lock_guard lock(result_->mutex_);
    if (!result_->stream_) fail(result_->error_.empty() ? streamNotOpened : result_->error_);
    return std::move(result_->stream_);
  }

 private:
  std::shared_ptr<Result> result_;
  std::thread thread_;
};

}  // namespace purrnote
