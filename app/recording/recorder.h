// The recorder's own state: the capture engine (its sources, levels, microphone and source checks)
// and the recording in progress with its choice of destination and title.
#pragma once

#include <cstdint>
#include <utility>

#include "app/recording/recording_control.h"
#include "capture/capture.h"
#include "capture/clock.h"

namespace purrnote {

class Recorder {
 public:
  explicit Recorder(Capture::Runner runner) : capture_(std::move(runner), performanceTime) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  Capture& capture() { return capture_; }
  const Capture& capture() const { return capture_; }
  RecordingState& state() { return state_; }
  const RecordingState& state() const { return state_; }

  // An enabled source can record in the current mode (PC sound only when it is on).
  bool anySourceEnabled(bool pcSound) const {
    const std::uint32_t usable = pcSound ? microphoneBit | pcSoundBit : microphoneBit;
    return (capture_.sources.load() & usable) != 0;
  }
  // The source being checked; -1 while none is or a recording captures.
  int checkedSource() const { return state_.capturing ? -1 : capture_.checkSource.load(); }

 private:
  Capture capture_;
  RecordingState state_;
};

}  // namespace purrnote
