// Speech of one channel collected across chunks into full recognition windows, and the way
// back from a window's time to the recording's own timeline.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "storage/transcript.h"

namespace purrnote {

// Speech found by the voice detector in a stretch of 16 kHz samples: [start, end), padding included.
struct SpeechRegion {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A run of samples of the window that lie back to back in the source.
struct PackPiece {
  std::size_t packStart = 0;  // 16 kHz sample index within the window
  std::size_t length = 0;
  double sourceStart = 0;  // seconds within the source
};

// One window for the speech engine: speech from anywhere in the channel, pieces apart in the
// source separated by a short silence.
struct SpeechPack {
  std::vector<float> samples;
  std::vector<PackPiece> pieces;
};

// Seconds of silence between pieces that do not follow each other in the source, so that the
// engine hears where one stretch of speech ends and the next begins.
inline constexpr std::size_t packGapSamples = 1600;
// The engine's window is 30 s; a little room is left for its own edges.
inline constexpr std::size_t packWindowSamples = 28 * 16000;

class SpeechPacker {
 public:
  explicit SpeechPacker(std::size_t windowSamples = packWindowSamples) : window_(windowSamples) {}

  // Adds the speech of the next stretch of the channel, whose first sample lies offset seconds
  // into the source; regions outside the stretch are clipped. Returns the windows that filled
  // up, oldest first.
  std::vector<SpeechPack> add(std::span<const float> samples, double offset,
                              const std::vector<SpeechRegion>& regions);
  // The window being collected, if it holds any speech; the packer is empty afterwards.
  std::vector<SpeechPack> flush();

  bool pending() const { return !current_.pieces.empty(); }
  // The source time of the oldest speech not yet handed out; only while pending.
  double oldestPending() const { return current_.pieces.front().sourceStart; }
  // All speech before this source time has been handed out in windows.
  double settled() const { return pending() ? oldestPending() : heardUntil_; }
  // Seconds of speech added so far.
  double speechSeconds() const { return static_cast<double>(speechSamples_) / 16000; }

 private:
  void append(std::span<const float> speech, double sourceStart, std::vector<SpeechPack>& full);

  std::size_t window_;
  SpeechPack current_;
  double heardUntil_ = 0;
  std::size_t speechSamples_ = 0;
};

// A time within a window, in seconds, as a time of the source. A start lying in a gap
// between pieces moves to the next piece; an end, to the end of the previous one.
double sourceTime(const std::vector<PackPiece>& pieces, double packSeconds, bool isEnd);

// The engine's segments of a window, found at window times, moved to the source's timeline.
void mapToSource(const std::vector<PackPiece>& pieces, std::vector<Segment>& segments);

}  // namespace purrnote
