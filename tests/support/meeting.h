// Two threads meeting before they race, with a bound so that a thread that failed earlier
// never leaves the other waiting. Not std::barrier: with mingw's libstdc++ 12 it waits on a
// shared condition variable that can miss a wake-up (no futex on Windows), which stopped tests
// under load until their timeout.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace purrnote::testing {

class Meeting {
 public:
  void arrive() {
    std::unique_lock lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ >= 2; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
};

}  // namespace purrnote::testing
