// The clocks of audio timestamps, in 100 ns units.
#pragma once

#include <cstdint>

namespace purrnote {

// The performance counter, the clock WASAPI stamps packets with.
std::int64_t performanceTime();
// Interrupt time without the time spent asleep.
std::int64_t unbiasedInterruptTime();

}  // namespace purrnote
