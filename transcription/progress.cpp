#include "transcription/progress.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace purrnote {

namespace {

constexpr double glideSeconds = 0.3;
constexpr double extrapolationSeconds = 25;
constexpr double stallSeconds = 25;
constexpr double overdueGrace = 2;
constexpr double rateInterval = 0.05;

double secondsBetween(ProgressClock::time_point from, ProgressClock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

double TranscriptionProgress::displayedAudio(ProgressClock::time_point now) const {
  if (phase != recognisingPhase) return finishedAudio + position;
  const double t = std::max(0.0, secondsBetween(glideTime, now));
  const double shown = std::lerp(glideFrom, glideTo, std::min(t / glideSeconds, 1.0));
  if (channelSpan <= 0) return shown;
  // Between reports the figure keeps rising at the measured speed, but never past 95 % of the
  // channel in progress, so that a slow report cannot make it jump back.
  const double limit = std::max(0.0, 0.95 * channelSpan + finishedAudio + channelBase - shown);
  const double extra = std::max(0.0, std::min(t, extrapolationSeconds) - glideSeconds) * std::max(0.0, rate);
  return shown + std::min(limit, extra);
}

void TranscriptionProgress::beginChannel(double chunkSeconds, std::uint32_t index, std::uint32_t channels,
                                         ProgressClock::time_point now) {
  const double shown = displayedAudio(now);
  phase = recognisingPhase;
  channelSpan = chunkSeconds / channels;
  channelBase = channelSpan * index;
  position = rateMark = channelBase;
  rateTime = now;
  glideFrom = shown;
  glideTo = std::max(channelBase + finishedAudio, shown);
  glideTime = now;
}

bool TranscriptionProgress::reportChannel(int percent, ProgressClock::time_point now) {
  return moveTo(std::clamp(percent, 0, 99), now);
}

bool TranscriptionProgress::advanceChannel(int percent, ProgressClock::time_point now) {
  return moveTo(percent, now);
}

bool TranscriptionProgress::moveTo(double percent, ProgressClock::time_point now) {
  if (channelSpan <= 0) return false;
  const double target = channelBase + channelSpan * percent / 100;
  if (position >= target) return false;
  const double shown = displayedAudio(now);
  const double elapsed = secondsBetween(rateTime, now);
  // Reports that come in bursts would make wild rates; they move the position only.
  if (elapsed >= rateInterval) {
    const double measured = (target - rateMark) / elapsed;
    rate = rate <= 0 ? measured : 0.65 * rate + 0.35 * measured;
    rateTime = now;
    rateMark = target;
  }
  position = target;
  glideFrom = shown;
  glideTo = std::max(target + finishedAudio, shown);
  glideTime = now;
  return true;
}

void TranscriptionProgress::finishChannel(ProgressClock::time_point now) {
  advanceChannel(100, now);
  channelSpan = 0;
}

void TranscriptionProgress::switchToCPU() {
  phase = switchingPhase;
  position = channelBase;
  rate = 0;
  channelSpan = 0;
}

void TranscriptionProgress::recordChunk(double chunkSeconds) {
  finishedAudio += chunkSeconds;
  position = 0;
}

TranscriptionDisplay TranscriptionProgress::display(ProgressClock::time_point now) const {
  TranscriptionDisplay result;
  const double t = secondsBetween(glideTime, now);
  const bool overdue = channelSpan > 0 && rate > 0 &&
                       t >= std::max(0.0, finishedAudio + channelBase + channelSpan - glideTo) / rate +
                                glideSeconds + overdueGrace;
  result.stalled =
      (t >= stallSeconds || overdue) && glideTime != ProgressClock::time_point{} && phase == recognisingPhase;
  if (expectedAudio <= 0) return result;
  const double shown = displayedAudio(now);
  result.fraction = std::clamp(shown / expectedAudio, 0.0, phase == donePhase ? 1.0 : 0.999);
  const double left = expectedAudio - shown;
  if (phase == recognisingPhase && !result.stalled && left > 0 && rate > 0) {
    result.remaining = left / rate;
    result.hasRemaining = true;
  }
  return result;
}

std::wstring progressCaption(const TranscriptionProgress& progress, const TranscriptionDisplay& display,
                             bool paused) {
  static const wchar_t* const captions[] = {L"Подготовка модели…", L"Ждём аудио",       L"Распознаём аудио",
                                            L"Переход на CPU…",    L"Сохраняем текст…", L"Текст готов"};
  std::wstring caption = progress.phase <= donePhase ? captions[progress.phase] : L"";
  if (display.stalled) caption = L"Обрабатываем фрагмент…";
  if (paused) caption = L"На паузе";
  if (progress.phase != waitingPhase && progress.phase != recognisingPhase) return caption;

  if (progress.expectedAudio > 0) {
    const int percent = static_cast<int>(display.fraction * 100);
    const std::wstring percentText = std::to_wstring(percent) + L"%";
    if (display.hasRemaining)
      return (paused ? L"Пауза · " : L"") + percentText + L" · ≈ " + remainingText(display.remaining);
    if ((!paused && display.stalled) || percent < 1) return caption;
    return caption + L" · " + percentText;
  }
  if (progress.finishedAudio <= 0 || (!paused && display.stalled)) return caption;
  const std::wstring elapsed = elapsedText(static_cast<unsigned>(progress.finishedAudio));
  return paused ? caption + L" · " + elapsed : L"Обработано " + elapsed;
}

std::wstring remainingText(double seconds) {
  // Also catches NaN, which would otherwise reach the integer conversion.
  const long long s = seconds >= 1 ? static_cast<long long>(std::ceil(std::min(seconds, 604800.0))) : 1;
  if (s <= 59) return std::to_wstring(s) + L" с";
  if (s >= 3600) return std::to_wstring((s + 1800) / 3600) + L" ч";
  return std::to_wstring((s + 30) / 60) + L" мин";
}

std::wstring elapsedText(unsigned seconds) {
  wchar_t text[32];
  if (seconds < 3600)
    std::swprintf(text, 32, L"%02u:%02u", seconds / 60, seconds % 60);
  else
    std::swprintf(text, 32, L"%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace purrnote
