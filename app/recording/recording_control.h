// The panel's side of a recording: the destination-and-title choice with its countdown, the
// running segment, and resumption after a loss or a sleep.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/capture.h"
#include "capture/recording.h"

namespace purrnote {

inline constexpr std::uint64_t choiceCountdownMs = 5000;  // automatic start, before and after a pick
inline constexpr std::uint64_t resumeDelayMs = 1000;      // resumption delay and retry interval

// GUI thread only.
struct RecordingState {
  std::shared_ptr<Recording> recording;      // from start until its capture-finished message
  bool capturing = false;                    // a capture thread for a recording runs
  std::filesystem::path currentDestination;  // of the recording in progress or to be resumed
  std::wstring pendingTitle;                 // saved with the finished recording
  std::uint64_t resumeDeadline = 0;          // GetTickCount64; 0 = no resumption wanted
  bool suspended = false;                    // between suspend and resume notifications
  bool quitting = false;                     // blocks new recordings
  bool choiceOpen = false;
  int chosenDestination = -1;       // -1 while none is picked
  std::uint64_t startDeadline = 0;  // automatic start of the choice; 0 = paused
  bool composing = false;           // an input-method composition runs in the name box
  bool pickingFolder = false;       // the choice's folder picker is open
  // A title that could not be saved: said again when the recording's text is ready, whose status
  // replaces the one that said it first. The recording's job path and the reason.
  std::wstring untitledJob;
  std::wstring titleRefusal;

  bool resuming() const { return !currentDestination.empty() && resumeDeadline != 0 && !recording; }
  bool recordingOrResuming() const { return capturing || resumeDeadline != 0; }

  // The destination-and-title choice: opened with its countdown, a destination picked (false
  // when none can be picked now), the countdown paused by typing (false when it was not
  // running), closed.
  void openChoice(std::uint64_t now);
  bool pick(int index, std::uint64_t now);
  bool pauseCountdown();
  void closeChoice();
  // The meeting ends: no segment follows the current one.
  void forgetMeeting();
};

// The capture thread's events as the panel's messages: captureFinishedMessage carries 1 for a
// recording and 0 for a source check.
CaptureSink panelCaptureSink(HWND panel, bool forRecording);

// The choice's countdown line: "Автостарт через N с · <label>" before the deadline, or
// "Enter — начать запись" while typing paused it. Empty when no choice is open.
std::wstring countdownText(const RecordingState& state, const std::wstring& lastDestinationLabel,
                           std::uint64_t now);

// The choice's deadline has passed and the recording should start by itself.
bool choiceExpired(const RecordingState& state, std::uint64_t now);

}  // namespace purrnote
