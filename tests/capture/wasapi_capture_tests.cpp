// The capture engine on real WASAPI endpoints of the test sound server (scripts/sound-server.sh):
// a tone spoken into the null microphone and another played as PC sound land on their own
// channels, and a burst played into both at once lands at the same moment in both.
// Wine 8 has no loopback capture, so the PC sound is taken from the speakers' monitor, opened as
// an ordinary capture endpoint by a test provider; the production loopback path is the
// simulation's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_loop.h"
#include "capture/clock.h"
#include "capture/wasapi_devices.h"
#include "storage/recording_files.h"
#include "tests/capture/monitor_devices.h"
#include "tests/capture/render_player.h"
#include "tests/support/tones.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;

// Collects what the capture thread reports.
class EventLog {
 public:
  CaptureSink sink() {
    return [this](CaptureEvent event) {
      const std::lock_guard lock(mutex_);
      events_.push_back(event);
    };
  }
  bool received(CaptureEvent event) const {
    const std::lock_guard lock(mutex_);
    return std::find(events_.begin(), events_.end(), event) != events_.end();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<CaptureEvent> events_;
};

class WasapiCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (const Device& device : captureEndpoints()) {
      if (device.name == L"CI-Microphone") microphone = device.id;
      if (device.name == L"Monitor of CI-Speakers") monitor = device.id;
    }
    feed = testing::endpointNamed(eRender, L"CI-MicFeed");
    speakers = testing::endpointNamed(eRender, L"CI-Speakers");
    both = testing::endpointNamed(eRender, L"CI-Both");
    if (microphone.empty() && !testing::runningUnderWine())
      GTEST_SKIP() << "needs the devices of the test sound server (scripts/sound-server.sh)";
    ASSERT_FALSE(microphone.empty() || monitor.empty() || feed.empty() || speakers.empty() || both.empty())
        << "the test sound server's devices are missing: is PULSE_SERVER set?";
  }
  void TearDown() override { CoUninitialize(); }

  std::wstring microphone, monitor, feed, speakers, both;
  testing::ScratchFolder folder;
};

TEST_F(WasapiCapture, EndpointsAreListedWithTheirIdentifiers) {
  const std::vector<Device> list = captureEndpoints();
  ASSERT_GE(list.size(), 2u);
  for (const Device& device : list) {
    EXPECT_FALSE(device.id.empty());
    EXPECT_FALSE(device.name.empty());
  }
}

TEST_F(WasapiCapture, CheckOfTheSystemMicrophoneHearsIt) {
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.start();
  EventLog events;
  Capture capture;  // the production capture thread on the system's default microphone
  capture.check(microphoneIndex, events.sink());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!(capture.heard & microphoneBit) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  const float level = capture.levels[microphoneIndex];
  capture.join();
  player.stop();

  EXPECT_EQ(capture.heard, microphoneBit);
  EXPECT_EQ(capture.failed, 0u);
  EXPECT_GT(level, 0.2f);
  EXPECT_LT(level, 0.4f);
  EXPECT_TRUE(events.received(CaptureEvent::finished));
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST_F(WasapiCapture, TonesLandOnTheirOwnChannelsAndABurstInBothAtOnce) {
  // Bursts at 1.2, 1.6, 2.0 and 2.4 s of player time, 60 ms each.
  constexpr double firstBurst = 1.2, burstSpacing = 0.4;
  constexpr int burstCount = 4;
  const auto burst = [](double t) {
    const double since = t - firstBurst - burstSpacing * std::floor((t - firstBurst) / burstSpacing);
    return t >= firstBurst && t < firstBurst + burstSpacing * burstCount && since < 0.06
               ? 0.6 * std::sin(2 * std::numbers::pi * 3000 * since)
               : 0.0;
  };
  EventLog events;
  const std::wstring monitorId = monitor;
  Capture capture(
      [monitorId](Capture& engine, std::shared_ptr<Recording> recording, CaptureSink sink) {
        MonitorDevices devices(std::move(sink), monitorId);
        engine.captureLoop(recording, devices);
      },
      performanceTime);
  capture.setMic(microphone);
  const auto recording = capture.start(folder.path(), true, events.sink());
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (recording->pending && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(recording->pending) << "the recording never went live";

  testing::RenderPlayer player;
  player.add(feed,
             [&](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.add(speakers,
             [&](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1000 * t)); });
  player.add(both, [&](double t) { return static_cast<float>(burst(t)); });
  player.start();
  std::this_thread::sleep_for(3500ms);
  capture.requestStop();
  capture.join();
  player.stop();

  EXPECT_TRUE(events.received(CaptureEvent::live));
  EXPECT_TRUE(events.received(CaptureEvent::finished));
  ASSERT_TRUE(recording->saved);
  EXPECT_EQ(capture.failed, 0u);
  EXPECT_FALSE(recording->sourceLost);
  // The published file passes the recording checks of the rest of the application.
  EXPECT_TRUE(compatibleFolder(recording->finalPath));
  EXPECT_EQ(nativeWavChannels(recording->finalPath), 2);
  const std::string file = testing::readAll(recording->finalPath);
  ASSERT_GE(file.size(), 44u);
  std::uint32_t dataSize = 0;
  std::memcpy(&dataSize, file.data() + 40, 4);
  EXPECT_EQ(dataSize, file.size() - 44);
  EXPECT_EQ(dataSize, recording->framesWritten * 4);

  const auto [left, right] = testing::stereoChannels(file);
  // The player's start in the file: the first clear sound on the left.
  std::size_t start = 0;
  while (start < left.size() && std::abs(left[start]) < 0.1) ++start;
  ASSERT_LT(start + 48000, left.size());

  // The steady tone between the start and the first burst has no step larger than its own: the
  // jittering packet positions are followed smoothly instead of leaving jumps and overlaps.
  const double cleanStep = 0.3 * 2 * std::numbers::pi * 440 / 24000;
  double largest = 0;
  for (std::size_t at = start + 2400; at + 1 < start + 24000; ++at)
    largest = std::max(largest, std::abs(left[at + 1] - left[at]));
  EXPECT_LE(largest, 1.25 * cleanStep) << "a click in the recorded tone";

  // Each channel carries its own tone and not the other's; allow for the stretches Wine's
  // timestamps leave silent and for level changes.
  const auto power = testing::tonePower;
  const double full = static_cast<double>(left.size() / 480) * std::pow(0.3 * 480 / 2, 2);
  EXPECT_GT(power(left, 440), 0.2 * full);
  EXPECT_GT(power(left, 440), 20 * power(left, 1000));
  EXPECT_GT(power(right, 1000), 0.2 * full);
  EXPECT_GT(power(right, 1000), 20 * power(right, 440));

  // Wine stamps packets when it reads them from the server (−10…+7 ms), so one burst can be off
  // by a packet's error on either side; the median of four bursts shows where the channels sit.
  const auto onset = [](const std::vector<double>& channel, std::size_t from) {
    while (from < channel.size() && std::abs(channel[from]) < 0.5) ++from;
    return from;
  };
  std::vector<double> offsets;
  std::string listing;
  std::size_t from = start + 24000;  // after a second of tone, before the first burst
  for (int k = 0; k < burstCount; ++k) {
    const std::size_t leftBurst = onset(left, from), rightBurst = onset(right, from);
    ASSERT_LT(std::max(leftBurst, rightBurst), left.size()) << "burst " << k;
    offsets.push_back(static_cast<double>(leftBurst) - static_cast<double>(rightBurst));
    listing += std::to_string(static_cast<int>(offsets.back())) + " ";
    from = std::max(leftBurst, rightBurst) + 4800;  // past this burst
  }
  std::sort(offsets.begin(), offsets.end());
  const double median = (offsets[1] + offsets[2]) / 2;
  RecordProperty("burstOffsets", listing);
  EXPECT_LE(std::abs(median), 480.0) << "offsets in samples: " << listing;
}

}  // namespace
}  // namespace purrnote
