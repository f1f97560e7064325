// The transcript window: creation, text and links, search and its messages.
#include "app/transcript/transcript_window.h"

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "app/messages.h"
#include "app/shell/shell.h"
#include "app/transcript/transcript_look.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

constexpr int playId = 400, sliderId = 401, searchId = 402, editorId = 403, copyId = 404, exportId = 405,
              jumpId = 406, speakersId = 407;
// Ids of the labels, so that other programs can find them.
constexpr int elapsedId = 408, totalId = 409, statusId = 410, searchLabelId = 411;

constexpr int windowWidth = 666, windowHeight = 595, minimumWidth = 520, minimumHeight = 450;
constexpr LONG editorLimit = 33554432;
// Characters the editor takes in one step, about a hundred lines: a few hundredths of a second.
constexpr std::size_t fillPiece = 8192;

const wchar_t notReady[] = L"Текст пока не готов.";
const wchar_t alias[] = L"purrnotePlayback";

HMODULE richEditLibrary() {
  static const HMODULE library = LoadLibraryExW(L"Msftedit.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  return library;
}

int scaled(int value, UINT dpi) {
  return MulDiv(value, static_cast<int>(dpi), 96);
}

CHARRANGE range(std::int32_t from, std::int32_t to) {
  return CHARRANGE{from, to};
}

void select(HWND editor, std::int32_t from, std::int32_t to) {
  CHARRANGE selection = range(from, to);
  SendMessageW(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
}

void formatSelection(HWND editor, CHARFORMAT2W& format) {
  format.cbSize = sizeof(format);
  SendMessageW(editor, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

int lineOf(HWND editor, std::int32_t position) {
  return static_cast<int>(SendMessageW(editor, EM_EXLINEFROMCHAR, 0, position));
}

std::int32_t lineStartOf(HWND editor, int line) {
  return static_cast<std::int32_t>(SendMessageW(editor, EM_LINEINDEX, line, 0));
}

// How many pixels the top of the line beginning at `lineStart` lies below the top of the text.
int offsetBelowTop(HWND editor, std::int32_t lineStart) {
  POINTL at{};
  SendMessageW(editor, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), lineStart);
  RECT text{};
  SendMessageW(editor, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  return at.y - text.top;
}

// How far the text is scrolled, in pixels, measured by where its first character is drawn.
int scrolledPixels(HWND editor) {
  return -offsetBelowTop(editor, 0);
}

// Scrolls until the line beginning at `lineStart` lies `offset` pixels below the top (zero: it
// is the first line shown), or as far as the text allows. The editor's scroll positions are
// 16-bit values that it scales once its text is taller than 65 535 pixels, and not always the
// same way both ways, so the place is measured from where characters are drawn and a step is
// corrected by what it did; counting lines is no better, since some systems scroll a line by
// the default line height. Where a step is coarser than a pixel, the line ends at or just
// above its place.
void placeLine(HWND editor, std::int32_t lineStart, int offset = 0) {
  if (lineStart < 0) return;
  double pixelsPerUnit = 1;
  for (int step = 0; step < 6; ++step) {
    const int away = offsetBelowTop(editor, lineStart) - offset;
    if (away == 0) return;
    const int before = scrolledPixels(editor);
    const int wanted = std::max(before + away, 0);
    POINT scroll{};
    SendMessageW(editor, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    scroll.y = static_cast<LONG>(std::ceil(wanted / pixelsPerUnit));
    SendMessageW(editor, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&scroll));
    const int now = scrolledPixels(editor);
    if (now == wanted || now == before) return;  // in place, or the text ends there
    if (scroll.y > 0 && now > 0) pixelsPerUnit = static_cast<double>(now) / scroll.y;
  }
}

// Makes the line holding `position` the first one shown, or scrolls as far as the text allows.
void scrollToLineOf(HWND editor, std::int32_t position) {
  placeLine(editor, lineStartOf(editor, lineOf(editor, position)));
}

std::size_t lengthOf(HWND editor) {
  GETTEXTLENGTHEX how{GTL_PRECISE | GTL_NUMCHARS, 1200};
  const LRESULT length = SendMessageW(editor, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0);
  return static_cast<std::size_t>(std::max<LRESULT>(length, 0));
}

// Keeps the editor still while it is changed: the selection and the reader's place come back,
// then it paints once. The place is the first line shown, kept by a character of it and how far
// it was scrolled past, so that it stays put however much text goes in below it.
class FrozenEditor {
 public:
  explicit FrozenEditor(HWND editor) : editor_(editor) {
    const int first = static_cast<int>(SendMessageW(editor_, EM_GETFIRSTVISIBLELINE, 0, 0));
    firstLineStart_ = lineStartOf(editor_, first);
    firstLineOffset_ = offsetBelowTop(editor_, firstLineStart_);
    SendMessageW(editor_, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection_));
    SendMessageW(editor_, WM_SETREDRAW, FALSE, 0);
  }
  ~FrozenEditor() {
    SendMessageW(editor_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection_));
    placeLine(editor_, std::min(firstLineStart_, static_cast<std::int32_t>(lengthOf(editor_))),
              firstLineOffset_);
    SendMessageW(editor_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(editor_, nullptr, TRUE);
  }
  FrozenEditor(const FrozenEditor&) = delete;
  FrozenEditor& operator=(const FrozenEditor&) = delete;
  CHARRANGE& selection() { return selection_; }

 private:
  HWND editor_;
  std::int32_t firstLineStart_ = 0;
  int firstLineOffset_ = 0;
  CHARRANGE selection_{};
};

}  // namespace

MciDevice systemMci() {
  return {[](const std::wstring& command, std::wstring* answer) -> DWORD {
            wchar_t buffer[64]{};
            const MCIERROR error = mciSendStringW(command.c_str(), buffer, 64, nullptr);
            if (!error && answer) *answer = buffer;
            return error;
          },
          [] { return mciGetDeviceIDW(alias) != 0; }};
}

TranscriptWindow::~TranscriptWindow() {
  if (state.window) DestroyWindow(state.window);
}

bool TranscriptWindow::registerWindowClass(HINSTANCE instance) {
  return registerProgramWindowClass(instance, &TranscriptWindow::procedure, transcriptClass);
}

LRESULT CALLBACK TranscriptWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* owner = reinterpret_cast<TranscriptWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!owner) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may cross into user32: the host shows it, and the window stays usable.
  try {
    return owner->handle(window, message, wParam, lParam);
  } catch (const std::exception& error) {
    if (owner->host.failed) owner->host.failed(utf16(error.what()));
    return 0;
  }
}

void TranscriptWindow::display(const std::wstring& path, bool ownFolder,
                               const std::filesystem::path& packageDirectory,
                               const TranscriptContent& content, HINSTANCE instance) {
  // The package as it is now: the one handed in, else the one beside the recording.
  std::filesystem::path directory = packageDirectory;
  TranscriptContent shownContent = content;
  if (directory.empty() && plain(longPathForm(path), false)) {
    TranscriptContent found;
    directory = savedTranscript(path, ownFolder, &found);
    shownContent = directory.empty() ? TranscriptContent{} : std::move(found);
  }
  if (shows(path)) {
    // Already open on this recording (a job just published, or its row was opened again): it
    // takes the new package instead of keeping what it showed before.
    state.packageDirectory = std::move(directory);
    state.content = std::move(shownContent);
    update();
    ShowWindow(state.window, IsIconic(state.window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(state.window);
    return;
  }
  if (!richEditLibrary()) fail("Не удалось открыть редактор транскрипта.");
  if (state.window) DestroyWindow(state.window);
  state.transcriptPath = path;
  state.ownFolder = ownFolder;
  state.packageDirectory = std::move(directory);
  state.content = std::move(shownContent);

  const UINT startDpi = host.panelDpi ? host.panelDpi() : 96;
  const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, transcriptClass, L"Purrnote — Транскрипт",
                                      WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT,
                                      scaled(windowWidth, startDpi), scaled(windowHeight, startDpi), nullptr,
                                      nullptr, instance, this);
  if (!window) {
    reset();
    fail("Не удалось открыть окно транскрипта.");
  }
  state.window = window;
  try {
    createControls(instance);
  } catch (const std::exception&) {
    DestroyWindow(window);
    throw;
  }
  state.dpi = GetDpiForWindow(window);
  if (!state.dpi) state.dpi = 96;
  if (state.dpi != startDpi)
    SetWindowPos(window, nullptr, 0, 0, scaled(windowWidth, state.dpi), scaled(windowHeight, state.dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  applyAppearance(true);
  RECT client{};
  GetClientRect(window, &client);
  layout(client.right, client.bottom);
  state.mediaPosition = 0;
  openPlayback();
  if (host.transcriptShown) host.transcriptShown();
  update();
  SetTimer(window, playbackTimer, playbackTimerPeriod, nullptr);
  ShowWindow(window, SW_SHOW);
  updatePlayback();
}

void TranscriptWindow::createControls(HINSTANCE instance) {
  const auto control = [&](DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                           int id) {
    const HWND child =
        CreateWindowExW(exStyle, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, state.window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (!child) fail("Не удалось создать элемент окна транскрипта.");
    return child;
  };
  const DWORD button = WS_TABSTOP | BS_OWNERDRAW;
  state.play = control(0, L"BUTTON", L"▶", button, playId);
  state.elapsed = control(0, L"STATIC", L"—", SS_CENTER | SS_CENTERIMAGE, elapsedId);
  state.slider = control(0, TRACKBAR_CLASSW, L"Позиция воспроизведения", WS_TABSTOP | TBS_NOTICKS, sliderId);
  state.total = control(0, L"STATIC", L"—", SS_CENTER | SS_CENTERIMAGE, totalId);
  state.jump = control(0, L"BUTTON", L"Перейти к записи", button, jumpId);
  state.speakers = control(0, L"BUTTON", L"Спикеры…", button, speakersId);
  state.status = control(0, L"STATIC", L"", SS_LEFT | SS_ENDELLIPSIS, statusId);
  state.searchLabel = control(0, L"STATIC", L"Поиск", SS_LEFT | SS_CENTERIMAGE, searchLabelId);
  state.search = control(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL, searchId);
  state.copy = control(0, L"BUTTON", L"Копировать", button, copyId);
  state.exporter = control(0, L"BUTTON", L"Экспорт…", button, exportId);
  state.editor =
      control(WS_EX_CLIENTEDGE, MSFTEDIT_CLASS, L"",
              WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_NOHIDESEL | ES_AUTOVSCROLL, editorId);
  SendMessageW(state.editor, EM_EXLIMITTEXT, 0, editorLimit);
  SendMessageW(state.editor, EM_SETUNDOLIMIT, 0, 0);
  // Time codes are coloured, underlined text rather than the editor's links, which some editors
  // draw in their own colour whatever the theme: the window finds clicks on them itself.
  SendMessageW(state.editor, EM_SETEVENTMASK, 0, ENM_MOUSEEVENTS);
}

void TranscriptWindow::reset() {
  TranscriptState fresh;
  // Fonts and brushes are still in use by the controls until WM_NCDESTROY.
  fresh.font = std::move(state.font);
  fresh.buttonFont = std::move(state.buttonFont);
  fresh.windowBrush = std::move(state.windowBrush);
  fresh.editorBrush = std::move(state.editorBrush);
  state = std::move(fresh);
}

void TranscriptWindow::update() {
  if (!state.window) return;
  if (!state.content.segments.empty()) {
    // Speaker labels belong to the package's segments only, never to a draft or live text.
    RenderedTranscript rendered =
        renderTranscriptText(state.content.segments, state.content.macLabels, state.content.caveat,
                             host.speakerLabels ? host.speakerLabels() : std::vector<std::string>{});
    setText(std::move(rendered.text), std::move(rendered.spans));
    return;
  }
  const std::wstring& path = state.transcriptPath;
  if (host.draft)
    if (const auto draft = host.draft(path)) {
      render(draft->segments, false, {});
      return;
    }
  if (host.liveSegments)
    if (const auto live = host.liveSegments(path)) {
      if (live->empty())
        setText(L"Распознавание речи…", {});
      else
        render(*live, false, {});
      return;
    }
  setText(host.queued && host.queued(path) ? L"В очереди" : notReady, {});
}

void TranscriptWindow::render(const std::vector<Segment>& segments, bool macLabels, std::string_view caveat) {
  RenderedTranscript rendered = renderTranscriptText(segments, macLabels, caveat);
  setText(std::move(rendered.text), std::move(rendered.spans));
}

void TranscriptWindow::setText(std::wstring text, std::vector<TranscriptSpan> spans) {
  const std::size_t kept = state.spans.size();
  // Live text only grows: the lines already shown stay, only the new ones are added.
  const bool grows = kept > 0 && text.size() > state.transcriptText.size() &&
                     text.starts_with(state.transcriptText) && spans.size() >= kept &&
                     sameLinks(state.spans, std::vector<TranscriptSpan>(spans.begin(), spans.begin() + kept));
  if (text == state.transcriptText && sameLinks(state.spans, spans)) {
    state.spans = std::move(spans);
  } else if (grows) {
    highlightPlaybackSpans({});
    state.linkPress = {};
    const FrozenEditor frozen(state.editor);
    const std::size_t end = std::min(state.filled, editorLength());
    state.spans = std::move(spans);
    state.transcriptText = std::move(text);
    fillFrom(end);
  } else {
    state.spans = std::move(spans);
    state.transcriptText = std::move(text);
    state.highlighted.clear();
    state.linkPress = {};
    FrozenEditor frozen(state.editor);
    fillFrom(0);
    // The selection comes back clamped to the new text when frozen ends.
    const auto length = static_cast<LONG>(state.filled);
    frozen.selection().cpMin = std::min(frozen.selection().cpMin, length);
    frozen.selection().cpMax = std::min(frozen.selection().cpMax, length);
  }
  EnableWindow(state.jump, !recording() && !state.spans.empty() && state.mediaLength != 0);
}

void TranscriptWindow::fillFrom(std::size_t from) {
  const std::wstring& text = state.transcriptText;
  std::size_t to = text.size();
  // A piece ends at a line's end, so that no time code is split.
  if (to - from > fillPiece) {
    const std::size_t lineEnd = text.find(L'\r', from + fillPiece);
    if (lineEnd != std::wstring::npos) to = lineEnd + 1;
  }
  insertText(from, to);
  state.filled = to;
  if (to < text.size() && !state.fillPosted) {
    state.fillPosted = PostMessageW(state.window, transcriptFillMessage, 0, 0);
    if (!state.fillPosted) completeFill();
  }
}

void TranscriptWindow::completeFill() {
  if (state.filled >= state.transcriptText.size()) return;
  const FrozenEditor frozen(state.editor);
  insertText(state.filled, state.transcriptText.size());
  state.filled = state.transcriptText.size();
}

void TranscriptWindow::insertText(std::size_t from, std::size_t to) {
  const TranscriptColors colors = transcriptColors(host.palette ? host.palette() : 0);
  // One RTF insertion carries the time codes' colour and underline: formatting 2 000 ranges one
  // by one takes the better part of a second.
  const std::string rtf = transcriptRtf(std::wstring_view(state.transcriptText).substr(0, to), state.spans,
                                        from, colors.text, colors.accent);
  if (from > 0) select(state.editor, static_cast<std::int32_t>(from), static_cast<std::int32_t>(from));
  SETTEXTEX settings{static_cast<DWORD>(from > 0 ? ST_SELECTION : ST_DEFAULT), CP_ACP};
  SendMessageW(state.editor, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&settings),
               reinterpret_cast<LPARAM>(rtf.c_str()));
  // The editor merges a last paragraph mark of RTF into its own end: the line break goes back
  // in as text, so that positions and the copied text end as the text does.
  const std::size_t length = editorLength();
  if (length < to) {
    select(state.editor, static_cast<std::int32_t>(length), static_cast<std::int32_t>(length));
    const std::wstring rest = state.transcriptText.substr(length, to - length);
    SETTEXTEX plainText{ST_SELECTION, 1200};
    SendMessageW(state.editor, EM_SETTEXTEX, reinterpret_cast<WPARAM>(&plainText),
                 reinterpret_cast<LPARAM>(rest.c_str()));
  }
}

std::size_t TranscriptWindow::editorLength() const {
  return lengthOf(state.editor);
}

void TranscriptWindow::highlightPlaybackSpans(const std::vector<std::size_t>& indices) {
  if (indices == state.highlighted) return;
  for (const std::size_t index : indices)
    if (index < state.spans.size() && static_cast<std::size_t>(state.spans[index].lineEnd) > state.filled)
      completeFill();
  const TranscriptColors colors = transcriptColors(host.palette ? host.palette() : 0);
  FrozenEditor frozen(state.editor);
  for (const std::size_t index : state.highlighted) {
    if (index >= state.spans.size()) continue;
    select(state.editor, state.spans[index].lineStart, state.spans[index].lineEnd);
    CHARFORMAT2W format{};
    format.dwMask = CFM_BACKCOLOR;
    format.dwEffects = CFE_AUTOBACKCOLOR;
    formatSelection(state.editor, format);
  }
  for (const std::size_t index : indices) {
    if (index >= state.spans.size()) continue;
    select(state.editor, state.spans[index].lineStart, state.spans[index].lineEnd);
    CHARFORMAT2W format{};
    format.dwMask = CFM_BACKCOLOR;
    format.crBackColor = colors.highlight;
    formatSelection(state.editor, format);
  }
  state.highlighted = indices;
}

void TranscriptWindow::jumpToPlayback() {
  if (recording() || state.spans.empty() || !state.mediaLength) return;
  const std::vector<std::size_t> playing = spansAt(state.mediaPosition / 1000.0, state.spans);
  highlightPlaybackSpans(playing);
  if (!playing.empty()) scrollToLineOf(state.editor, state.spans[playing.front()].lineStart);
}

void TranscriptWindow::showSegment(std::size_t index) {
  if (index >= state.spans.size()) return;
  const TranscriptSpan span = state.spans[index];
  if (static_cast<std::size_t>(span.lineEnd) > state.filled) completeFill();
  // A seek clears the highlight: the line is marked after it.
  seekBySpan(span);
  highlightPlaybackSpans({index});
  scrollToLineOf(state.editor, span.lineStart);
}

void TranscriptWindow::searchText() {
  const int length = GetWindowTextLengthW(state.search);
  if (length <= 0) return;
  std::wstring wanted(static_cast<std::size_t>(length) + 1, L'\0');
  wanted.resize(static_cast<std::size_t>(GetWindowTextW(state.search, wanted.data(), length + 1)));
  // The window's own text, not the editor's search: that one does not fold Cyrillic case under
  // every system, and "е" stands for "ё" in half of what people type.
  const std::optional<TextMatch> found = findIgnoringCase(state.transcriptText, wanted);
  if (!found) return;
  if (static_cast<std::size_t>(found->end) > state.filled) completeFill();
  select(state.editor, found->start, found->end);
  scrollToLineOf(state.editor, found->start);
}

std::wstring TranscriptWindow::readRichText() {
  completeFill();
  GETTEXTLENGTHEX length{GTL_USECRLF | GTL_PRECISE | GTL_NUMCHARS, 1200};
  const LRESULT count = SendMessageW(state.editor, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&length), 0);
  if (count <= 0) return {};
  std::wstring text(static_cast<std::size_t>(count) + 1, L'\0');
  GETTEXTEX how{};
  how.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  how.flags = GT_USECRLF;
  how.codepage = 1200;
  const LRESULT copied = SendMessageW(state.editor, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&how),
                                      reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
  return text;
}

bool TranscriptWindow::clickTimecode(UINT message, LPARAM point) {
  if (message != WM_LBUTTONDOWN && message != WM_LBUTTONUP && message != WM_MOUSEMOVE) return false;
  const int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  POINTL at{x, y};
  const int index =
      linkAtPosition(state.spans, static_cast<std::int32_t>(SendMessageW(state.editor, EM_CHARFROMPOS, 0,
                                                                         reinterpret_cast<LPARAM>(&at))));
  if (message == WM_MOUSEMOVE) {
    // The editor sets its I-beam just before every move; over a time code the hand wins.
    if (index >= 0) SetCursor(LoadCursorW(nullptr, IDC_HAND));
    return false;
  }
  if (message == WM_LBUTTONDOWN) {
    if (index >= 0) state.linkPress = {state.spans[static_cast<std::size_t>(index)].linkStart, x, y, true};
    return false;
  }
  if (!state.linkPress.armed) return false;
  state.linkPress.armed = false;
  if (index < 0 || state.linkPress.linkStart != state.spans[static_cast<std::size_t>(index)].linkStart ||
      std::abs(x - state.linkPress.x) >= GetSystemMetrics(SM_CXDRAG) ||
      std::abs(y - state.linkPress.y) >= GetSystemMetrics(SM_CYDRAG))
    return false;
  const TranscriptSpan chosen = state.spans[static_cast<std::size_t>(index)];
  seekBySpan(chosen);
  return true;
}

void TranscriptWindow::seekByText() {
  CHARRANGE selection{};
  SendMessageW(state.editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&selection));
  const int index = spanAtPosition(state.spans, selection.cpMin);
  if (index >= 0) {
    const TranscriptSpan chosen = state.spans[static_cast<std::size_t>(index)];
    seekBySpan(chosen);
  }
}

void TranscriptWindow::setStatus(const std::wstring& text) {
  SetWindowTextW(state.status, text.c_str());
}

void TranscriptWindow::limitSize(HWND window, MINMAXINFO& limits) {
  const UINT dpi = GetDpiForWindow(window) ? GetDpiForWindow(window) : 96;
  limits.ptMinTrackSize = {scaled(minimumWidth, dpi), scaled(minimumHeight, dpi)};
}

void TranscriptWindow::command(HWND window, int id, int notification) {
  if (id == searchId && notification == EN_CHANGE) searchText();
  if (notification != BN_CLICKED) return;
  if (id == playId) togglePlay();
  if (id == copyId) copyText();
  if (id == speakersId && host.showSpeakers) host.showSpeakers(window);
  if (id == exportId) exportCopy();
  if (id == jumpId) jumpToPlayback();
}

LRESULT TranscriptWindow::notify(NMHDR& header) {
  if (header.hwndFrom == state.editor && header.code == EN_MSGFILTER) {
    const auto& filter = reinterpret_cast<const MSGFILTER&>(header);
    return clickTimecode(filter.msg, filter.lParam) ? 1 : 0;
  }
  if (header.hwndFrom == state.slider && header.code == NM_CUSTOMDRAW)
    return drawSlider(reinterpret_cast<NMCUSTOMDRAW&>(header));
  return 0;
}

void TranscriptWindow::scroll(HWND control, int code) {
  // The thumb's release seeks once; following every drag step would stall the player.
  if (control != state.slider || !state.mediaLength || code == TB_THUMBTRACK || code == TB_ENDTRACK) return;
  const auto step = static_cast<std::uint32_t>(SendMessageW(state.slider, TBM_GETPOS, 0, 0));
  const std::wstring mode = query(L"mode");
  seekPlayback(std::min(step * 100u, state.mediaLength), mode == L"playing");
}

void TranscriptWindow::continueFill() {
  state.fillPosted = false;
  if (state.filled >= state.transcriptText.size()) return;
  const FrozenEditor frozen(state.editor);
  fillFrom(state.filled);
}

void TranscriptWindow::changeDpi(HWND window, UINT dpi, const RECT& suggested) {
  state.dpi = dpi;
  SetWindowPos(window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT client{};
  GetClientRect(window, &client);
  layout(client.right, client.bottom);
  applyAppearance(true);
}

void TranscriptWindow::eraseBackground(HWND window, HDC dc) {
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, state.windowBrush.get());
}

LRESULT TranscriptWindow::controlColours(HDC dc, bool edit) {
  const TranscriptColors colors = transcriptColors(host.palette ? host.palette() : 0);
  SetTextColor(dc, colors.text);
  SetBkColor(dc, edit ? colors.editor : colors.window);
  return reinterpret_cast<LRESULT>(edit ? state.editorBrush.get() : state.windowBrush.get());
}

void TranscriptWindow::destroyed(HWND window) {
  KillTimer(window, playbackTimer);
  closePlayback();
  reset();
  if (host.transcriptShown) host.transcriptShown();
}

void TranscriptWindow::releaseLook() {
  state.font.reset();
  state.buttonFont.reset();
  state.windowBrush.reset();
  state.editorBrush.reset();
}

LRESULT TranscriptWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_GETMINMAXINFO: limitSize(window, *reinterpret_cast<MINMAXINFO*>(lParam)); return 0;
    case WM_COMMAND: command(window, LOWORD(wParam), HIWORD(wParam)); return 0;
    case WM_NOTIFY: return notify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_HSCROLL: scroll(reinterpret_cast<HWND>(lParam), LOWORD(wParam)); return 0;
    case WM_TIMER:
      if (wParam == playbackTimer) updatePlayback();
      return 0;
    case transcriptFillMessage: continueFill(); return 0;
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) layout(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_DPICHANGED: changeDpi(window, HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_ERASEBKGND: eraseBackground(window, reinterpret_cast<HDC>(wParam)); return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: return controlColours(reinterpret_cast<HDC>(wParam), message == WM_CTLCOLOREDIT);
    case WM_DRAWITEM: drawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY: destroyed(window); return 0;
    case WM_NCDESTROY: releaseLook(); return DefWindowProcW(window, message, wParam, lParam);
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace purrnote
