// The cat's frame choice.
#include "app/look/cat.h"

#include "capture/capture.h"

namespace purrnote {

namespace {

constexpr std::uint64_t signalLifetime = 250;
constexpr std::uint64_t mouthStep = 150;
constexpr int mouthCycle[8] = {0, 1, 2, 4, 2, 1, 3, 2};
constexpr int stillOpenMouth = 4;
constexpr int eyesOpen = 4;

bool fresh(std::uint64_t signal, std::uint64_t now) {
  return signal != 0 && (signal >= now || now - signal < signalLifetime);
}

}  // namespace

bool channelDecoding(bool jobActive, bool paused, bool cancelling, const TranscriptionProgress& progress) {
  return jobActive && !paused && !cancelling && progress.phase == recognisingPhase &&
         progress.channelSpan > 0;
}

CatFrame catFrameAt(const CatSignals& signals, std::uint64_t now, bool animate) {
  std::uint32_t eligible = 0;
  if (!(signals.unavailable & captureFailureBit)) {
    eligible = signals.sources & ~signals.unavailable;
    if (!signals.online) eligible &= ~pcSoundBit;
  }
  std::uint32_t listening = 0;
  if (signals.recording)
    listening = microphoneBit | pcSoundBit;
  else if (signals.probing == microphoneIndex || signals.probing == pcSoundIndex)
    listening = 1u << signals.probing;
  listening &= eligible;

  CatFrame frame;
  for (const int source : {microphoneIndex, pcSoundIndex})
    if ((listening & (1u << source)) && fresh(signals.lastSound[source], now)) frame.row |= 1 << source;
  if (signals.recording) frame.row |= eyesOpen;
  if (signals.decoding) frame.column = animate ? mouthCycle[(now / mouthStep) % 8] : stillOpenMouth;
  return frame;
}

}  // namespace purrnote
