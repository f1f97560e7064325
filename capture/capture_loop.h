// The capture thread: opens the wanted sources without ever waiting for them, places their
// packets on one timeline, hands the mixed frames to the writer 250 ms behind real time and ends
// the file at the first stop request. Written over a device provider (device_provider.h).
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/device_provider.h"
#include "capture/timeline.h"

namespace purrnote {

template <class Devices>
class CaptureSession {
  static_assert(DeviceProvider<Devices>);
  using Stream = typename Devices::Stream;
  using Opening = typename Devices::Opening;

  static constexpr int packetsPerPass = 48;
  static constexpr std::int64_t retryDelay = ticksPerSecond;  // reopen and default-device recheck
  static constexpr std::int64_t sleepThreshold = 2 * ticksPerSecond;
  static constexpr std::int64_t finalDrainLimit = 2 * ticksPerSecond;
  static constexpr std::int64_t abandonDelay = ticksPerSecond / 2;  // for cancelled opens to return
  static constexpr float soundThreshold = 0.0005f;
  static constexpr float meterDecay = 0.91f;

  struct Source {
    int index = 0;
    std::uint32_t bit = 0;
    bool loopback = false;
    std::unique_ptr<Stream> stream;
    std::wstring streamId;      // device of the stream
    std::wstring streamWanted;  // the microphone choice it was opened for
    bool delivered = false;     // the stream has handed out a packet with frames
    // The microphone that was replaced, kept until the new one has delivered.
    std::unique_ptr<Stream> reserve;
    std::wstring reserveId;
    std::wstring reserveWanted;
    std::unique_ptr<Opening> opening;
    std::wstring openingId;
    std::wstring openingWanted;
    bool openingDefault = false;
    std::int64_t retryAt = 0;
    CaptureTimeline timeline;
    std::vector<float> mono;
  };

 public:
  CaptureSession(Capture& capture, std::shared_ptr<Recording> recording, Devices& devices)
      : capture_(capture), recording_(std::move(recording)), devices_(devices) {
    for (int i = 0; i < 2; ++i) {
      sources_[i].index = i;
      sources_[i].bit = 1u << i;
      sources_[i].loopback = i == pcSoundIndex;
    }
  }

  void run() {
    origin_ = devices_.now();
    passTime_ = origin_;
    interruptTime_ = devices_.interruptTime();
    bool loopFailed = false;
    try {
      while (pass()) devices_.sleep();
    } catch (const std::exception&) {
      loopFailed = true;
    }
    try {
      if (!loopFailed && writer_ && !writer_->failed() && !refused_) finalDrain();
    } catch (const std::exception&) {
      loopFailed = true;
    }
    if (loopFailed) {
      capture_.failed |= captureFailureBit;
      if (recording_) recording_->gaps |= incompleteGap;
    }
    finish();
  }

 private:
  // One pass of the loop; false when the loop ends.
  bool pass() {
    if (capture_.stopFlag || (writer_ && writer_->failed())) return false;
    const std::int64_t now = devices_.now();
    const std::int64_t interrupt = devices_.interruptTime();
    // The performance counter keeps running while the machine sleeps, the unbiased interrupt time
    // does not: the file ends at the pass before the suspend.
    if (writer_ && (now - passTime_) - (interrupt - interruptTime_) > sleepThreshold) {
      recording_->sourceLost = true;
      lossTime_ = passTime_;
      return false;
    }
    const std::int64_t previousPass = passTime_;
    passTime_ = now;
    interruptTime_ = interrupt;
    reclaimOpenings();

    const std::uint32_t wanted = wantedSources();
    const std::wstring microphone = capture_.wantedMicrophone();
    for (Source& source : sources_) update(source, (wanted & source.bit) != 0, microphone);

    // Going live before the first drain puts every packet on the final origin.
    if (recording_ && !writer_ && !capture_.stopFlag &&
        std::any_of(sources_.begin(), sources_.end(), [](const Source& s) { return s.stream != nullptr; }))
      goLive();

    for (Source& source : sources_) drain(source);
    if (recording_ && recording_->sourceLost) {
      lossTime_ = previousPass;
      return false;
    }
    if (!writer_) return true;

    const std::int64_t target = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor(timelinePosition(now, origin_))) - mixingLag);
    for (int channel = 0; channel < channelCount(); ++channel) {
      CaptureTimeline& timeline = sources_[channel].timeline;
      if (!timeline.pending.empty() && timeline.end < static_cast<double>(target))
        noteGap(sources_[channel], placePendingToEnd(timeline, mixer_));
    }
    return mixTo(target);
  }

  std::uint32_t wantedSources() const {
    if (!recording_) {
      const std::int32_t checked = capture_.checkSource.load();
      return checked == microphoneIndex || checked == pcSoundIndex ? 1u << checked : 0;
    }
    return capture_.sources.load() &
           (recording_->channels == 2 ? (microphoneBit | pcSoundBit) : microphoneBit);
  }

  int channelCount() const { return recording_ && recording_->channels == 2 ? 2 : 1; }
  bool placing() const { return writer_ != nullptr; }

  void noteGap(const Source& source, bool gap) {
    if (gap && recording_) recording_->gaps |= source.bit;
  }

  // Places what is pending (when the timeline is in use) and stops the timeline.
  void stopTimeline(Source& source) {
    if (placing()) noteGap(source, placePendingToEnd(source.timeline, mixer_));
    source.timeline.pending.clear();
    source.timeline.running = false;
  }

  void update(Source& source, bool wanted, const std::wstring& microphone) {
    if (!wanted) {
      if (source.stream || source.reserve) stopTimeline(source);
      source.stream.reset();
      source.reserve.reset();
      retire(source.opening);
      return;
    }
    const bool isMicrophone = source.index == microphoneIndex;
    if (source.opening && isMicrophone && source.openingWanted != microphone) retire(source.opening);
    if (source.opening && source.opening->finished()) collect(source);
    if (source.opening || passTime_ < source.retryAt) return;

    source.retryAt = passTime_ + retryDelay;
    const std::wstring choice = isMicrophone ? microphone : std::wstring();
    std::wstring id;
    try {
      id = choice.empty() ? devices_.defaultId(source.loopback) : choice;
    } catch (const std::exception&) {
      capture_.failed |= source.bit;
      return;
    }
    if (source.stream && source.streamId == id) return;
    source.opening = devices_.open(id, source.loopback);
    source.openingId = id;
    source.openingWanted = choice;
    source.openingDefault = choice.empty();
  }

  void collect(Source& source) {
    std::unique_ptr<Opening> opening = std::move(source.opening);
    if (capture_.stopFlag) return retire(opening);
    std::unique_ptr<Stream> stream;
    try {
      // The default moved on while this device was being opened: follow the new one instead.
      if (source.openingDefault && devices_.defaultId(source.loopback) != source.openingId) return;
      stream = opening->take();
    } catch (const std::exception&) {
      capture_.failed |= source.bit;
      if (source.index == microphoneIndex && lastWorkingMicrophone_ &&
          source.openingWanted != *lastWorkingMicrophone_)
        revert(source, source.openingWanted);
      return;
    }

    if (source.stream) {
      stopTimeline(source);
      if (source.index == microphoneIndex && !source.reserve && source.delivered) {
        source.reserve = std::move(source.stream);
        source.reserveId = source.streamId;
        source.reserveWanted = source.streamWanted;
      }
    }
    source.stream = std::move(stream);
    source.streamId = source.openingId;
    source.streamWanted = source.openingWanted;
    source.delivered = false;
    capture_.levels[source.index] = 0;
    capture_.lastSound[source.index] = 0;
    capture_.heard &= ~source.bit;
    capture_.failed &= ~source.bit;
    if (source.index == microphoneIndex) lastWorkingMicrophone_ = source.openingWanted;
  }

  // A newly chosen microphone failed: take the previous one back.
  void revert(Source& source, const std::wstring& failedChoice) {
    std::wstring previous = lastWorkingMicrophone_.value_or(std::wstring());
    if (source.reserve) {
      source.stream = std::move(source.reserve);
      source.streamId = std::move(source.reserveId);
      previous = std::move(source.reserveWanted);
      source.streamWanted = previous;
      source.delivered = true;
      lastWorkingMicrophone_ = previous;
    }
    if (!capture_.revertMicrophone(failedChoice, previous)) return;
    if (source.stream) capture_.failed &= ~source.bit;
    devices_.report(CaptureEvent::microphoneReverted);
  }

  void drain(Source& source) {
    float peak = 0;
    if (source.stream) {
      for (int count = 0; count < packetsPerPass; ++count) {
        CapturedPacket packet;
        const PacketRead read = source.stream->read(packet);
        if (read == PacketRead::none) break;
        if (read == PacketRead::broken) {
          broken(source);
          break;
        }
        if (packet.frames > 0) peak = std::max(peak, take(source, packet));
        if (!source.stream->release(packet.frames)) {
          broken(source);
          break;
        }
      }
    }
    const float level = std::max(meterDecay * capture_.levels[source.index].load(), peak);
    capture_.levels[source.index] = level;
    if (peak > soundThreshold) {
      capture_.lastSound[source.index] = devices_.ticks();
      capture_.heard |= source.bit;
    }
  }

  // Converts one packet and puts it on the timeline; returns its peak.
  float take(Source& source, const CapturedPacket& packet) {
    const SampleFormat format = source.stream->format();
    if (packet.silent)
      source.mono.assign(packet.frames, 0.0f);
    else
      convertToMono(packet.data, packet.frames, format, source.mono);
    float peak = 0;
    for (float value : source.mono) peak = std::max(peak, std::abs(value));

    if (!source.delivered) {
      source.delivered = true;
      source.reserve.reset();
    }
    if (!placing()) return peak;
    PacketTiming timing;
    timing.frames = packet.frames;
    timing.rate = format.rate;
    timing.discontinuity = packet.discontinuity;
    timing.timestampError = packet.timestampError;
    timing.start = packet.timestampError && !source.timeline.running
                       ? timelinePosition(
                             passTime_ - std::int64_t{packet.frames} * ticksPerSecond / format.rate, origin_)
                       : timelinePosition(packet.position, origin_);
    noteGap(source, addPacket(source.timeline, timing, std::move(source.mono), mixer_));
    source.mono = {};
    return peak;
  }

  void broken(Source& source) {
    stopTimeline(source);
    noteGap(source, true);
    capture_.failed |= source.bit;
    source.retryAt = passTime_ + retryDelay;
    source.stream.reset();
    if (source.index == microphoneIndex && source.reserve) return revert(source, source.streamWanted);
    if (recording_) recording_->sourceLost = true;
  }

  void goLive() {
    origin_ = devices_.now();
    writer_ = devices_.startWriter(recording_);
    recording_->startTime = std::chrono::steady_clock::now();
    recording_->pending = false;
    devices_.report(CaptureEvent::live);
  }

  // Hands everything before the target to the writer; false when it refused.
  bool mixTo(std::int64_t target) {
    std::vector<CaptureTimeline*> channels;
    for (int channel = 0; channel < channelCount(); ++channel)
      channels.push_back(&sources_[channel].timeline);
    while (mixer_ < target) {
      const std::int64_t frames = std::min(mixerChunk, target - mixer_);
      Chunk chunk = mixFrames(channels, mixer_, frames);
      mixer_ += frames;
      if (!writer_->push(std::move(chunk))) {
        recording_->gaps |= incompleteGap;
        refused_ = true;
        return false;
      }
    }
    return true;
  }

  void finalDrain() {
    const std::int64_t stop = capture_.stopTime.load();
    std::int64_t end = stop != 0 ? stop : devices_.now();
    const bool lost = recording_->sourceLost;
    if (lost && (stop == 0 || lossTime_ < stop)) end = lossTime_;
    if (!lost && devices_.now() - end < finalDrainLimit)
      for (Source& source : sources_) drain(source);
    for (Source& source : sources_) noteGap(source, placePendingToEnd(source.timeline, mixer_));
    mixTo(static_cast<std::int64_t>(std::floor(timelinePosition(end, origin_))));
  }

  void finish() {
    for (Source& source : sources_) {
      retire(source.opening);
      source.stream.reset();
      source.reserve.reset();
    }
    // The file is published before anything waits for the opens.
    if (writer_) {
      writer_->stop();
      if (writer_->failed()) capture_.failed |= captureFailureBit;
    }
    abandonOpenings();
    if (recording_) {
      // A recording that never went live left only its empty folder behind.
      if (recording_->pending) RemoveDirectoryW(recording_->finalPath.parent_path().c_str());
      recording_->stopped = true;
    }
    devices_.report(CaptureEvent::finished);
  }

  void retire(std::unique_ptr<Opening>& opening) {
    if (!opening) return;
    opening->cancel();
    retired_.push_back(std::move(opening));
  }

  // Cancelled opens that have finished can be let go of without waiting.
  void reclaimOpenings() {
    std::erase_if(retired_, [](const std::unique_ptr<Opening>& opening) { return opening->finished(); });
  }

  // Cancelled opens get a short while to return; one still inside its driver after that is let go
  // of unfinished (its thread is left behind), so that a hung driver never hangs the stop.
  void abandonOpenings() {
    const std::int64_t deadline = devices_.now() + abandonDelay;
    reclaimOpenings();
    while (!retired_.empty() && devices_.now() < deadline) {
      devices_.sleep();
      reclaimOpenings();
    }
    retired_.clear();
  }

  Capture& capture_;
  const std::shared_ptr<Recording> recording_;
  Devices& devices_;
  std::array<Source, 2> sources_;
  std::vector<std::unique_ptr<Opening>> retired_;
  std::optional<std::wstring> lastWorkingMicrophone_;
  std::unique_ptr<typename Devices::Writer> writer_;
  std::int64_t origin_ = 0;
  std::int64_t passTime_ = 0;
  std::int64_t interruptTime_ = 0;
  std::int64_t lossTime_ = 0;
  std::int64_t mixer_ = 0;
  bool refused_ = false;
};

template <class Devices>
void Capture::captureLoop(const std::shared_ptr<Recording>& recording, Devices& devices) {
  CaptureSession<Devices>(*this, recording, devices).run();
}

}  // namespace purrnote
