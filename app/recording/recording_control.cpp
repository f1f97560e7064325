// The recording's own rules: the capture events it posts to the panel, the countdown text and when
// the choice starts a recording by itself.
#include "app/recording/recording_control.h"

#include <windows.h>

#include "app/messages.h"

namespace purrnote {

CaptureSink panelCaptureSink(HWND panel, bool forRecording) {
  return [panel, forRecording](CaptureEvent event) {
    if (!panel) return;
    switch (event) {
      case CaptureEvent::live: PostMessageW(panel, recordingLiveMessage, 0, 0); break;
      case CaptureEvent::microphoneReverted: PostMessageW(panel, microphoneRevertedMessage, 0, 0); break;
      case CaptureEvent::finished:
        PostMessageW(panel, captureFinishedMessage, forRecording ? 1 : 0, 0);
        break;
    }
  };
}

void RecordingState::openChoice(std::uint64_t now) {
  choiceOpen = true;
  chosenDestination = -1;
  startDeadline = now + choiceCountdownMs;
}

bool RecordingState::pick(int index, std::uint64_t now) {
  if (!choiceOpen || chosenDestination >= 0) return false;
  chosenDestination = index;
  startDeadline = now + choiceCountdownMs;
  return true;
}

bool RecordingState::pauseCountdown() {
  if (!choiceOpen || chosenDestination < 0 || startDeadline == 0) return false;
  startDeadline = 0;
  return true;
}

void RecordingState::closeChoice() {
  choiceOpen = false;
  chosenDestination = -1;
  startDeadline = 0;
  composing = false;
}

void RecordingState::forgetMeeting() {
  currentDestination.clear();
  resumeDeadline = 0;
}

std::wstring countdownText(const RecordingState& state, const std::wstring& lastDestinationLabel,
                           std::uint64_t now) {
  if (!state.choiceOpen) return {};
  if (state.startDeadline == 0) return L"Enter — начать запись";
  const std::uint64_t left = state.startDeadline > now ? state.startDeadline - now : 0;
  const std::uint64_t seconds = (left + 999) / 1000;
  std::wstring text = L"Автостарт через " + std::to_wstring(seconds) + L" с";
  if (state.chosenDestination < 0) text += L" · " + lastDestinationLabel;
  return text;
}

bool choiceExpired(const RecordingState& state, std::uint64_t now) {
  return state.choiceOpen && state.startDeadline != 0 && now >= state.startDeadline && !state.suspended &&
         !state.composing && !state.pickingFolder;
}

}  // namespace purrnote
