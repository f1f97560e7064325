#include <gtest/gtest.h>

#include "app/look/cat.h"
#include "capture/capture.h"

namespace purrnote {
namespace {

CatSignals recordingBoth() {
  CatSignals signals;
  signals.sources = microphoneBit | pcSoundBit;
  signals.recording = true;
  return signals;
}

TranscriptionProgress inChannel() {
  TranscriptionProgress progress;
  progress.phase = recognisingPhase;
  progress.channelSpan = 14;
  return progress;
}

TEST(CatFrame, EarsEyesAndMouthFollowTheSignals) {
  const auto with = [](CatSignals signals, auto change) {
    change(signals);
    return signals;
  };
  const CatSignals micAt1200 = with(recordingBoth(), [](CatSignals& s) { s.lastSound = {1200, 0}; });
  const CatSignals pcAt1200 = with(recordingBoth(), [](CatSignals& s) { s.lastSound = {0, 1200}; });
  const CatSignals bothAt1200 = with(recordingBoth(), [](CatSignals& s) { s.lastSound = {1200, 1200}; });
  const struct {
    const char* name;
    CatSignals signals;
    std::uint64_t now;
    bool animate;
    CatFrame frame;
  } cases[] = {
      {"microphone heard now", micAt1200, 1200, true, {0, 5}},
      {"a packet newer than the clock", micAt1200, 1199, true, {0, 5}},
      {"microphone 249 ms ago", micAt1200, 1449, true, {0, 5}},
      {"a signal 250 ms old has expired", micAt1200, 1450, true, {0, 4}},
      {"PC sound only", pcAt1200, 1300, true, {0, 6}},
      {"both sources", bothAt1200, 1300, true, {0, 7}},
      {"never heard", recordingBoth(), 1300, true, {0, 4}},
      {"only the PC sound switched on: the microphone is not listened to",
       with(bothAt1200, [](CatSignals& s) { s.sources = pcSoundBit; }),
       1300,
       true,
       {0, 6}},
      {"offline: the PC sound is not listened to",
       with(bothAt1200, [](CatSignals& s) { s.online = false; }),
       1300,
       true,
       {0, 5}},
      {"offline with a PC signal only",
       with(pcAt1200, [](CatSignals& s) { s.online = false; }),
       1300,
       true,
       {0, 4}},
      {"PC sound unavailable",
       with(bothAt1200, [](CatSignals& s) { s.unavailable = pcSoundBit; }),
       1300,
       true,
       {0, 5}},
      {"every source unavailable",
       with(bothAt1200,
            [](CatSignals& s) { s.unavailable = microphoneBit | pcSoundBit | captureFailureBit; }),
       1300,
       true,
       {0, 4}},
      {"probing the PC sound with a fresh signal",
       with(bothAt1200,
            [](CatSignals& s) {
              s.recording = false;
              s.probing = pcSoundIndex;
            }),
       1300,
       true,
       {0, 2}},
      {"probing the microphone",
       with(bothAt1200,
            [](CatSignals& s) {
              s.recording = false;
              s.probing = microphoneIndex;
            }),
       1300,
       true,
       {0, 1}},
      {"not probing: old levels do not count",
       with(bothAt1200, [](CatSignals& s) { s.recording = false; }),
       1300,
       true,
       {0, 0}},
      {"decoding without animation: column 4 at any time",
       with(bothAt1200, [](CatSignals& s) { s.decoding = true; }),
       1300,
       false,
       {4, 7}},
      {"decoding without animation, later",
       with(bothAt1200, [](CatSignals& s) { s.decoding = true; }),
       987654,
       false,
       {4, 4}},
      {"decoding, animated, first step",
       with(bothAt1200, [](CatSignals& s) { s.decoding = true; }),
       1200 - 1200 % 150,
       true,
       {0, 7}},
      {"decoding while idle: mouth without eyes",
       with(CatSignals{}, [](CatSignals& s) { s.decoding = true; }),
       150 * 3,
       true,
       {4, 0}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(catFrameAt(row.signals, row.now, row.animate), row.frame);
  }
}

TEST(CatFrame, AnimatedMouthUsesEveryColumnAndKeepsTheRow) {
  CatSignals signals = recordingBoth();
  signals.decoding = true;
  const std::uint64_t start = 900000;
  bool used[5] = {};
  for (int step = 0; step < 8; ++step) {
    const std::uint64_t now = start + step * 150;
    signals.lastSound = {now, now};
    const CatFrame frame = catFrameAt(signals, now, true);
    EXPECT_EQ(frame.row, 7);
    used[frame.column] = true;
  }
  for (int column = 0; column < 5; ++column) EXPECT_TRUE(used[column]) << "column " << column;
}

TEST(CatFrame, OnlyARunningChannelOpensTheMouth) {
  const auto phase = [](std::uint32_t value) {
    TranscriptionProgress progress = inChannel();
    progress.phase = value;
    return progress;
  };
  TranscriptionProgress between = inChannel();
  between.channelSpan = 0;
  const struct {
    const char* name;
    bool active, paused, cancelling;
    TranscriptionProgress progress;
    bool decoding;
  } cases[] = {
      {"a channel is recognised", true, false, false, inChannel(), true},
      {"no job", false, false, false, inChannel(), false},
      {"paused", true, true, false, inChannel(), false},
      {"being cancelled", true, false, true, inChannel(), false},
      {"between two channels", true, false, false, between, false},
      {"preparing", true, false, false, phase(preparingPhase), false},
      {"waiting for audio", true, false, false, phase(waitingPhase), false},
      {"switching to the CPU", true, false, false, phase(switchingPhase), false},
      {"saving", true, false, false, phase(savingPhase), false},
      {"done", true, false, false, phase(donePhase), false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(channelDecoding(row.active, row.paused, row.cancelling, row.progress), row.decoding);
  }
}

}  // namespace
}  // namespace purrnote
