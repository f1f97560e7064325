// The real capture loop on simulated devices with a virtual clock: alignment of two clocks,
// late and missing packets, devices that appear, break or change, suspends, stop timing,
// microphone switching and every accepted device format.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_loop.h"
#include "storage/recording_files.h"
#include "tests/capture/simulated_devices.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::millisecond;
using testing::second;
using testing::SimulatedDevice;
using testing::SimulatedDevices;

// A 2 ms raised-cosine pulse at every whole second, on top of a constant level.
testing::Signal pulses(double level = 0.0, double height = 0.6) {
  return [=](double seconds, unsigned) {
    const double distance = seconds - std::round(seconds);
    if (std::abs(distance) >= 0.001) return level;
    return level + height * 0.5 * (1 + std::cos(std::numbers::pi * distance / 0.001));
  };
}

testing::Signal constant(double level) {
  return [=](double, unsigned) { return level; };
}

SimulatedDevice microphone(std::wstring id, testing::Signal signal) {
  SimulatedDevice device;
  device.id = std::move(id);
  device.format = testing::floatFormat(1, 48000);
  device.signal = std::move(signal);
  return device;
}

SimulatedDevice speakers(std::wstring id, testing::Signal signal) {
  SimulatedDevice device;
  device.id = std::move(id);
  device.render = true;
  device.format = testing::floatFormat(2, 48000);
  device.signal = std::move(signal);
  return device;
}

// Finds pulses above `threshold` (of full scale) in one channel and returns, per pulse, the
// weighted centre of the part above it, in frames.
class PulseFinder {
 public:
  explicit PulseFinder(double threshold) : threshold_(threshold * 32767) {}
  void add(std::int64_t frame, std::int16_t value) {
    const double excess = value - threshold_;
    if (excess > 0) {
      weight_ += excess;
      moment_ += excess * static_cast<double>(frame);
    } else if (weight_ > 0) {
      centres.push_back(moment_ / weight_);
      weight_ = moment_ = 0;
    }
  }
  std::vector<double> centres;

 private:
  double threshold_;
  double weight_ = 0;
  double moment_ = 0;
};

std::vector<double> pulseCentres(const Chunk& frames, int channels, int channel, double threshold) {
  PulseFinder finder(threshold);
  for (std::size_t i = channel; i < frames.size(); i += channels)
    finder.add(static_cast<std::int64_t>(i / channels), frames[i]);
  return finder.centres;
}

std::vector<std::int16_t> channelOf(const Chunk& frames, int channels, int channel) {
  std::vector<std::int16_t> result;
  for (std::size_t i = channel; i < frames.size(); i += channels) result.push_back(frames[i]);
  return result;
}

// The timeline position of a virtual moment.
double positionOf(std::int64_t time, std::int64_t origin) {
  return static_cast<double>(time - origin) * 24000 / second;
}

bool hasEvent(const SimulatedDevices& devices, CaptureEvent event) {
  const auto events = devices.events();
  return std::find(events.begin(), events.end(), event) != events.end();
}

class CaptureSimulation : public ::testing::Test {
 protected:
  // Records until the virtual moment `stopAt` (an offset from the epoch).
  std::shared_ptr<Recording> record(bool pcSound, std::int64_t stopAt) {
    devices.at(stopAt, [this] { capture.requestStop(); });
    auto recording = capture.start(folder.path(), pcSound, nullptr);
    EXPECT_TRUE(devices.waitFinished());
    capture.join();
    EXPECT_TRUE(recording->stopped);
    return recording;
  }

  testing::ScratchFolder folder;
  SimulatedDevices devices;
  Capture capture{[this](Capture& engine, std::shared_ptr<Recording> recording, CaptureSink) {
                    engine.captureLoop(recording, devices);
                  },
                  [this] { return devices.now(); }};
};

TEST_F(CaptureSimulation, ClocksTwoHundredPpmApartStayAlignedForAnHour) {
  // Small deterministic jitter of the reported timestamps, as real drivers show.
  auto jitter = [](std::uint32_t seed) {
    return [seed](std::uint64_t packet) {
      const std::uint64_t mixed = (packet + seed) * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::int64_t>((mixed >> 33) % 2001) - 1000;  // ±100 µs
    };
  };
  SimulatedDevice mic = microphone(L"mic", pulses());
  mic.clockError = -100e-6;
  mic.jitter = jitter(1);
  SimulatedDevice pc = speakers(L"speakers", pulses());
  pc.clockError = 100e-6;
  pc.jitter = jitter(2);
  pc.format = testing::floatFormat(2, 44100, true);
  devices.add(mic);
  devices.add(pc);
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");

  PulseFinder left(0.3), right(0.3);
  std::int64_t frame = 0;
  devices.consumer = [&](const Chunk& chunk) {
    for (std::size_t i = 0; i < chunk.size(); i += 2, ++frame) {
      left.add(frame, chunk[i]);
      right.add(frame, chunk[i + 1]);
    }
  };
  const auto recording = record(true, 3600 * second + 500 * millisecond);
  EXPECT_EQ(recording->gaps, 0u);
  EXPECT_FALSE(recording->sourceLost);

  ASSERT_GE(left.centres.size(), 3599u);
  ASSERT_EQ(left.centres.size(), right.centres.size());
  // Pulse n lies n whole seconds after the epoch on the common clock.
  const double epoch = positionOf(SimulatedDevices::epoch, devices.origin());
  const auto error = [epoch](double centre) {
    return centre - (epoch + std::round((centre - epoch) / 24000) * 24000);
  };
  double firstMinutes = 0, lastMinutes = 0;
  const std::size_t count = left.centres.size(), window = 600;
  for (std::size_t k = 2; k < count; ++k) {
    SCOPED_TRACE(k);
    ASSERT_LE(std::abs(error(left.centres[k])), 1.0);
    ASSERT_LE(std::abs(error(right.centres[k])), 1.0);
    const double between = left.centres[k] - right.centres[k];
    ASSERT_LE(std::abs(between), 2.0);
    if (k < 2 + window) firstMinutes += between / window;
    if (k >= count - window) lastMinutes += between / window;
  }
  // The offset between the channels does not grow over the hour.
  EXPECT_NEAR(firstMinutes, lastMinutes, 0.1);
}

// The first frame after which a channel holds sound, and the longest run of silence after it.
struct Silence {
  std::size_t firstSound = 0;
  std::size_t longestRun = 0;
  std::size_t runStart = 0;
};

Silence silenceOf(const std::vector<std::int16_t>& samples) {
  Silence result;
  while (result.firstSound < samples.size() && samples[result.firstSound] == 0) ++result.firstSound;
  std::size_t run = 0;
  for (std::size_t i = result.firstSound; i < samples.size(); ++i) {
    run = samples[i] == 0 ? run + 1 : 0;
    if (run > result.longestRun) {
      result.longestRun = run;
      result.runStart = i + 1 - run;
    }
  }
  return result;
}

TEST_F(CaptureSimulation, PacketLaterThanTheMixingLagIsDroppedAsAGap) {
  SimulatedDevice mic = microphone(L"mic", pulses(0.25, 0.5));
  mic.heldPacket = 200;  // captured 2 s after the microphone started, between two pulses
  mic.holdFor = 400 * millisecond;
  devices.add(mic);
  devices.add(speakers(L"speakers", pulses(0.25, 0.5)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  const auto recording = record(true, 5 * second);

  EXPECT_EQ(recording->gaps, microphoneGap);
  EXPECT_FALSE(recording->sourceLost);
  const Silence left = silenceOf(channelOf(devices.frames, 2, 0));
  const Silence right = silenceOf(channelOf(devices.frames, 2, 1));
  // What arrived after its stretch was written is silence: about 400 - 250 ms.
  EXPECT_GE(left.longestRun, 140u * 24);
  EXPECT_LE(left.longestRun, 170u * 24);
  EXPECT_EQ(right.longestRun, 0u);
  // After the gap the microphone is exactly where it was: its pulses still meet the PC's.
  const auto leftPulses = pulseCentres(devices.frames, 2, 0, 0.3);
  const auto rightPulses = pulseCentres(devices.frames, 2, 1, 0.3);
  ASSERT_EQ(rightPulses.size(), 4u);
  ASSERT_EQ(leftPulses.size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(leftPulses[k], rightPulses[k], 0.5);
}

TEST_F(CaptureSimulation, MicrophonePluggedInLaterJoinsWithoutShiftingThePcSound) {
  SimulatedDevice mic = microphone(L"mic", pulses());
  mic.presentFrom = SimulatedDevices::epoch + 5 * second;
  devices.add(mic);
  devices.add(speakers(L"speakers", pulses()));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  std::uint32_t failedWhileMissing = 0;
  devices.at(3 * second, [&] { failedWhileMissing = capture.failed; });
  const auto recording = record(true, 10 * second + 500 * millisecond);

  EXPECT_EQ(failedWhileMissing, microphoneBit);
  EXPECT_EQ(capture.failed, 0u);
  EXPECT_EQ(capture.heard, microphoneBit | pcSoundBit);
  EXPECT_EQ(recording->gaps, 0u);
  const auto leftPulses = pulseCentres(devices.frames, 2, 0, 0.3);
  const auto rightPulses = pulseCentres(devices.frames, 2, 1, 0.3);
  ASSERT_EQ(rightPulses.size(), 10u);
  for (std::size_t k = 1; k < rightPulses.size(); ++k)
    EXPECT_NEAR(rightPulses[k] - rightPulses[k - 1], 24000, 0.5);
  // Retried once a second: it joins within a second of being plugged in (pulses from 6 s).
  ASSERT_GE(leftPulses.size(), 4u);
  ASSERT_LE(leftPulses.size(), 5u);
  for (std::size_t k = 0; k < leftPulses.size(); ++k)
    EXPECT_NEAR(leftPulses[leftPulses.size() - 1 - k], rightPulses[rightPulses.size() - 1 - k], 0.5);
  EXPECT_GE(positionOf(SimulatedDevices::epoch + 5 * second, devices.origin()),
            static_cast<double>(silenceOf(channelOf(devices.frames, 2, 0)).firstSound) - 24000);
}

TEST_F(CaptureSimulation, UnpluggedMicrophoneEndsTheRecordingWithSourceLost) {
  SimulatedDevice mic = microphone(L"mic", constant(0.25));
  mic.presentUntil = SimulatedDevices::epoch + 3 * second + 5 * millisecond;
  devices.add(mic);
  devices.add(speakers(L"speakers", constant(0.25)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  const auto recording = record(true, 10 * second);

  EXPECT_TRUE(recording->sourceLost);
  EXPECT_EQ(recording->gaps, microphoneGap);
  EXPECT_EQ(capture.failed & microphoneBit, microphoneBit);
  EXPECT_TRUE(hasEvent(devices, CaptureEvent::finished));
  // The file ends at the last pass before the loss was seen (3.00 s), not at the stop request.
  const double end = positionOf(SimulatedDevices::epoch + 3 * second, devices.origin());
  EXPECT_EQ(devices.frames.size() / 2, static_cast<std::size_t>(std::floor(end)));
  EXPECT_NE(devices.frames.back(), 0);
}

TEST_F(CaptureSimulation, SuspendEndsTheFileAtThePassBeforeIt) {
  devices.add(microphone(L"mic", constant(0.25)));
  devices.add(speakers(L"speakers", constant(0.25)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  devices.at(4 * second, [&] { devices.suspend(30 * second); });
  const auto recording = record(true, 60 * second);

  EXPECT_TRUE(recording->sourceLost);
  EXPECT_EQ(recording->gaps, 0u);
  // The event ran at 4.00 s, within the sleep that followed the pass at 3.99 s.
  const double end = positionOf(SimulatedDevices::epoch + 3990 * millisecond, devices.origin());
  EXPECT_EQ(devices.frames.size() / 2, static_cast<std::size_t>(std::floor(end)));
  const Silence left = silenceOf(channelOf(devices.frames, 2, 0));
  EXPECT_EQ(left.longestRun, 0u);
}

TEST_F(CaptureSimulation, FileEndsAtTheFirstStopRequestNotWhenTheThreadNoticesIt) {
  devices.add(microphone(L"mic", constant(0.25)));
  devices.add(speakers(L"speakers", constant(-0.25)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  const std::int64_t stopAt = SimulatedDevices::epoch + 3 * second + 3 * millisecond;
  devices.at(3 * second, [&] {
    devices.stall(3 * millisecond);
    capture.requestStop();
    devices.stall(150 * millisecond);  // the capture thread is late, within the device buffer
    capture.requestStop();             // a second request changes nothing
  });
  const auto recording = record(true, 60 * second);

  EXPECT_EQ(capture.stopTime, stopAt);
  EXPECT_FALSE(recording->sourceLost);
  EXPECT_EQ(recording->gaps, 0u);
  EXPECT_EQ(devices.frames.size() / 2,
            static_cast<std::size_t>(std::floor(positionOf(stopAt, devices.origin()))));
  // Sound reaches the very end on both channels: the final drain placed everything up to the stop.
  const auto left = channelOf(devices.frames, 2, 0);
  const auto right = channelOf(devices.frames, 2, 1);
  const Silence leftSilence = silenceOf(left), rightSilence = silenceOf(right);
  EXPECT_EQ(leftSilence.longestRun, 0u);
  EXPECT_EQ(rightSilence.longestRun, 0u);
  EXPECT_EQ(left.back(), 8192);
  EXPECT_EQ(right.back(), -8192);
}

TEST_F(CaptureSimulation, NewMicrophoneThatFailsRevertsToThePreviousOne) {
  struct Case {
    const char* name;
    bool failOpen;
    std::int64_t breaksAfterOpen;  // 0 = never
    bool reverted;
  };
  for (const Case& row : {Case{"cannot be opened", true, 0, true},
                          Case{"breaks before its first packet", false, 5 * millisecond, true},
                          Case{"works", false, 0, false}}) {
    SCOPED_TRACE(row.name);
    SimulatedDevices local;
    Capture engine([&](Capture& c, std::shared_ptr<Recording> r, CaptureSink) { c.captureLoop(r, local); },
                   [&] { return local.now(); });
    local.add(microphone(L"builtin", constant(0.25)));
    SimulatedDevice usb = microphone(L"usb", constant(0.5));
    usb.failOpen = row.failOpen;
    if (row.breaksAfterOpen)
      usb.presentUntil = SimulatedDevices::epoch + 2 * second + usb.openDelay + row.breaksAfterOpen;
    local.add(usb);
    local.setDefault(false, L"builtin");
    local.at(2 * second, [&] { engine.setMic(L"usb"); });
    local.at(5 * second, [&] { engine.requestStop(); });
    const auto recording = engine.start(folder.path(), false, nullptr);
    ASSERT_TRUE(local.waitFinished());
    engine.join();

    EXPECT_FALSE(recording->sourceLost);
    EXPECT_EQ(hasEvent(local, CaptureEvent::microphoneReverted), row.reverted);
    EXPECT_EQ(engine.wantedMicrophone(), row.reverted ? L"" : L"usb");
    EXPECT_EQ(engine.fallbackMicrophone(), row.reverted ? std::optional<std::wstring>(L"") : std::nullopt);
    EXPECT_EQ(engine.failed & microphoneBit, 0u);
    const auto left = channelOf(local.frames, 1, 0);
    ASSERT_FALSE(left.empty());
    EXPECT_EQ(left.back(), row.reverted ? 8192 : 16384);
    EXPECT_NE(std::find(left.begin(), left.end(), 8192), left.end());
  }
}

TEST_F(CaptureSimulation, DefaultOutputChangeSwitchesThePcSound) {
  devices.add(microphone(L"mic", constant(0.25)));
  devices.add(speakers(L"speakers", constant(0.25)));
  devices.add(speakers(L"headphones", constant(0.5)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  devices.at(3 * second, [&] { devices.setDefault(true, L"headphones"); });
  const auto recording = record(true, 6 * second);

  EXPECT_EQ(devices.opens(L"headphones"), 1);
  EXPECT_FALSE(recording->sourceLost);
  const auto right = channelOf(devices.frames, 2, 1);
  const auto switched = std::find(right.begin(), right.end(), 16384) - right.begin();
  // Followed within about a second of the change.
  const double change = positionOf(SimulatedDevices::epoch + 3 * second, devices.origin());
  EXPECT_GT(switched, change);
  EXPECT_LT(switched, change + 24000 + 2400);
  EXPECT_EQ(right.back(), 16384);
  EXPECT_EQ(silenceOf(channelOf(devices.frames, 2, 0)).longestRun, 0u);
}

TEST_F(CaptureSimulation, EveryAcceptedFormatReachesTheFileAtItsLevel) {
  struct Case {
    const char* name;
    WAVEFORMATEXTENSIBLE format;
    double tolerance;  // in 16-bit steps: the device's own resolution
  };
  const Case cases[] = {
      {"8-bit PCM", testing::pcmFormat(8, 1, 24000), 260},
      {"16-bit PCM stereo", testing::pcmFormat(16, 2, 24000), 2},
      {"24-bit PCM", testing::pcmFormat(24, 2, 48000), 2},
      {"32-bit PCM", testing::pcmFormat(32, 1, 44100), 2},
      {"32-bit float", testing::floatFormat(2, 24000, false), 2},
      {"extensible 16-bit PCM", testing::pcmFormat(16, 1, 16000, true), 2},
      {"extensible 24-bit PCM", testing::pcmFormat(24, 2, 24000, true), 2},
      {"extensible 32-bit PCM", testing::pcmFormat(32, 2, 48000, true), 2},
      {"extensible 8-bit PCM", testing::pcmFormat(8, 2, 24000, true), 260},
      {"extensible float, six channels", testing::floatFormat(6, 96000), 2},
  };
  // Channel c carries (c + 1) / channels of a slow sine, so the mono average has a known level.
  const auto sine = [](double seconds) { return 0.8 * std::sin(2 * std::numbers::pi * 50 * seconds); };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SimulatedDevices local;
    Capture engine([&](Capture& c, std::shared_ptr<Recording> r, CaptureSink) { c.captureLoop(r, local); },
                   [&] { return local.now(); });
    const unsigned channels = row.format.Format.nChannels;
    SimulatedDevice mic = microphone(
        L"mic", [&](double seconds, unsigned channel) { return sine(seconds) * (channel + 1) / channels; });
    mic.format = row.format;
    local.add(mic);
    local.setDefault(false, L"mic");
    local.at(1 * second, [&] { engine.requestStop(); });
    engine.start(folder.path(), false, nullptr);
    ASSERT_TRUE(local.waitFinished());
    engine.join();

    const double share = (channels + 1) / 2.0 / channels;
    const double origin = static_cast<double>(local.origin()) / second;
    const Silence silence = silenceOf(local.frames);
    ASSERT_GT(local.frames.size(), silence.firstSound + 20000);
    double worst = 0;
    // The file's last frames hold the final packet's last sample instead of interpolating.
    for (std::size_t p = silence.firstSound + 1; p + 2 < local.frames.size(); ++p)
      worst = std::max(worst, std::abs(local.frames[p] - share * sine(origin + p / 24000.0) * 32767));
    EXPECT_LE(worst, row.tolerance);
  }
}

TEST_F(CaptureSimulation, SamplesThatAreNotFiniteBecomeSilence) {
  devices.add(microphone(L"mic", [](double seconds, unsigned) {
    const double t = seconds - SimulatedDevices::epoch / double(second);
    if (t >= 1.0 && t < 1.1) return std::numeric_limits<double>::quiet_NaN();
    if (t >= 1.2 && t < 1.3)
      return t < 1.25 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    return 0.5;
  }));
  devices.setDefault(false, L"mic");
  const auto recording = record(false, 2 * second);
  const double origin = positionOf(SimulatedDevices::epoch, devices.origin());
  const auto valueAt = [&](double t) {
    return devices.frames.at(static_cast<std::size_t>(origin + t * 24000));
  };
  EXPECT_EQ(valueAt(0.95), 16384);
  EXPECT_EQ(valueAt(1.05), 0);
  EXPECT_EQ(valueAt(1.15), 16384);
  EXPECT_EQ(valueAt(1.22), 0);
  EXPECT_EQ(valueAt(1.27), 0);
  EXPECT_EQ(valueAt(1.5), 16384);
  EXPECT_EQ(recording->gaps, 0u);
}

TEST_F(CaptureSimulation, SourcesThatCannotBeOpenedAreRetriedWhileTheOtherRecords) {
  SimulatedDevice refused = microphone(L"mic", constant(0.25));
  refused.format.Format.wBitsPerSample = 64;  // a float width the engine refuses
  refused.format.Format.nBlockAlign = 8;
  devices.add(refused);
  devices.add(speakers(L"speakers", constant(0.25)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  const auto recording = record(true, 3 * second + 500 * millisecond);

  EXPECT_EQ(capture.failed, microphoneBit);
  EXPECT_GE(devices.opens(L"mic"), 3);
  EXPECT_LE(devices.opens(L"mic"), 5);
  EXPECT_FALSE(recording->pending);
  EXPECT_EQ(silenceOf(channelOf(devices.frames, 2, 0)).firstSound, devices.frames.size() / 2);
  EXPECT_EQ(channelOf(devices.frames, 2, 1).back(), 8192);
}

TEST_F(CaptureSimulation, RecordingThatNeverWentLiveLeavesNoFolder) {
  const auto recording = record(true, 2 * second);
  EXPECT_TRUE(recording->pending);
  EXPECT_EQ(capture.failed, microphoneBit | pcSoundBit);
  EXPECT_TRUE(hasEvent(devices, CaptureEvent::finished));
  EXPECT_FALSE(hasEvent(devices, CaptureEvent::live));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(CaptureSimulation, CheckOnlyMovesTheCheckedMeter) {
  devices.add(microphone(L"mic", constant(0.5)));
  devices.add(speakers(L"speakers", constant(0.25)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  float level = 0;
  std::uint64_t lastSound = 0;
  devices.at(2 * second, [&] {
    level = capture.levels[pcSoundIndex];
    lastSound = capture.lastSound[pcSoundIndex];
    capture.requestStop();
  });
  capture.check(pcSoundIndex, nullptr);
  ASSERT_TRUE(devices.waitFinished());
  capture.join();

  EXPECT_FLOAT_EQ(level, 0.25f);
  EXPECT_EQ(lastSound, static_cast<std::uint64_t>((SimulatedDevices::epoch + 2 * second) / millisecond) - 10);
  EXPECT_EQ(capture.heard, pcSoundBit);
  EXPECT_EQ(devices.opens(L"mic"), 0);
  EXPECT_EQ(capture.checkSource, -1);
  EXPECT_EQ(capture.levels[pcSoundIndex], 0.0f);
  EXPECT_TRUE(hasEvent(devices, CaptureEvent::finished));
  EXPECT_FALSE(hasEvent(devices, CaptureEvent::live));
  EXPECT_TRUE(devices.frames.empty());
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(CaptureSimulation, WriterThatFallsBehindEndsTheRecordingAsIncomplete) {
  devices.add(microphone(L"mic", constant(0.25)));
  devices.setDefault(false, L"mic");
  devices.refuseAfter = 24000;
  const auto recording = record(false, 10 * second);
  EXPECT_EQ(recording->gaps, incompleteGap);
  EXPECT_EQ(devices.frames.size(), 24000u);
  EXPECT_TRUE(recording->stopped);
}

TEST_F(CaptureSimulation, RealWriterPublishesTheRecording) {
  devices.realWriter = true;
  devices.add(microphone(L"mic", pulses(0.1)));
  devices.add(speakers(L"speakers", constant(-0.1)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  const auto recording = record(true, 3 * second);

  ASSERT_TRUE(recording->saved);
  EXPECT_FALSE(std::filesystem::exists(recording->inProgressPath));
  EXPECT_EQ(nativeWavChannels(recording->finalPath), 2);
  const std::uint64_t frames = static_cast<std::uint64_t>(
      std::floor(positionOf(SimulatedDevices::epoch + 3 * second, devices.origin())));
  EXPECT_EQ(recording->framesWritten, frames);
  EXPECT_EQ(std::filesystem::file_size(recording->finalPath), 44 + frames * 4);
  EXPECT_TRUE(hasEvent(devices, CaptureEvent::live));
  EXPECT_EQ(capture.failed, 0u);
}

// A driver that never returns from an open used to hang the stop: the capture thread waited for
// the opening thread before stopping the writer, and the panel waited for the capture thread.
// The stop must return within its bound, publish the WAV and leave the hung thread behind.
TEST_F(CaptureSimulation, OpenThatNeverReturnsIsLeftBehindAndTheRecordingStillPublishes) {
  devices.realWriter = true;
  SimulatedDevice hung = microphone(L"mic", constant(0.25));
  hung.openNeverReturns = true;
  devices.add(hung);
  devices.add(speakers(L"speakers", constant(-0.1)));
  devices.setDefault(false, L"mic");
  devices.setDefault(true, L"speakers");
  devices.at(3 * second, [this] { capture.requestStop(); });
  const auto recording = capture.start(folder.path(), true, nullptr);

  const auto stopping = std::chrono::steady_clock::now();
  EXPECT_TRUE(devices.waitFinished());
  capture.join();
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(30));

  EXPECT_TRUE(recording->stopped);
  ASSERT_TRUE(recording->saved);
  EXPECT_FALSE(std::filesystem::exists(recording->inProgressPath));
  EXPECT_EQ(nativeWavChannels(recording->finalPath), 2);
  EXPECT_EQ(devices.hungThreads(), 1);
}

}  // namespace
}  // namespace purrnote
