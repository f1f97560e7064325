// Progress of one transcription in audio seconds, its smoothed display and the work row's caption.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace purrnote {

using ProgressClock = std::chrono::steady_clock;

// What a reader shows at a given moment.
struct TranscriptionDisplay {
  double fraction = 0;  // 0 … 0.999, 1.0 only when done
  double remaining = 0;
  bool hasRemaining = false;
  bool stalled = false;
};

// Phases of a run.
inline constexpr std::uint32_t preparingPhase = 0;
inline constexpr std::uint32_t waitingPhase = 1;
inline constexpr std::uint32_t recognisingPhase = 2;
inline constexpr std::uint32_t switchingPhase = 3;
inline constexpr std::uint32_t savingPhase = 4;
inline constexpr std::uint32_t donePhase = 5;

// Written by the transcription worker only and copied whole to readers. Work is counted in
// audio seconds: each channel of a stereo chunk counts for half of the chunk.
struct TranscriptionProgress {
  std::uint32_t phase = preparingPhase;
  double finishedAudio = 0;  // audio seconds of all completed chunks
  double expectedAudio = 0;  // ≤ 0: no total known yet
  double position = 0;       // work done inside the current chunk
  double channelBase = 0;    // where the current channel starts inside the chunk
  double channelSpan = 0;    // the current channel's share of the chunk; 0 when none runs
  double rateMark = 0;       // position at the last rate measurement
  double rate = 0;           // audio seconds per second; ≤ 0: not measured yet
  double glideFrom = 0;
  double glideTo = 0;
  ProgressClock::time_point rateTime{};
  ProgressClock::time_point glideTime{};  // the epoch means never

  double displayedAudio(ProgressClock::time_point now) const;
  void beginChannel(double chunkSeconds, std::uint32_t index, std::uint32_t channels,
                    ProgressClock::time_point now);
  // The engine's percentage of the channel, held below 100 until the channel finishes.
  bool reportChannel(int percent, ProgressClock::time_point now);
  bool advanceChannel(int percent, ProgressClock::time_point now);
  void finishChannel(ProgressClock::time_point now);
  void switchToCPU();
  void recordChunk(double chunkSeconds);
  TranscriptionDisplay display(ProgressClock::time_point now) const;

 private:
  bool moveTo(double percent, ProgressClock::time_point now);
};

std::wstring progressCaption(const TranscriptionProgress& progress, const TranscriptionDisplay& display,
                             bool paused);

// "12 с", "3 мин", "2 ч".
std::wstring remainingText(double seconds);

// "MM:SS", or "HH:MM:SS" from one hour on.
std::wstring elapsedText(unsigned seconds);

}  // namespace purrnote
