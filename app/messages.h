// Every message number workers post to the panel and every timer id of the windows, in one place.
#pragma once

#include <windows.h>

namespace purrnote {

inline constexpr UINT captureFinishedMessage = WM_APP + 11;  // wParam 1 for a recording, 0 for a check
inline constexpr UINT transcriptionFinishedMessage =
    WM_APP + 12;                                  // wParam 1 published; lParam 1 GPU, 2 GPU asked, CPU used
inline constexpr UINT trayMessage = WM_APP + 13;  // the tray icon's callback
inline constexpr UINT liveTextMessage = WM_APP + 14;        // new recognised text for the transcript window
inline constexpr UINT modelInstalledMessage = WM_APP + 15;  // wParam 1 on success
inline constexpr UINT updateFeedMessage = WM_APP + 16;      // wParam 1 after a download, 0 after a check
inline constexpr UINT moveFinishedMessage = WM_APP + 17;    // moving a recording finished
inline constexpr UINT microphoneRevertedMessage = WM_APP + 18;  // a newly chosen microphone failed
inline constexpr UINT recordingLiveMessage = WM_APP + 19;       // the first source runs, the writer started
inline constexpr UINT historyScannedMessage = WM_APP + 20;      // the recent list's scan finished
inline constexpr UINT transcriptFillMessage = WM_APP + 21;      // the transcript window's next piece of text
inline constexpr UINT searchAnsweredMessage = WM_APP + 22;      // the search has a new answer or progress

inline constexpr UINT_PTR panelTimer = 1;  // every 150 ms: countdowns, resumption, the cat, polling
inline constexpr UINT panelTimerPeriod = 150;
inline constexpr UINT_PTR playbackTimer = 2;  // the transcript window's playback, every 500 ms
inline constexpr UINT playbackTimerPeriod = 500;

}  // namespace purrnote
