// The desktop application object: keeps the settings and routes between the parts, each the owner
// of its own state (panel window, recorder, transcription queue, recent list, transcript window,
// speakers); the panel's messages go to small handlers.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/look/artwork.h"
#include "app/look/cat.h"
#include "app/look/drawing.h"
#include "app/look/panel_look.h"
#include "app/look/panel_painter.h"
#include "app/look/record_icon.h"
#include "app/panel/microphones.h"
#include "app/panel/panel_layout.h"
#include "app/panel/panel_state.h"
#include "app/panel/panel_window.h"
#include "app/panel/update_flow.h"
#include "app/queue/transcription_queue.h"
#include "app/recent/recent_list.h"
#include "app/recording/recorder.h"
#include "app/search/search_room.h"
#include "app/speakers/speaker_room.h"
#include "app/transcript/transcript_window.h"
#include "capture/capture.h"
#include "capture/wasapi_devices.h"
#include "storage/model.h"
#include "storage/settings.h"
#include "transcription/pipeline.h"

namespace purrnote {

inline constexpr wchar_t panelClass[] = L"PurrnotePanel";
inline constexpr int recordHotkey = 1;  // Ctrl+Alt+R
inline constexpr UINT trayIconId = 1;

// What a run injects into the App: how it captures, whether it may read the user's own data
// and what it recognises with.
struct AppOptions {
  Capture::Runner captureRunner = captureWithWasapi;
  // Cleared for runs that must not read the user's own data (glossary, settings).
  bool userData = true;
  QueueSetup queue;
  // The signed package "Из файла…" installs; empty: the user picks it in a file dialog.
  std::function<std::filesystem::path()> pickUpdatePackage;
};

class App {
 public:
  // Records from the real devices.
  App();
  // Records through another capture thread body (test configurations).
  explicit App(Capture::Runner runner);
  explicit App(AppOptions options);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // What the parts hold, for reading; only App itself and AppSeam change them.
  const Settings& settings() const { return settings_; }
  const PanelWindow& window() const { return window_; }
  const Recorder& recorder() const { return recorder_; }
  const TranscriptionQueue& queue() const { return queue_; }
  const RecentList& recent() const { return recent_; }
  const TranscriptWindow& transcript() const { return transcript_; }
  // The panel's handle; nullptr before it is created.
  HWND panel() const { return window_.handle(); }

  // Start of a run: the pictures, the user's settings (with the configured microphone) and the
  // first status line.
  void loadArtwork(HINSTANCE instance);
  void useSettings(Settings settings);
  void setStatus(const std::wstring& text);

  static LRESULT CALLBACK dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Handles a message of the loop before translation when one of the windows owns it; true
  // when it was handled.
  bool preTranslate(MSG& msg);
  // Registers "PurrnotePanel" and the transcript window's "PurrnoteTranscript"; false when either fails.
  static bool registerWindowClasses(HINSTANCE instance);
  // Creates the (hidden) panel; false on failure.
  bool createPanel(HINSTANCE instance);
  // Client size for the DPI and view, dark title bar, then layout.
  void resize();
  // Creates, places, relabels, shows and hides the controls, moves the focus, updates the tray
  // icon and repaints; inside a command it runs once, after the command.
  void layout();
  // Stops capture, recognition and every worker so that the panel can be destroyed.
  void stopEverything();

  // What the layout depends on, from the state of every part.
  PanelView view() const;
  // The line under the model card.
  std::wstring modelCardLine() const;
  // Everything the panel paints; the recent list and the queue fill its rows and work rows.
  PanelLook look() const;
  // The panel as a BMP file at the current DPI: background and texts, every visible button and
  // the record icon. Failures: "Не удалось отрисовать панель.", "Не удалось сохранить скриншот.".
  void snapshot(const std::filesystem::path& path);

 private:
  friend class AppSeam;

  Settings settings_;
  PanelWindow window_;
  Recorder recorder_;
  // Cleared for runs that must not read the user's own data (glossary, settings).
  bool userData_ = true;
  TranscriptionQueue queue_;
  RecentList recent_;
  TranscriptWindow transcript_;
  SpeakerRoom speakers_;
  SearchRoom search_;
  // Last, so that its worker is joined before anything it reports to goes.
  UpdateFlow updates_;
  // While a command runs, layout waits for its end.
  int commandDepth_ = 0;

  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // What layout() does, at once even inside a command (before a dialog opens over the panel).
  void placeControls();
  HWND ensureControl(const PlacedControl& placed);
  HWND nameEdit() const;
  bool composingName() const { return recorder_.state().composing; }

  // Handlers of the panel's messages; each may throw, dispatch shows the text.
  void onCreate();
  void onDestroy();
  void onTimer(std::uint64_t now);
  void onCaptureFinished(WPARAM forRecording, std::uint64_t now);
  void onRecordingLive();
  void onPowerBroadcast(WPARAM event, std::uint64_t now);
  void onMicrophoneReverted();
  void onHotkey(std::uint64_t now);
  void onTray(LPARAM mouse);
  void onDpiChanged(WPARAM dpi, const RECT& suggested);
  void onCommand(WPARAM wParam, LPARAM lParam);
  void onTranscriptionFinished(WPARAM published, LPARAM device);
  void onModelInstalled(WPARAM succeeded);
  void onUpdateFeedFinished(WPARAM download);

  // Commands (app.cpp): every control's click ends in one layout.
  void command(int id);
  void runCommand(int id, std::uint64_t now);
  // A popup menu under the anchor button; onChoose gets the zero-based index of the choice.
  void menu(int anchor, const std::vector<std::wstring>& texts, const std::function<void(int)>& onChoose);
  void toggleWindow();
  // NIM_ADD, NIM_MODIFY or NIM_DELETE of the tray icon; a failed call is not fatal.
  void statusIcon(DWORD action);

  // The settings menu and the sources (settings_menu.cpp): every write of a setting.
  void useConfiguredMicrophone();
  void chooseMicrophone();
  void chooseLanguage();
  void chooseTheme();
  void chooseSpeechDevice();
  void chooseDestinationFolder(int index);
  void setMode(bool pcSound);
  void copyNewestRecordingPath(int index);
  void openRecordingFolder();
  // Starts or ends the check of one source (microphoneIndex or pcSoundIndex).
  void check(int source);
  void toggleSource(int source);
  void endSourceCheck();

  // Recording control (app_recording.cpp).
  void requestRecord(std::uint64_t now);
  void pickDestination(int index, std::uint64_t now);
  void confirmRecordingChoice();
  bool recordingChoiceKey(HWND window, WPARAM key);
  void pauseNameCountdown();
  void startSegment(const std::filesystem::path& destination);
  void recoverRecording(std::uint64_t now);
  void finishPublishedRecording(const std::shared_ptr<Recording>& recording);
  void savePendingRecordingTitle(const std::shared_ptr<Recording>& recording);
  // While the model installs, recording and the source controls wait: says so and returns true.
  bool waitingForModel();

  // The transcription queue and its work row (app_queue.cpp).
  void enqueue(Job job);
  void enqueueRecording(const std::shared_ptr<Recording>& recording);
  void advance();
  // The row state for a recent-list path (normal form) and whether it is a recording in its own folder.
  RowState rowState(const std::filesystem::path& path, bool recordingFlag, bool modelUsable) const;
  // A listed row, with its package files as the last scan found them.
  RowState rowState(const Row& row, bool modelUsable) const;
  // Index of the recent-list row holding the active job, or -1.
  int activeHistoryIndex() const;
  // A click on row i: open its transcript or queue it.
  void actOnRow(int index);
  // The job row's "Открыть": the live transcript of the active job.
  void openActiveTranscript();
  TranscriptionProgress currentProgress() const { return queue_.worker().currentProgress(); }
  // The active job's caption, bar and activity marker as the work row draws them.
  WorkProgressLook workProgress() const;
  void configureModel();
  // Recognition is on and the model file passes the quick check.
  bool modelUsable() const;
  void chooseAudioFile();
  // Pause or cancel of the job row (row -1) or of recent-list row `row`, when it holds the active job.
  void pauseOrCancel(bool cancel, int row);

  // Installing the model (app_model.cpp).
  void install();
  void chooseModelFile();
  // Checks a chosen model file on a worker; its end message stores it when it is the expected model.
  void verifyModelFile(const std::filesystem::path& chosen);
  void switchRecognition();
  // The model card's choice between Turbo and Parakeet, when the run offers both.
  void chooseSpeechModel(SpeechModelKind kind);

  // Drawing (render.cpp).
  const Palette& palette() const;
  // The cat's frame for the capture engine's and the panel's state at `now`.
  CatFrame catFrameAt(std::uint64_t now, bool animate) const;
  // On the 150 ms tick: repaints only the cat and the record icon, and only when the frame changed.
  void updateCatFrame(std::uint64_t now);
  ButtonContext buttonContext() const;
  void paint();
  void render(HDC dc, const RECT& client);
  void ownerDraw(const DRAWITEMSTRUCT& item);
  // WM_CTLCOLOREDIT of the name and search boxes, WM_CTLCOLORLISTBOX of the search results: the
  // palette's text on the fill (its surface or its background).
  LRESULT controlColours(HDC dc, COLORREF fill);
  // The background and texts, every visible owner-drawn button at its place and the record icon.
  void drawEverything(HDC dc);
  RECT scaledCatRect() const;

  // The recent list (app_recent.cpp, app_recent_move.cpp).
  // Scans both destinations on a worker; the rows change when its message arrives.
  void refreshHistory();
  void finishHistoryRefresh();
  void sortHistory(HistorySort clicked);
  // The row menu for WM_CONTEXTMENU; false when the point or focus is on no row.
  bool historyContextMenu(HWND control, LPARAM lParam);
  void renameHistoryRow(const Row& row);
  // Moving a recording to the other folder: when the row menu offers it, and its outcome.
  bool canMoveHistory(const Row& row) const;
  void beginHistoryMove(const Row& row);
  void finishHistoryMove();
  // What the rows cannot show: a configured folder that could not be read.
  void renderHistoryNotes(const Canvas& canvas);

  // The transcript window, wired to the App once: the recording lock, the queue's queued, live
  // and unsaved transcripts, the theme, the panel's DPI, the folder picker and the status line.
  void wireTranscript();
  void displayTranscript(const std::wstring& path, bool ownFolder,
                         const std::filesystem::path& packageDirectory, const TranscriptContent& content);
  // The speakers of the open transcript; wired to the transcript window and the user's
  // application data once, polled on every timer tick.
  void wireSpeakers();

  // Search over every transcript (app_search.cpp): the box and the results list, the workers'
  // answers, opening a hit, and the keys of both.
  HWND createSearchControl(const PlacedControl& placed);
  HWND searchControl(int id) const;
  // The panel's own face at the DPI, as the texts around the box have it.
  HFONT searchBoxFont();
  void askSearch();
  void onSearchAnswered();
  void measureSearchResult(MEASUREITEMSTRUCT& item) const;
  void drawSearchResult(const DRAWITEMSTRUCT& item);
  void openSearchResult(LRESULT item);
  // Enter, Down and Esc in the box, Enter in the list; true when the key was the search's.
  bool searchKey(HWND window, WPARAM key);
  static LRESULT CALLBACK searchListMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR id, DWORD_PTR app);

  // Updates from the panel (update_host.cpp): the update menu and the feed worker's end.
  UpdateHost updateHost(std::function<std::filesystem::path()> pickPackage);
  void selectUpdate();
  // No recording, sound check, recognition, move or model work runs.
  bool canInstallUpdate() const;
  // What a restart would lose: recordings with unsaved text and every queued or running job.
  std::set<std::wstring> pendingUpdateWork() const;

  static LRESULT CALLBACK nameEditMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                          UINT_PTR id, DWORD_PTR app);
};

// Shows a running panel again: restored when minimised, then brought to the foreground.
void restorePanel(HWND panel);

}  // namespace purrnote
