// The desktop application object: owns the panel window and everything it shows.
#pragma once

#include <windows.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/history_list.h"
#include "app/history_scanner.h"
#include "app/transcript_window.h"
#include "capture/capture.h"
#include "storage/settings.h"

namespace purrnote {

inline constexpr wchar_t panelClass[] = L"PurrnotePanel";
inline constexpr wchar_t transcriptClass[] = L"PurrnoteTranscript";

class App {
 public:
  // Cleared for runs that must not read the user's own data (glossary, settings).
  bool userData = true;
  Settings settings;
  Capture capture;
  std::wstring microphoneLabel = L"Системный микрофон";
  HWND panel = nullptr;

  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Registers "PurrnotePanel" and "PurrnoteTranscript"; false when either fails.
  static bool registerWindowClasses(HINSTANCE instance);
  // Creates the (hidden) panel; false on failure.
  bool createPanel(HINSTANCE instance);
  void resize();
  // Hands the configured microphone to the capture engine and names it for the panel.
  void useConfiguredMicrophone();
  // Stops capture, recognition and every worker so that the panel can be destroyed.
  void stopEverything();

  // The recent list (history.cpp).
  std::vector<Row> rows;
  std::array<std::wstring, 2> latestRecording;
  std::array<bool, 2> unavailableFolders{};
  HistorySort historySort = HistorySort::date;
  bool historyAscending = false;
  HistoryScanner historyScanner;
  // Scans both destinations on a worker; the rows change when its message arrives.
  void refreshHistory();
  void finishHistoryRefresh();
  void sortHistory(HistorySort clicked);

  // The transcript window (transcript_window.cpp).
  TranscriptWindow transcript;
  void displayTranscript(const std::wstring& path, bool ownFolder,
                         const std::filesystem::path& packageDirectory, const TranscriptContent& content);
  void seekByText() { transcript.seekByText(); }

 private:
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The panel's name for the configured endpoint: its friendly name when it is connected,
// "Выбранный микрофон" when it is not, "Системный микрофон" for the system's default.
std::wstring microphoneLabelFor(const std::wstring& id, const std::vector<Device>& connected);

// The rename dialog: the entered text, or nothing when cancelled.
std::optional<std::wstring> editRecordingTitle(HWND owner, const std::wstring& title,
                                               const std::wstring& cue);

// Shows a running panel again: restored when minimised, then brought to the foreground.
void restorePanel(HWND panel);

}  // namespace purrnote
