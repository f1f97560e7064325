// Placing packets on one source's timeline and mixing the timelines into 16-bit frames.
#include "capture/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace purrnote {
namespace {

PacketTiming timing(double start, std::uint32_t frames, std::uint32_t rate = 24000) {
  PacketTiming result;
  result.start = start;
  result.frames = frames;
  result.rate = rate;
  return result;
}

float at(const CaptureTimeline& timeline, std::int64_t position) {
  return timeline.ring[static_cast<std::size_t>(position % ringLength)];
}

TEST(CaptureTimeline, ContiguousPacketsLandSampleForSample) {
  CaptureTimeline timeline;
  EXPECT_FALSE(addPacket(timeline, timing(100, 4), {0.1f, 0.2f, 0.3f, 0.4f}, 0));
  EXPECT_FALSE(addPacket(timeline, timing(104, 2), {0.5f, 0.6f}, 0));
  EXPECT_FALSE(placePendingToEnd(timeline, 0));
  const std::vector<float> expected = {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0};
  for (std::int64_t p = 99; p < 107; ++p) EXPECT_FLOAT_EQ(at(timeline, p), expected[p - 99]) << p;
  EXPECT_EQ(timeline.filled, 106);
}

TEST(CaptureTimeline, SmallDriftIsFollowedByOneThirtySecond) {
  CaptureTimeline timeline;
  addPacket(timeline, timing(0, 480, 48000), std::vector<float>(480, 0.5f), 0);
  // 32 samples late: within the window.
  EXPECT_FALSE(addPacket(timeline, timing(272, 480, 48000), std::vector<float>(480, 0.5f), 0));
  EXPECT_DOUBLE_EQ(timeline.start, 241);
  EXPECT_DOUBLE_EQ(timeline.end, 481);
  // The previous packet was stretched up to the new start: no hole at 240.
  EXPECT_FLOAT_EQ(at(timeline, 240), 0.5f);
  // A jump beyond the 40 ms window (960 samples) is taken as reported and leaves silence.
  EXPECT_FALSE(addPacket(timeline, timing(1500, 480, 48000), std::vector<float>(480, 0.5f), 0));
  EXPECT_DOUBLE_EQ(timeline.start, 1500);
  EXPECT_FLOAT_EQ(at(timeline, 480), 0.5f);
  EXPECT_FLOAT_EQ(at(timeline, 481), 0.0f);
  EXPECT_FLOAT_EQ(at(timeline, 1499), 0.0f);
}

// Positions reported with the jitter of Wine's sound server bridge (-10 ... +7 ms on 10 ms
// packets): a steady tone comes out without a step larger than the tone's own.
TEST(CaptureTimeline, JitteringTimestampsLeaveASteadyToneContinuous) {
  constexpr double amplitude = 0.5, frequency = 440, pi = 3.14159265358979323846;
  constexpr std::uint32_t frames = 480, deviceRate = 48000;
  CaptureTimeline timeline;
  std::uint64_t state = 12345;
  bool gaps = false;
  for (std::uint32_t k = 0; k < 150; ++k) {
    std::vector<float> packet(frames);
    for (std::uint32_t i = 0; i < frames; ++i)
      packet[i] =
          static_cast<float>(amplitude * std::sin(2 * pi * frequency * (k * frames + i) / deviceRate));
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double jitter = -240.0 + static_cast<double>((state >> 33) % 409);  // -10 ... +7 ms
    gaps |=
        addPacket(timeline, timing(1000.0 + k * 240.0 + jitter, frames, deviceRate), std::move(packet), 0);
  }
  EXPECT_FALSE(gaps);
  const double cleanStep = amplitude * 2 * pi * frequency / timelineRate;
  double largest = 0;
  for (std::int64_t p = 1200; p < 1000 + 148 * 240; ++p)
    largest = std::max(largest, static_cast<double>(std::abs(at(timeline, p + 1) - at(timeline, p))));
  // Following the clock stretches a packet by a few percent at most.
  EXPECT_LE(largest, 1.1 * cleanStep);
  EXPECT_GT(largest, 0.9 * cleanStep);
}

TEST(CaptureTimeline, OverlapsAndDiscontinuitiesAreGaps) {
  {
    SCOPED_TRACE("a jump backwards overlaps");
    CaptureTimeline timeline;
    addPacket(timeline, timing(1000, 1200), std::vector<float>(1200, 0.5f), 0);
    EXPECT_TRUE(addPacket(timeline, timing(1100, 2400), std::vector<float>(2400, -0.5f), 0));
    placePendingToEnd(timeline, 0);
    EXPECT_FLOAT_EQ(at(timeline, 2199), 0.5f);  // the earlier packet keeps what it wrote
    EXPECT_FLOAT_EQ(at(timeline, 2200), -0.5f);
  }
  {
    SCOPED_TRACE("a discontinuity on a running timeline");
    CaptureTimeline timeline;
    PacketTiming first = timing(0, 240);
    first.discontinuity = true;  // the first packet of a stream starts the timeline
    EXPECT_FALSE(addPacket(timeline, first, std::vector<float>(240, 0.5f), 0));
    PacketTiming next = timing(240, 240);
    next.discontinuity = true;
    EXPECT_TRUE(addPacket(timeline, next, std::vector<float>(240, 0.5f), 0));
  }
}

TEST(CaptureTimeline, TimestampErrorContinuesARunningTimeline) {
  CaptureTimeline timeline;
  addPacket(timeline, timing(50, 240), std::vector<float>(240, 0.5f), 0);
  PacketTiming broken = timing(9999, 240);
  broken.timestampError = true;
  EXPECT_FALSE(addPacket(timeline, broken, std::vector<float>(240, 0.5f), 0));
  EXPECT_DOUBLE_EQ(timeline.start, 290);
}

TEST(CaptureTimeline, LatePacketsAndPacketsTooFarAheadAreDropped) {
  {
    SCOPED_TRACE("late for a stretch already mixed");
    CaptureTimeline timeline;
    addPacket(timeline, timing(1000, 240), std::vector<float>(240, 0.5f), 0);
    EXPECT_TRUE(placePendingToEnd(timeline, 1100));
    EXPECT_FLOAT_EQ(at(timeline, 1099), 0.0f);
    EXPECT_FLOAT_EQ(at(timeline, 1100), 0.5f);
  }
  {
    SCOPED_TRACE("before the recording began is no gap");
    CaptureTimeline timeline;
    addPacket(timeline, timing(-100, 240), std::vector<float>(240, 0.5f), 0);
    EXPECT_FALSE(placePendingToEnd(timeline, 0));
    EXPECT_FLOAT_EQ(at(timeline, 0), 0.5f);
  }
  {
    SCOPED_TRACE("more than two seconds ahead of the mixer");
    CaptureTimeline timeline;
    addPacket(timeline, timing(47900, 240), std::vector<float>(240, 0.5f), 0);
    EXPECT_TRUE(placePendingToEnd(timeline, 0));
    EXPECT_FLOAT_EQ(at(timeline, 47999), 0.5f);
    EXPECT_FLOAT_EQ(timeline.ring[0], 0.0f);  // position 48000 would overwrite unmixed position 0
  }
}

TEST(CaptureTimeline, ResampledPacketsAreInterpolated) {
  CaptureTimeline timeline;
  // 48 kHz ramp: every timeline sample lands on an even device sample.
  std::vector<float> ramp(8);
  for (int i = 0; i < 8; ++i) ramp[i] = 0.1f * i;
  addPacket(timeline, timing(10, 8, 48000), std::move(ramp), 0);
  addPacket(timeline, timing(14, 8, 48000), std::vector<float>(8, 0.8f), 0);
  for (int p = 10; p < 14; ++p) EXPECT_NEAR(at(timeline, p), 0.2f * (p - 10), 1e-6) << p;
  // Half-way positions interpolate between neighbours.
  CaptureTimeline half;
  addPacket(half, timing(0.5, 2), {0.2f, 0.4f}, 0);
  placePendingToEnd(half, 0);
  EXPECT_NEAR(at(half, 1), 0.3f, 1e-6);
  EXPECT_NEAR(at(half, 2), 0.4f, 1e-6);
}

TEST(CaptureTimeline, MixingClipsSymmetricallyAndClearsTheRing) {
  CaptureTimeline left, right;
  const std::vector<float> values = {1.5f, 1.0f, -1.0f, -2.0f, 0.5f, 0.0f};
  for (std::size_t i = 0; i < values.size(); ++i) {
    left.ring[ringLength - 3 + i < ringLength ? ringLength - 3 + i : i - 3] = values[i];
    right.ring[ringLength - 3 + i < ringLength ? ringLength - 3 + i : i - 3] = -values[i];
  }
  const std::vector<std::int16_t> chunk = mixFrames({&left, &right}, ringLength - 3, 6);
  EXPECT_EQ(chunk, (std::vector<std::int16_t>{32767, -32767, 32767, -32767, -32767, 32767, -32767, 32767,
                                              16384, -16384, 0, 0}));
  for (float value : left.ring) ASSERT_EQ(value, 0.0f);
  EXPECT_EQ(mixFrames({&left}, 7, 2), (std::vector<std::int16_t>{0, 0}));
}

}  // namespace
}  // namespace purrnote
