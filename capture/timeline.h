// One source's share of the common 24 kHz timeline: the ring that packets are placed on, the
// timestamp smoothing that lets the timeline follow the device clock, and the mixer that reads
// both rings into interleaved 16-bit frames.
#pragma once

#include <cstdint>
#include <vector>

namespace purrnote {

inline constexpr std::int64_t timelineRate = 24000;
inline constexpr std::int64_t ringLength = 48000;         // 2 s
inline constexpr std::int64_t mixingLag = 6000;           // 250 ms behind real time
inline constexpr std::int64_t mixerChunk = 24000;         // at most 1 s per chunk handed to the writer
inline constexpr std::int64_t ticksPerSecond = 10000000;  // audio timestamps are in 100 ns units

struct CaptureTimeline {
  std::vector<float> ring = std::vector<float>(ringLength);
  std::vector<float> pending;  // mono samples of the newest packet, not yet on the ring
  double start = 0;            // the pending packet's span, in timeline samples
  double end = 0;
  std::int64_t filled = 0;  // highest position written so far
  bool running = false;
};

// When a packet was captured, as its device reports it.
struct PacketTiming {
  double start = 0;  // reported start on the timeline
  std::uint32_t frames = 0;
  std::uint32_t rate = 0;  // the device's frames per second
  bool discontinuity = false;
  // The reported start is unusable; `start` then holds the pass's time minus the packet's duration.
  bool timestampError = false;
};

// 100 ns units since the origin as a timeline position.
double timelinePosition(std::int64_t ticks, std::int64_t origin);

// Places the pending packet over [start, spanEnd), interpolating towards `after` past its last
// sample, and empties it. True when samples had to be dropped (more than 2 s ahead of the mixer,
// or late for a stretch that was already mixed).
bool placePending(CaptureTimeline& timeline, double spanEnd, float after, std::int64_t mixerPosition);

// Places the pending packet up to its own end, repeating its last sample.
bool placePendingToEnd(CaptureTimeline& timeline, std::int64_t mixerPosition);

// Takes a converted packet: decides its start (following the device clock by 1/32 of differences
// up to 40 ms, which timestamp jitter stays within, taking larger jumps at once), places the previous packet
// and keeps the new one pending. True when the source may be missing sound here (discontinuity, overlap or
// dropped samples).
bool addPacket(CaptureTimeline& timeline, const PacketTiming& timing, std::vector<float>&& mono,
               std::int64_t mixerPosition);

// Reads `frames` positions from `position` on out of the rings (one per channel) into interleaved
// 16-bit samples and clears what was read.
std::vector<std::int16_t> mixFrames(const std::vector<CaptureTimeline*>& channels, std::int64_t position,
                                    std::int64_t frames);

}  // namespace purrnote
