/*
 * Checks the progress arithmetic and its captions on invented points in time, so no test waits for
 * a real clock. The caption tests pass ready-made values to the text functions. The others drive a
 * TranscriptionProgress through beginChannel, reportChannel and finishChannel, close a chunk with
 * recordChunk, and read the outcome from its fields or from display() at a chosen moment.
 * Positions are in seconds of audio, and rates in seconds of audio per second of real time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "transcription/progress.h"

namespace purrnote {
namespace {

using std::chrono::milliseconds;

// An hour past the clock's zero, so no test time coincides with a default time_point.
const ProgressClock::time_point start = ProgressClock::time_point{} + std::chrono::hours(1);

// Converts fractional seconds to the clock's own ticks, so that at(1.15) can be written directly.
ProgressClock::time_point at(double seconds) {
  return start + std::chrono::duration_cast<ProgressClock::duration>(std::chrono::duration<double>(seconds));
}

TEST(ProgressCaption, Table) {
  const auto progress = [](std::uint32_t phase, double expected, double finished) {
    TranscriptionProgress p;
    p.phase = phase;
    p.expectedAudio = expected;
    p.finishedAudio = finished;
    return p;
  };
  const auto display = [](double fraction, double remaining, bool hasRemaining, bool stalled) {
    return TranscriptionDisplay{fraction, remaining, hasRemaining, stalled};
  };
  // An expected length of 0 means the total is unknown, and the caption shows processed time
  // instead of a percentage. Numbers are cut, not rounded: 0.507 gives 50%, 83.9 s gives 01:23,
  // and 0.009 is left out rather than shown as 0%. A pause takes precedence over a stall.
  const struct {
    const char* what;
    TranscriptionProgress progress;
    TranscriptionDisplay display;
    bool paused;
    const wchar_t* caption;
  } rows[] = {
      {"preparing", progress(0, 0, 0), {}, false, L"Подготовка модели…"},
      {"preparing paused", progress(0, 0, 0), {}, true, L"На паузе"},
      {"switching", progress(3, 100, 10), display(0.1, 5, true, false), false, L"Переход на CPU…"},
      {"saving", progress(4, 100, 100), display(0.999, 0, false, false), false, L"Сохраняем текст…"},
      {"done", progress(5, 100, 100), display(1, 0, false, false), false, L"Текст готов"},
      {"unknown phase", progress(9, 0, 0), {}, false, L""},
      {"remaining", progress(2, 100, 50), display(0.5, 30, true, false), false, L"50% · ≈ 30 с"},
      {"remaining paused", progress(2, 100, 50), display(0.5, 30, true, false), true,
       L"Пауза · 50% · ≈ 30 с"},
      {"stalled", progress(2, 100, 50), display(0.5, 0, false, true), false, L"Обрабатываем фрагмент…"},
      {"stalled paused", progress(2, 100, 50), display(0.5, 0, false, true), true, L"На паузе · 50%"},
      {"no rate yet", progress(2, 100, 50), display(0.507, 0, false, false), false,
       L"Распознаём аудио · 50%"},
      {"under one percent", progress(2, 100, 0), display(0.009, 0, false, false), false, L"Распознаём аудио"},
      {"waiting with total", progress(1, 100, 28), display(0.28, 0, false, false), false,
       L"Ждём аудио · 28%"},
      {"live, nothing yet", progress(1, 0, 0), {}, false, L"Ждём аудио"},
      {"live", progress(2, 0, 83.9), {}, false, L"Обработано 01:23"},
      {"live paused", progress(1, 0, 3725), {}, true, L"На паузе · 01:02:05"},
      {"live stalled", progress(2, 0, 56), display(0, 0, false, true), false, L"Обрабатываем фрагмент…"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(progressCaption(row.progress, row.display, row.paused), row.caption);
  }
}

TEST(ProgressCaption, RemainingAndElapsedTexts) {
  // The unit changes after rounding, so 59.2 s is already a minute. Hours go to the nearest: 5399
  // s is just under 1.5 h and gives 1, 5400 s gives 2. Negative values and NaN end at the lower
  // limit of 1 s, huge ones at 168 h.
  const struct {
    double seconds;
    const wchar_t* text;
  } remaining[] = {{0.2, L"1 с"},  {-3, L"1 с"},     {59, L"59 с"},     {59.2, L"1 мин"},
                   {60, L"1 мин"}, {179, L"3 мин"},  {3599, L"60 мин"}, {5400, L"2 ч"},
                   {5399, L"1 ч"}, {1e12, L"168 ч"}, {NAN, L"1 с"}};
  for (const auto& row : remaining) {
    SCOPED_TRACE(row.seconds);
    EXPECT_EQ(remainingText(row.seconds), row.text);
  }
  EXPECT_EQ(elapsedText(0), L"00:00");
  EXPECT_EQ(elapsedText(83), L"01:23");
  EXPECT_EQ(elapsedText(3599), L"59:59");
  // 3725 = 3600 + 2 × 60 + 5. Hours appear once there is a full one and do not wrap at a day, as
  // the 100 h below show.
  EXPECT_EQ(elapsedText(3725), L"01:02:05");
  EXPECT_EQ(elapsedText(360000), L"100:00:00");
}

TEST(TranscriptionProgress, ReportsMoveForwardOnlyAndFullChannelsNeedFinish) {
  TranscriptionProgress p;
  // A 28 s chunk shared by two channels gives each a span of 14 s. A report of 50 percent thus
  // puts the position at 7 s, and reaching it in one second makes the rate 7.
  p.beginChannel(28, 0, 2, at(0));
  EXPECT_EQ(p.phase, recognisingPhase);
  EXPECT_DOUBLE_EQ(p.channelSpan, 14);
  EXPECT_TRUE(p.reportChannel(50, at(1)));
  EXPECT_DOUBLE_EQ(p.position, 7);
  EXPECT_DOUBLE_EQ(p.rate, 7);
  EXPECT_FALSE(p.reportChannel(40, at(2))) << "a lower report changes nothing";
  EXPECT_DOUBLE_EQ(p.position, 7);

  EXPECT_TRUE(p.reportChannel(100, at(3)));
  EXPECT_DOUBLE_EQ(p.position, 14 * 0.99) << "100 % counts as 99 % until the channel finishes";
  p.finishChannel(at(3.5));
  EXPECT_DOUBLE_EQ(p.position, 14);
  EXPECT_DOUBLE_EQ(p.channelSpan, 0);

  // The second channel starts where the first one ended, 14 s into the chunk.
  p.beginChannel(28, 1, 2, at(4));
  EXPECT_DOUBLE_EQ(p.channelBase, 14);
  EXPECT_DOUBLE_EQ(p.position, 14);
  p.finishChannel(at(5));
  // Moves the chunk's 28 s into finishedAudio and resets the position, so the audio is not counted
  // twice.
  p.recordChunk(28);
  EXPECT_DOUBLE_EQ(p.finishedAudio, 28);
  EXPECT_DOUBLE_EQ(p.position, 0);
}

TEST(TranscriptionProgress, ReportsInABurstKeepTheRate) {
  TranscriptionProgress p;
  p.beginChannel(20, 0, 1, at(0));
  ASSERT_TRUE(p.reportChannel(10, at(1)));
  const double rate = p.rate;
  EXPECT_DOUBLE_EQ(rate, 2);
  // 2 s of audio in 0.03 s would look like a rate of about 67. The position follows the report,
  // but the rate is left alone.
  ASSERT_TRUE(p.reportChannel(20, at(1.03)));
  EXPECT_DOUBLE_EQ(p.position, 4);
  EXPECT_DOUBLE_EQ(p.rate, rate);
  // From the mark at 1 s, position 2, to position 6 one second later is a rate of 4. Blended with
  // the old rate this gives 0.65 × 2 + 0.35 × 4 = 2.7.
  ASSERT_TRUE(p.reportChannel(30, at(2)));
  EXPECT_DOUBLE_EQ(p.rate, 0.65 * 2 + 0.35 * (6 - 2) / 1.0) << "measured from the last rate mark";
}

TEST(TranscriptionProgress, DisplayedAudioGlidesThenExtrapolatesWithinTheChannel) {
  TranscriptionProgress p;
  p.expectedAudio = 100;
  p.beginChannel(20, 0, 1, at(0));
  p.reportChannel(10, at(1));  // position 2, rate 2
  // The shown value starts from its old place and takes 0.3 s to reach the reported one, so the
  // bar does not jump.
  EXPECT_DOUBLE_EQ(p.displayedAudio(at(1)), 0);
  EXPECT_NEAR(p.displayedAudio(at(1.15)), 1, 1e-9) << "half way through the glide";
  EXPECT_NEAR(p.displayedAudio(at(1.3)), 2, 1e-9);
  EXPECT_NEAR(p.displayedAudio(at(2.3)), 4, 1e-9) << "rising at the measured rate";
  // Extrapolation alone would give 2 + 2 × 18.7 = 39.4 s; the limit keeps it inside the 20 s
  // channel until a report confirms more.
  EXPECT_NEAR(p.displayedAudio(at(20)), 19, 1e-9) << "held at 95 % of the channel";

  const TranscriptionDisplay shown = p.display(at(2.3));
  EXPECT_NEAR(shown.fraction, 0.04, 1e-9);
  ASSERT_TRUE(shown.hasRemaining);
  // 96 s of audio are left after the 4 s shown, at a rate of 2.
  EXPECT_NEAR(shown.remaining, 48, 1e-9);
}

TEST(TranscriptionProgress, FractionReachesOneOnlyWhenDone) {
  TranscriptionProgress p;
  p.expectedAudio = 28;
  p.beginChannel(28, 0, 1, at(0));
  p.finishChannel(at(1));
  p.recordChunk(28);
  // All 28 of 28 s are finished, yet the fraction is held below one until the done phase, so the
  // caption cannot show 100% while text is still being saved.
  EXPECT_DOUBLE_EQ(p.display(at(5)).fraction, 0.999);
  p.phase = savingPhase;
  EXPECT_DOUBLE_EQ(p.display(at(5)).fraction, 0.999);
  p.phase = donePhase;
  EXPECT_DOUBLE_EQ(p.display(at(5)).fraction, 1.0);
}

TEST(TranscriptionProgress, NoEstimateAfterSwitchingToTheCpuUntilARateIsMeasuredAgain) {
  TranscriptionProgress p;
  p.expectedAudio = 100;
  p.beginChannel(28, 0, 1, at(0));
  p.reportChannel(20, at(1));
  ASSERT_TRUE(p.display(at(1)).hasRemaining);
  // The GPU's rate says nothing about the CPU, so it is dropped and the estimate disappears with
  // it.
  p.switchToCPU();
  EXPECT_EQ(p.phase, switchingPhase);
  EXPECT_FALSE(p.display(at(2)).hasRemaining);
  p.beginChannel(28, 0, 1, at(3));
  EXPECT_FALSE(p.display(at(3)).hasRemaining);
  p.reportChannel(5, at(3.02));
  EXPECT_FALSE(p.display(at(3.02)).hasRemaining) << "too close to the start for a rate";
  // Half a second after the channel began is long enough to measure a new rate.
  p.reportChannel(10, at(3.5));
  EXPECT_TRUE(p.display(at(3.5)).hasRemaining);
}

TEST(TranscriptionProgress, StallsAfterSilenceOrWhenOverdue) {
  TranscriptionProgress p;
  p.expectedAudio = 100;
  EXPECT_FALSE(p.display(at(100)).stalled) << "never glided";
  // Beginning a channel starts the silence count, even without a report.
  p.beginChannel(10, 0, 1, at(0));
  EXPECT_FALSE(p.display(at(24.9)).stalled);
  EXPECT_TRUE(p.display(at(25)).stalled) << "no report for 25 s";

  p.reportChannel(50, at(26));  // rate 5/26 at first measurement
  // The rate becomes 0.65 × 5/26 + 0.35 × 1 = 0.475. The remaining 4 s then take about 8.4 s, so
  // the stall is due some 10.7 s after this report, well before 25 s of silence would cause it.
  p.reportChannel(60, at(27));
  // Glide target 6, channel end 10, rate r: overdue from 4 / r + 2.3 s after the last report.
  const double overdue = 4 / p.rate + 2.3;
  // Checked 0.01 s on either side of the limit, to pin down the moment and not just the fact of
  // stalling.
  EXPECT_FALSE(p.display(at(27 + overdue - 0.01)).stalled);
  EXPECT_TRUE(p.display(at(27 + overdue + 0.01)).stalled);
  // Once the rate has proved too optimistic, a remaining time based on it is no longer shown.
  EXPECT_FALSE(p.display(at(27 + overdue + 0.01)).hasRemaining);
}

}  // namespace
}  // namespace purrnote
