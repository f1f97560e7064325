#include "capture/timeline.h"

#include <algorithm>
#include <cmath>

namespace purrnote {
namespace {

// Reported packet positions jitter around the device clock: by tens of milliseconds under some
// drivers (Bluetooth headsets, some USB microphones, Wine's sound server bridge). Up to this bound
// a difference is followed by a share, so that the sound stays continuous; only a larger one is a
// real jump of the stream.
constexpr double smoothingWindow = 40.0 * timelineRate / 1000;  // samples
constexpr double smoothingShare = 1.0 / 32;

std::int64_t ceilPosition(double position) {
  return static_cast<std::int64_t>(std::ceil(position));
}

std::int16_t sample16(double value) {
  if (value < -1) return -32767;
  if (value > 1) return 32767;
  return static_cast<std::int16_t>(std::lround(value * 32767));
}

}  // namespace

double timelinePosition(std::int64_t ticks, std::int64_t origin) {
  return static_cast<double>(ticks - origin) * timelineRate / ticksPerSecond;
}

bool placePending(CaptureTimeline& timeline, double spanEnd, float after, std::int64_t mixerPosition) {
  std::vector<float>& samples = timeline.pending;
  if (samples.empty()) return false;
  const std::int64_t first = ceilPosition(timeline.start);
  const std::int64_t last = ceilPosition(spanEnd);  // exclusive
  const std::int64_t limit = mixerPosition + ringLength;
  // Positions before 0 precede the recording; only a stretch that was already mixed counts as lost.
  bool dropped = std::max<std::int64_t>(first, 0) < std::min(mixerPosition, last) || last > limit;

  const double length = spanEnd - timeline.start;
  const std::size_t count = samples.size();
  for (std::int64_t p = std::max({first, mixerPosition, timeline.filled, std::int64_t{0}});
       p < std::min(last, limit); ++p) {
    const double index = (static_cast<double>(p) - timeline.start) * static_cast<double>(count) / length;
    const auto below = static_cast<std::size_t>(std::max(0.0, std::floor(index)));
    const double fraction = index - static_cast<double>(below);
    const double a = below < count ? samples[below] : after;
    const double b = below + 1 < count ? samples[below + 1] : after;
    timeline.ring[static_cast<std::size_t>(p % ringLength)] = static_cast<float>(a + (b - a) * fraction);
  }
  timeline.filled = std::max(timeline.filled, last);
  samples.clear();
  return dropped;
}

bool placePendingToEnd(CaptureTimeline& timeline, std::int64_t mixerPosition) {
  if (timeline.pending.empty()) return false;
  return placePending(timeline, timeline.end, timeline.pending.back(), mixerPosition);
}

bool addPacket(CaptureTimeline& timeline, const PacketTiming& timing, std::vector<float>&& mono,
               std::int64_t mixerPosition) {
  const double expected = timeline.end;
  double start = timing.start;
  bool smoothed = false;
  bool gap = timing.discontinuity && timeline.running;
  if (timeline.running) {
    if (timing.timestampError) start = expected;
    const double difference = start - expected;
    if (!timing.discontinuity && std::abs(difference) <= smoothingWindow) {
      start = expected + difference * smoothingShare;
      smoothed = true;
    } else if (start < expected) {
      gap = true;  // overlaps the previous packet
    }
  }

  const bool dropped = smoothed
                           ? placePending(timeline, start, mono.empty() ? 0.0f : mono.front(), mixerPosition)
                           : placePendingToEnd(timeline, mixerPosition);
  timeline.pending = std::move(mono);
  timeline.start = start;
  timeline.end = start + static_cast<double>(timing.frames) * timelineRate / timing.rate;
  timeline.running = true;
  return gap || dropped;
}

std::vector<std::int16_t> mixFrames(const std::vector<CaptureTimeline*>& channels, std::int64_t position,
                                    std::int64_t frames) {
  std::vector<std::int16_t> chunk;
  chunk.reserve(static_cast<std::size_t>(frames) * channels.size());
  for (std::int64_t p = position; p < position + frames; ++p) {
    for (CaptureTimeline* channel : channels) {
      float& cell = channel->ring[static_cast<std::size_t>(p % ringLength)];
      chunk.push_back(sample16(cell));
      cell = 0;
    }
  }
  return chunk;
}

}  // namespace purrnote
