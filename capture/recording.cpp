#include "capture/recording.h"

namespace purrnote {

void Recording::noteUserStop() {
  const std::lock_guard lock(mutex);
  if (stopped.load() || userStopped) return;
  userStopped = true;
  stopTime = std::chrono::steady_clock::now();
}

}  // namespace purrnote
