// Which cat frame the panel shows: ears for the sources heard, eyes for recording, mouth for
// a channel being recognised.
#pragma once

#include <array>
#include <cstdint>

#include "transcription/progress.h"

namespace purrnote {

// A cell of the cat atlases: the mouth column 0–4 (0 closed) and the state row 0–7, whose bit 0
// is the left ear up (microphone heard), bit 1 the right ear up (PC sound heard) and bit 2 the
// eyes open (recording).
struct CatFrame {
  int column = 0;
  int row = 0;
  bool operator==(const CatFrame&) const = default;
};

// What the cat reacts to, read from the capture engine and the panel.
struct CatSignals {
  std::uint32_t sources = 0;                 // switched on: bit 0 microphone, bit 1 PC sound
  std::uint32_t unavailable = 0;             // bit 2: every source is unavailable
  int probing = -1;                          // the source being checked, −1 none
  std::array<std::uint64_t, 2> lastSound{};  // GetTickCount64 of each source's last signal, 0 never
  bool online = true;
  bool recording = false;  // recording or restoring a recording after a device loss
  bool decoding = false;   // see channelDecoding
};

// A channel is being recognised right now: the job runs (not paused, not being cancelled) and
// its progress is inside a channel of the recognition phase.
bool channelDecoding(bool jobActive, bool paused, bool cancelling, const TranscriptionProgress& progress);

// The frame at `now` (milliseconds since boot). A signal counts for 250 ms; a signal stamped
// after `now` (a packet newer than the caller's clock) counts too. With animation the mouth
// cycles every 150 ms; without it an open mouth stays in column 4.
CatFrame catFrameAt(const CatSignals& signals, std::uint64_t now, bool animate);

}  // namespace purrnote
