#include "capture/clock.h"

#include <windows.h>

namespace purrnote {

std::int64_t performanceTime() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  // Split so that counter × 10^7 cannot overflow.
  const std::int64_t seconds = counter.QuadPart / frequency.QuadPart;
  const std::int64_t rest = counter.QuadPart % frequency.QuadPart;
  return seconds * 10000000 + rest * 10000000 / frequency.QuadPart;
}

std::int64_t unbiasedInterruptTime() {
  ULONGLONG time = 0;
  QueryUnbiasedInterruptTime(&time);
  return static_cast<std::int64_t>(time);
}

}  // namespace purrnote
