// The transcript window: one recording's text with time-code links, search, copy, export and
// synchronised MCI playback.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/transcript/export_picker.h"
#include "app/transcript/transcript_text.h"
#include "foundation/handles.h"
#include "storage/transcript.h"

namespace purrnote {

inline constexpr wchar_t transcriptClass[] = L"PurrnoteTranscript";

// What the window needs to know of the rest of the application.
struct TranscriptHost {
  std::function<bool()> recording;  // a recording runs: playback is locked
  std::function<int()> palette;     // 0 light, 1 dark violet, 2 dark blue
  // An unsaved transcript of this recording held by the queue.
  std::function<std::optional<TranscriptDraft>(const std::wstring& path)> draft;
  // The segments recognised so far when this recording is being recognised now.
  std::function<std::optional<std::vector<Segment>>(const std::wstring& path)> liveSegments;
  std::function<bool(const std::wstring& path)> queued;
  // The folder and format the user picked for an export, the given format preselected; nothing
  // when cancelled.
  std::function<std::optional<ExportRequest>(HWND owner, ExportFormat preselected)> pickExport;
  std::function<UINT()> panelDpi;
  // The speaker room: told when the window shows another package (or closes), asked for the
  // labels of the package's segments and the review JSON of an export, opened by "Спикеры…".
  std::function<void()> transcriptShown;
  std::function<std::vector<std::string>()> speakerLabels;
  std::function<std::string()> speakerReview;
  std::function<void(HWND window)> showSpeakers;
  // One of the window's handlers failed: the panel's status line shows the text.
  std::function<void(const std::wstring& text)> failed;
};

// Sends one MCI command string; the answer, when asked for, is filled on success.
struct MciDevice {
  std::function<DWORD(const std::wstring& command, std::wstring* answer)> send;
  std::function<bool()> open;  // the alias is open
};

MciDevice systemMci();

// Everything the window shows and remembers; reset when it is destroyed.
struct TranscriptState {
  HWND window = nullptr;
  HWND play = nullptr, elapsed = nullptr, slider = nullptr, total = nullptr, jump = nullptr, status = nullptr,
       searchLabel = nullptr, search = nullptr, copy = nullptr, exporter = nullptr, editor = nullptr,
       speakers = nullptr;
  std::wstring transcriptPath;
  bool ownFolder = false;
  std::filesystem::path packageDirectory;
  TranscriptContent content;
  std::wstring transcriptText;
  std::vector<TranscriptSpan> spans;
  std::vector<std::size_t> highlighted;
  // How much of transcriptText the editor holds: a long text goes in piece by piece, so that
  // opening it never stops the panel for long.
  std::size_t filled = 0;
  bool fillPosted = false;
  bool audioAvailable = false;
  std::uint32_t mediaLength = 0;  // 0: no player
  std::uint32_t mediaPosition = 0;
  struct {
    std::int32_t linkStart = 0;
    int x = 0, y = 0;
    bool armed = false;
  } linkPress;
  UINT dpi = 96;
  Font font;
  Font buttonFont;
  Brush windowBrush;  // the labels' and the search box's backgrounds
  Brush editorBrush;
  COLORREF themeMark = CLR_INVALID;
};

class TranscriptWindow {
 public:
  TranscriptHost host;
  MciDevice mci = systemMci();
  TranscriptState state;

  TranscriptWindow() = default;
  ~TranscriptWindow();
  TranscriptWindow(const TranscriptWindow&) = delete;
  TranscriptWindow& operator=(const TranscriptWindow&) = delete;

  // Registers "PurrnoteTranscript" with the window's own procedure; false on failure.
  static bool registerWindowClass(HINSTANCE instance);
  // Opens (or brings forward) the window on a recording; an empty package directory looks the
  // package up beside the recording.
  void display(const std::wstring& path, bool ownFolder, const std::filesystem::path& packageDirectory,
               const TranscriptContent& content, HINSTANCE instance);
  bool isOpen() const { return state.window != nullptr; }
  // Destroys the window (its player closes with it).
  void close() {
    if (state.window) DestroyWindow(state.window);
  }
  bool shows(const std::wstring& path) const { return isOpen() && state.transcriptPath == path; }

  // The package, draft, live segments or a waiting message, whichever applies now.
  void update();
  // A new result was recognised but not published: the package shown before is no longer it.
  void forgetPackage() {
    state.packageDirectory.clear();
    state.content = {};
  }
  void render(const std::vector<Segment>& segments, bool macLabels, std::string_view caveat);
  void setText(std::wstring text, std::vector<TranscriptSpan> spans);

  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Message-loop hooks: a button-down on the editor cancels a pending time-code click; Enter
  // seeks to the caret's line.
  bool isEditor(HWND window) const { return window && window == state.editor; }
  void cancelLinkPress() { state.linkPress.armed = false; }
  void seekByText();

  void searchText();
  // The transcript's text with the speakers' labels where the review gives them; without a
  // package, the editor's text.
  void copyText();
  void exportCopy();
  // Writes the package as a new folder, or the transcript as a new file in one of the file
  // formats, inside the chosen folder and returns its path; empty when there is nothing to export.
  std::filesystem::path exportTo(const std::filesystem::path& folder,
                                 ExportFormat format = ExportFormat::package);
  // The format the export dialog offers first: the one chosen last in this run.
  ExportFormat lastExportFormat = ExportFormat::package;
  // Line `index` of the package at the top, highlighted, with the player at its start (a search
  // hit opened).
  void showSegment(std::size_t index);
  void jumpToPlayback();
  void highlightPlaybackSpans(const std::vector<std::size_t>& indices);
  // The editor's mouse messages: a hand over a time code, and a press and release on the same
  // one, without a drag, seek there; true when it sought.
  bool clickTimecode(UINT message, LPARAM point);
  void seekBySpan(const TranscriptSpan& span);
  void seekPlayback(std::uint32_t target, bool resume);

  void openPlayback();
  // The MCI mode, empty when there is no player.
  std::wstring updatePlayback();
  // False when the alias stayed open.
  bool closePlayback();
  void togglePlay();

  void applyAppearance(bool fontChanged);
  void layout(int width, int height);
  // Puts the rest of the text into the editor now.
  void completeFill();
  // The whole editor text with CRLF line breaks.
  std::wstring readRichText();

 private:
  void createControls(HINSTANCE instance);
  void setStatus(const std::wstring& text);
  std::wstring query(const wchar_t* what);
  bool sendCommand(const std::wstring& command);
  bool seekMedia(std::uint32_t length, std::uint32_t target);
  // The text's next piece from `from` on replaces the editor's from there (all of it for 0);
  // the rest follows through posted messages.
  void fillFrom(std::size_t from);
  // text[from, to) with its time codes replaces the editor's text from `from` on.
  void insertText(std::size_t from, std::size_t to);
  // Characters in the editor, a line break counting one.
  std::size_t editorLength() const;
  void drawButton(const DRAWITEMSTRUCT& item);
  LRESULT drawSlider(NMCUSTOMDRAW& draw);
  // The handlers of handle(), one per message.
  void limitSize(HWND window, MINMAXINFO& limits);
  void command(HWND window, int id, int notification);
  LRESULT notify(NMHDR& header);
  void scroll(HWND control, int code);
  // The next piece of a long text, posted by fillFrom.
  void continueFill();
  void changeDpi(HWND window, UINT dpi, const RECT& suggested);
  // With the window brush of the current theme, which applyAppearance renews.
  void eraseBackground(HWND window, HDC dc);
  LRESULT controlColours(HDC dc, bool edit);
  void destroyed(HWND window);
  // The fonts and brushes outlive the controls that use them until WM_NCDESTROY.
  void releaseLook();
  void reset();
  bool recording() const { return host.recording && host.recording(); }
};

}  // namespace purrnote
