/*
 * Drives the transcript window of an App through Win32 messages and reads the results back from
 * its rich edit control, its buttons and the MCI player. The fixture writes a silent recording and
 * a matching draft into a scratch folder; publish() saves the draft as a package beside the
 * recording, and open() shows the window and empties the message queue. Tests steer the window by
 * replacing its host and mci callbacks. Long text enters the editor in pieces as messages are
 * dispatched, so a test looks before pump() to see a partial fill and after it to see the whole
 * text.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <richedit.h>

#include <chrono>
#include <thread>

#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "app/transcript/transcript_look.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "library/titles.h"
#include "tests/export/zip_reader.h"
#include "tests/support/failures.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

// Dispatches until the queue is empty, including messages that handlers post meanwhile, which is
// how the editor gets the rest of a long text. It does not wait, so a timer that is not yet due
// stays pending.
void pump() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Cuts the text at 511 characters, which is enough for titles, buttons and status lines. The
// editor is read with readRichText instead.
std::wstring textOf(HWND window) {
  wchar_t text[512]{};
  GetWindowTextW(window, text, 512);
  return text;
}

// Asks MCI itself and not the window's mci callbacks. A command that fails reads as "error", which
// is also how the tests see that the purrnotePlayback alias is not open.
std::wstring mciAnswer(const wchar_t* command) {
  wchar_t answer[64]{};
  if (mciSendStringW(command, answer, 64, nullptr)) return L"error";
  return answer;
}

// Has to select the range in order to ask for its format, so it moves the user's selection. Check
// the selection before calling this or timeCode.
CHARFORMAT2W formatAt(HWND editor, std::int32_t from, std::int32_t to) {
  CHARRANGE range{from, to};
  SendMessageW(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
  CHARFORMAT2W format{};
  format.cbSize = sizeof(format);
  SendMessageW(editor, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
  return format;
}

// Whether every character of [from, to) is drawn as a time code: underlined in the link colour.
bool timeCode(TranscriptWindow& window, std::int32_t from, std::int32_t to) {
  // For a mixed selection the control clears the mask bit of each attribute that varies. Testing
  // dwMask first therefore rejects a range that is only partly underlined or partly in the link
  // colour.
  const CHARFORMAT2W format = formatAt(window.state.editor, from, to);
  return (format.dwMask & CFM_UNDERLINE) && (format.dwEffects & CFE_UNDERLINE) &&
         (format.dwMask & CFM_COLOR) && format.crTextColor == transcriptColors(window.host.palette()).accent;
}

// The range is half-open, in the editor's own positions, which match offsets in
// state.transcriptText. Equal ends mean a bare caret.
CHARRANGE selectionOf(HWND editor) {
  CHARRANGE range{};
  SendMessageW(editor, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
  return range;
}

class TranscriptWindowTest : public ::testing::Test {
 protected:
  // Once for the suite: Windows refuses to register the same class name a second time for a
  // module.
  static void SetUpTestSuite() { App::registerWindowClasses(GetModuleHandleW(nullptr)); }

  void SetUp() override {
    std::filesystem::create_directories(wav.parent_path());
    // Ten seconds of stereo silence at the native rate.
    writeAll(wav, wavBytes(2, 24000, 16, 24000 * 4 * 10));
    // The hash has to be taken after the audio file is written, because the package is later
    // checked against it. The audio data is 24000 frames of 4 bytes for 10 seconds, 960000 bytes.
    draft.sourceSHA256 = hashFile(wav, {});
    draft.stereo = true;
    draft.duration = 10;
    // The first two segments overlap from 2 to 4 s and nothing is spoken from 5 to 6 s.
    draft.segments = {{1, 4, "Первая фраза", "microphone"},
                      {2, 5, "Ответ с поиском abc", "mac"},
                      {6, 8, "Последняя", "microphone"}};
  }
  // The window goes first, while app and the scratch folder still exist. Destroying it also closes
  // the player, which would otherwise keep the audio file open.
  void TearDown() override {
    if (AppSeam(app).transcript().isOpen()) DestroyWindow(AppSeam(app).transcript().state.window);
  }
  // The package must lie in "Transcripts" beside the audio file, where opening the recording looks
  // for it.
  void publish() { exportDraft(wav.parent_path() / L"Transcripts", draft); }
  // Opens the window and lets it take in the whole text, as it does while the user looks.
  void open() {
    // The empty directory and content leave it to the app to find the saved package, if there is
    // one.
    AppSeam(app).displayTranscript(wav.wstring(), true, {}, {});
    pump();
  }

  // A click on a span's time code the way a mouse makes it.
  void clickLink(const TranscriptSpan& span, int upOffset = 0) {
    const HWND editor = AppSeam(app).transcript().state.editor;
    CHARRANGE caret{span.linkStart, span.linkStart};
    // The link must be scrolled into view before its coordinates are asked for, or the click could
    // fall outside the visible part of the editor.
    SendMessageW(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
    SendMessageW(editor, EM_SCROLLCARET, 0, 0);
    POINTL at{};
    // Aims at the third character of the time code, then a few pixels into it, so that the point
    // does not sit on the border of the link.
    SendMessageW(editor, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), span.linkStart + 2);
    const LPARAM down = MAKELPARAM(at.x + 1, at.y + 3);
    const LPARAM up = MAKELPARAM(at.x + 1 + upOffset, at.y + 3);
    // Drops a press that an earlier step may have left, so the release below can only pair with
    // this press. Both mouse messages are sent, not posted, and are handled before SendMessageW
    // returns. A large upOffset moves only the release and makes the gesture a drag.
    AppSeam(app).transcript().cancelLinkPress();
    SendMessageW(editor, WM_LBUTTONDOWN, MK_LBUTTON, down);
    SendMessageW(editor, WM_LBUTTONUP, 0, up);
    pump();
  }

  // The order of the members matters: wav is built from folder, and app, declared last, is
  // destroyed before the folder.
  ScratchFolder folder;
  std::filesystem::path wav = folder / L"Рабочие" / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav";
  TranscriptDraft draft;
  App app;
};

TEST_F(TranscriptWindowTest, AReadyRecordingOpensWithItsLinesAndTimeCodeLinks) {
  publish();
  open();
  const TranscriptState& state = AppSeam(app).transcript().state;
  ASSERT_TRUE(AppSeam(app).transcript().isOpen());
  EXPECT_EQ(textOf(state.window), L"Purrnote — Транскрипт");
  wchar_t className[64]{};
  GetClassNameW(state.window, className, 64);
  EXPECT_STREQ(className, L"PurrnoteTranscript");
  EXPECT_EQ(state.packageDirectory, wav.parent_path() / L"Transcripts");
  ASSERT_EQ(state.spans.size(), 3u);
  // readRichText returns line breaks as \r\n, while state.transcriptText keeps a single \r. Text
  // from the two cannot be compared without converting one of them.
  const std::wstring shown = AppSeam(app).transcript().readRichText();
  EXPECT_NE(shown.find(L"\r\n[00:00:02,000] [Звук ПК] Ответ с поиском abc\r\n"), std::wstring::npos)
      << utf8(shown);
  for (const TranscriptSpan& span : state.spans) {
    EXPECT_TRUE(timeCode(AppSeam(app).transcript(), span.linkStart, span.linkEnd));
    EXPECT_FALSE(timeCode(AppSeam(app).transcript(), span.linkEnd, span.linkEnd + 1));
  }
  // Another theme redraws the time codes in its own link colour and the rest in its text colour.
  TranscriptWindow& transcript = AppSeam(app).transcript();
  const int before = transcript.host.palette();
  // Picks a palette that differs from the current one whichever that is. The number is captured by
  // value because the callback it came from is being replaced.
  transcript.host.palette = [before] { return before == 1 ? 2 : 1; };
  transcript.applyAppearance(false);
  // Redrawing must leave the text alone. The text read back is longer by one \n per line break:
  // one for each of the three lines and two after the caveat.
  EXPECT_EQ(transcript.readRichText().size(), state.transcriptText.size() + state.spans.size() + 2);
  for (const TranscriptSpan& span : state.spans) {
    EXPECT_TRUE(timeCode(transcript, span.linkStart, span.linkEnd));
    EXPECT_EQ(formatAt(state.editor, span.linkEnd, span.lineEnd).crTextColor,
              transcriptColors(transcript.host.palette()).text);
  }
  // The player opened the Cyrillic path and knows its length.
  EXPECT_EQ(state.mediaLength, 10000u);
  EXPECT_EQ(textOf(state.total), L"00:00:10");
  EXPECT_EQ(textOf(state.elapsed), L"00:00:00");
  EXPECT_TRUE(IsWindowEnabled(state.jump));
  // Opening it again only brings it forward.
  const HWND window = state.window;
  open();
  EXPECT_EQ(AppSeam(app).transcript().state.window, window);
}

TEST_F(TranscriptWindowTest, ClickingATimeCodeSeeksAndTheMciPositionFollows) {
  publish();
  open();
  const TranscriptState& state = AppSeam(app).transcript().state;
  ASSERT_EQ(state.mediaLength, 10000u);
  // The third segment starts at 6 s, so the player must stand at 6000 ms and the clock must
  // follow.
  clickLink(state.spans[2]);
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback position"), L"6000");
  EXPECT_EQ(textOf(state.elapsed), L"00:00:06");
  // A release far from the press is a drag, not a click; a release without a press is nothing.
  clickLink(state.spans[1], 100);
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback position"), L"6000");
  const HWND editor = state.editor;
  POINTL at{};
  SendMessageW(editor, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), state.spans[0].linkStart + 2);
  AppSeam(app).transcript().cancelLinkPress();
  SendMessageW(editor, WM_LBUTTONUP, 0, MAKELPARAM(at.x + 1, at.y + 3));
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback position"), L"6000");
  // Enter on a line seeks to it.
  CHARRANGE caret{state.spans[1].lineEnd, state.spans[1].lineEnd};
  // The caret is put at the end of the line, outside the link, because the whole line counts for
  // the keyboard. The second segment starts at 2 s.
  SendMessageW(editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  AppSeam(app).transcript().seekByText();
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback position"), L"2000");
}

TEST_F(TranscriptWindowTest, PlayPausesAndResumesWithTheButtonText) {
  publish();
  open();
  const TranscriptState& state = AppSeam(app).transcript().state;
  // 400 is the command of the play button. The message is sent straight to the window, as the
  // button would do when clicked.
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(400, BN_CLICKED), reinterpret_cast<LPARAM>(state.play));
  // The rest needs a device that really plays. Skipping returns from the test body here, and
  // TearDown still closes the window.
  if (mciAnswer(L"status purrnotePlayback mode") != L"playing")
    GTEST_SKIP() << "no sound device: MCI stays stopped without a sound server";
  EXPECT_EQ(textOf(state.play), L"Ⅱ");
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(400, BN_CLICKED), reinterpret_cast<LPARAM>(state.play));
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback mode"), L"paused");
  EXPECT_EQ(textOf(state.play), L"▶");
  // A time-code click while paused moves without playing.
  clickLink(state.spans[2]);
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback position"), L"6000");
  // Excludes only "playing", since a seek may leave the device either paused or stopped.
  EXPECT_NE(mciAnswer(L"status purrnotePlayback mode"), L"playing");
  // Closing the window has to close the player too: asking for the mode of an alias that is no
  // longer open is an error.
  DestroyWindow(state.window);
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback mode"), L"error");
}

TEST_F(TranscriptWindowTest, SearchCopyAndPlainMessages) {
  publish();
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  // Changing the text of the search field makes it notify its parent, so the search runs inside
  // this call and the selection can be read at once.
  SetWindowTextW(state.search, L"поиском ABC");
  const CHARRANGE found = selectionOf(state.editor);
  EXPECT_EQ(state.transcriptText.substr(found.cpMin, found.cpMax - found.cpMin), L"поиском abc");
  EXPECT_GT(found.cpMin, state.spans[1].linkEnd);

  // The clipboard owns the handle, so the text is copied into a string before the handle is
  // unlocked and the clipboard closed. A busy clipboard yields a text that matches no expectation,
  // so the test fails with a readable reason.
  const auto copied = [&] {
    AppSeam(app).transcript().copyText();
    if (!OpenClipboard(nullptr)) return std::wstring(L"(the clipboard is busy)");
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const std::wstring text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : L"";
    if (data) GlobalUnlock(data);
    CloseClipboard();
    return text;
  };
  // The copied text has \n line breaks, as transcriptText writes them, and not the returns of the
  // editor.
  EXPECT_EQ(utf8(copied()), transcriptText(draft.segments, false, false, ""));
  // With the speaker review's labels, each labelled line names its speaker after the time code.
  AppSeam(app).transcript().host.speakerLabels = [] {
    return std::vector<std::string>{"Ирина", "", "Ирина"};
  };
  // The labels are asked for when copying, so they show up without the window being rendered
  // again. They go by segment index, and the empty second one leaves its line with the source
  // alone.
  const std::wstring withLabels = copied();
  EXPECT_NE(
      withLabels.find(L"\n[00:00:01,000] [Ирина] [Микрофон] Первая фраза\n[00:00:02,000] [Звук ПК] Ответ"),
      std::wstring::npos)
      << utf8(withLabels);

  // Plain text carries no spans, so the highlight must go with them and the jump button has
  // nothing left to jump to.
  AppSeam(app).transcript().setText(L"Текст пока не готов.", {});
  EXPECT_TRUE(state.spans.empty());
  EXPECT_TRUE(state.highlighted.empty());
  EXPECT_FALSE(IsWindowEnabled(state.jump));
  EXPECT_EQ(AppSeam(app).transcript().readRichText(), L"Текст пока не готов.");
}

TEST_F(TranscriptWindowTest, WithoutAPackageItFollowsTheDraftTheLiveTextOrTheQueue) {
  open();
  TranscriptWindow& window = AppSeam(app).transcript();
  EXPECT_EQ(window.readRichText(), L"Текст пока не готов.");
  // Two different states: an empty list means that recognition is running but has no text yet,
  // while no value means that there is no live text at all. The callbacks capture by reference, so
  // each update() sees the current values.
  std::optional<std::vector<Segment>> live = std::vector<Segment>{};
  bool queued = false;
  window.host.liveSegments = [&](const std::wstring&) { return live; };
  window.host.queued = [&](const std::wstring&) { return queued; };
  window.update();
  EXPECT_EQ(window.readRichText(), L"Распознавание речи…");
  live->push_back({0.5, 1, "Живой текст", "microphone"});
  window.update();
  EXPECT_NE(window.readRichText().find(L"[00:00:00,500] [Микрофон] Живой текст"), std::wstring::npos);
  // More text arrives: the reader's place is kept.
  const int first = static_cast<int>(SendMessageW(window.state.editor, EM_GETFIRSTVISIBLELINE, 0, 0));
  // Arrives at the end, so the old text stays a prefix of the new one and the first visible line
  // can stay the same.
  live->push_back({1.5, 2, "Ещё", "mac"});
  window.update();
  ASSERT_EQ(window.state.spans.size(), 2u);
  EXPECT_EQ(SendMessageW(window.state.editor, EM_GETFIRSTVISIBLELINE, 0, 0), first);
  std::wstring expected;
  // transcriptText ends lines with \n and the editor is read back with \r\n, so the expected text
  // gets a \r before each \n.
  for (const wchar_t c : utf16(transcriptText(*live, false, false, ""))) {
    if (c == L'\n') expected += L'\r';
    expected += c;
  }
  EXPECT_EQ(window.readRichText(), expected);
  for (const TranscriptSpan& span : window.state.spans) {
    EXPECT_TRUE(timeCode(window, span.linkStart, span.linkEnd));
    EXPECT_FALSE(timeCode(window, span.linkEnd, span.lineEnd));
  }
  // With no live text, the queue decides what is shown.
  live.reset();
  queued = true;
  window.update();
  EXPECT_EQ(window.readRichText(), L"В очереди");
  // The recording is still queued, so the three spans below show that a draft wins over the queue.
  // The callback answers for this recording's path alone.
  window.host.draft = [&](const std::wstring& path) -> std::optional<TranscriptDraft> {
    if (path == wav.wstring()) return draft;
    return std::nullopt;
  };
  window.update();
  EXPECT_EQ(window.state.spans.size(), 3u);
}

TEST_F(TranscriptWindowTest, ALongTranscriptGoesInPieceByPieceAndEndsWhole) {
  // Does not use open(), whose pump() would run the fill to its end before the first look.
  AppSeam(app).displayTranscript(wav.wstring(), true, {}, {});
  TranscriptWindow& window = AppSeam(app).transcript();
  const TranscriptState& state = window.state;
  std::optional<std::vector<Segment>> live = std::vector<Segment>{};
  for (int i = 0; i < 1500; ++i)
    live->push_back({i * 2.0, i * 2.0 + 1.5, "Фраза номер " + std::to_string(i) + " о сроках", "microphone"});
  window.host.liveSegments = [&](const std::wstring&) { return live; };
  // Without GTL_USECRLF each paragraph break counts as one character. That makes the length
  // comparable with state.filled, an offset into text with single returns. 1200 is the UTF-16 code
  // page.
  const auto editorText = [&] {
    GETTEXTLENGTHEX how{GTL_PRECISE | GTL_NUMCHARS, 1200};
    return static_cast<std::size_t>(
        SendMessageW(state.editor, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&how), 0));
  };
  const auto expected = [&] {
    std::wstring text;
    for (const wchar_t c : utf16(transcriptText(*live, false, false, ""))) {
      if (c == L'\n') text += L'\r';
      text += c;
    }
    return text;
  };
  // Samples every 97th span and then the last one, where text after the link must not look like a
  // link. timeCode moves the selection, so this runs only after the scroll position and the search
  // result have been checked.
  const auto linksDrawn = [&] {
    for (std::size_t i = 0; i < state.spans.size(); i += 97)
      if (!timeCode(window, state.spans[i].linkStart, state.spans[i].linkEnd)) return false;
    return timeCode(window, state.spans.back().linkStart, state.spans.back().linkEnd) &&
           !timeCode(window, state.spans.back().linkEnd, state.spans.back().lineEnd);
  };

  // Only the first lines go in at once; the editor holds exactly what the window says it does.
  window.update();
  // Some text must be there right away, but less than a quarter of it, or the checks below would
  // not be looking at a fill under way.
  ASSERT_GT(state.filled, 0u);
  EXPECT_LT(state.filled, state.transcriptText.size() / 4);
  EXPECT_EQ(editorText(), state.filled);
  // Live text arriving during the fill joins it, and the reader's place stays where it was.
  POINT place{0, 300};
  SendMessageW(state.editor, EM_SETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&place));
  // Read back because the control may settle on another position than the one asked for; the later
  // comparison needs the real one.
  SendMessageW(state.editor, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&place));
  // Starts after the last of the 1500 phrases, which begins at 2998 s, so the new line belongs at
  // the end of the text still being filled in.
  live->push_back({3000, 3001, "Последняя живая фраза", "mac"});
  window.update();
  EXPECT_LT(state.filled, state.transcriptText.size());
  pump();
  EXPECT_EQ(state.filled, state.transcriptText.size());
  POINT after{};
  SendMessageW(state.editor, EM_GETSCROLLPOS, 0, reinterpret_cast<LPARAM>(&after));
  EXPECT_EQ(after.y, place.y);
  // Guards the comparison above: two positions of 0 would be equal even if the scroll had never
  // taken effect.
  EXPECT_GT(after.y, 0);
  EXPECT_EQ(window.readRichText(), expected());
  EXPECT_TRUE(linksDrawn());

  // Another text replaces a fill under way, and a search for its last line finds it at once.
  live->erase(live->begin(), live->begin() + 10);
  // The first ten lines are gone as well, so the new text does not continue the old one and the
  // editor has to start over.
  live->back().text = "Совсем другая последняя фраза";
  window.update();
  ASSERT_LT(state.filled, state.transcriptText.size());
  // The match lies in the last line, beyond what has been filled in. The editor can only select it
  // if the text up to there goes in first, before any message is pumped.
  SetWindowTextW(state.search, L"другая ПОСЛЕДНЯЯ");
  const CHARRANGE found = selectionOf(state.editor);
  // Position in the editor and offset in the string must agree: the match is 6 + 1 + 9 = 16
  // characters long.
  EXPECT_EQ(found.cpMin, static_cast<LONG>(state.transcriptText.find(L"другая последняя")));
  EXPECT_EQ(found.cpMax - found.cpMin, 16);
  pump();
  EXPECT_EQ(window.readRichText(), expected());
  EXPECT_TRUE(linksDrawn());
}

TEST_F(TranscriptWindowTest, ExportCopiesTheCompletePackageOrPublishesTheDraft) {
  publish();
  open();
  const ScratchFolder target;
  const std::filesystem::path exported = AppSeam(app).transcript().exportTo(target.path());
  ASSERT_FALSE(exported.empty());
  // The folder name is the 20-character prefix followed by 36 more characters.
  EXPECT_EQ(exported.filename().wstring().rfind(L"Purrnote-Transcript-", 0), 0u);
  EXPECT_EQ(exported.filename().wstring().size(), 20u + 36u);
  for (const wchar_t* name : {L"transcript.txt", L"transcript.srt", L"transcript.json"})
    EXPECT_EQ(readAll(exported / name), readAll(wav.parent_path() / L"Transcripts" / name)) << utf8(name);
  EXPECT_TRUE(hasCompleteTranscript(exported, draft.sourceSHA256));

  // A package that lost a file after opening: nothing is left behind.
  std::filesystem::remove(wav.parent_path() / L"Transcripts" / L"transcript.srt");
  EXPECT_EQ(failureOf([&] { AppSeam(app).transcript().exportTo(target.path()); }),
            "Не удалось экспортировать транскрипт.");
  // The one entry is the folder of the first, successful export; the failed one must have removed
  // its own.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.path()),
                          std::filesystem::directory_iterator()),
            1);

  // Without a package only an unsaved draft can be exported.
  DestroyWindow(AppSeam(app).transcript().state.window);
  std::filesystem::remove_all(wav.parent_path() / L"Transcripts");
  open();
  // With neither a package nor a draft the result is an empty path and no exception, unlike the
  // damaged package above.
  EXPECT_TRUE(AppSeam(app).transcript().exportTo(target.path()).empty());
  AppSeam(app).transcript().host.draft = [&](const std::wstring&) -> std::optional<TranscriptDraft> {
    return draft;
  };
  // A draft goes out as a complete package of its own, tied to the recording by the same hash.
  const std::filesystem::path fromDraft = AppSeam(app).transcript().exportTo(target.path());
  EXPECT_TRUE(hasCompleteTranscript(fromDraft, draft.sourceSHA256));
}

// Each file format is written from what the window shows: the recording's title and date, the
// package's lines with the review's labels, or a draft's lines with their sources.
TEST_F(TranscriptWindowTest, ExportWritesEachFileFormatUnderTheRecordingsTitle) {
  // The package and the title are both saved before the window opens. The title contains ":" and
  // "?", which Windows does not allow in file names, so they are dropped from the name and kept in
  // the heading of the Markdown file.
  publish();
  saveRecordingTitle(wav, L"Планёрка: «Q3»?");
  open();
  AppSeam(app).transcript().host.speakerLabels = [] {
    return std::vector<std::string>{"Ирина", "", "Ирина"};
  };
  const ScratchFolder target;
  const auto exported = [&](ExportFormat format) {
    return AppSeam(app).transcript().exportTo(target.path(), format);
  };
  const std::filesystem::path vtt = exported(ExportFormat::subtitles);
  EXPECT_EQ(vtt.filename(), L"Планёрка «Q3».vtt");
  // The first line carries its speaker's label. The second label is empty, so the name of its
  // source takes that place. Times have a dot before the milliseconds here, not the comma of the
  // window.
  EXPECT_NE(readAll(vtt).find("\n00:00:01.000 --> 00:00:04.000\n<v Ирина>Первая фраза\n\n2\n"
                              "00:00:02.000 --> 00:00:05.000\n<v Звук ПК>Ответ с поиском abc\n"),
            std::string::npos)
      << readAll(vtt);
  const std::string markdown = readAll(exported(ExportFormat::markdown));
  EXPECT_EQ(markdown.rfind("# Планёрка: «Q3»?\n\n- Дата: ", 0), 0u) << markdown;
  EXPECT_NE(markdown.find("- Длительность: 00:00:10\n"), std::string::npos) << markdown;
  // A docx file is a zip archive, so it is unpacked and its main part searched. An empty fault
  // means that the archive could be read.
  const testing::ReadZip docx = testing::readZip(readAll(exported(ExportFormat::document)));
  ASSERT_EQ(docx.fault, "");
  EXPECT_NE(docx.files.at("word/document.xml")
                .find("Ирина:</w:t></w:r><w:r><w:t xml:space=\"preserve\"> Последняя"),
            std::string::npos);
  // A second export of the same format never replaces the first.
  EXPECT_EQ(exported(ExportFormat::subtitles).filename(), L"Планёрка «Q3» (2).vtt");

  // Without a package, an unsaved draft: its lines keep their sources.
  DestroyWindow(AppSeam(app).transcript().state.window);
  std::filesystem::remove_all(wav.parent_path() / L"Transcripts");
  open();
  // The package is deleted and no draft is offered yet, so there is nothing to write and the path
  // is empty.
  EXPECT_TRUE(exported(ExportFormat::markdown).empty());
  AppSeam(app).transcript().host.draft = [&](const std::wstring&) -> std::optional<TranscriptDraft> {
    return draft;
  };
  EXPECT_NE(readAll(exported(ExportFormat::markdown)).find("`00:00:01,000` **Микрофон:** Первая фраза"),
            std::string::npos);
}

TEST_F(TranscriptWindowTest, ALongTextKeepsItsLinksBeyondSixtyFourThousandCharacters) {
  // Each line takes 17 UTF-16 units, since the emoji counts as two, so this one segment holds
  // 110500 units and pushes the next link past the 16-bit range.
  std::string first;
  for (int i = 0; i < 6500; ++i) first += "Первая 😺 строка\n";
  // The third segment, from the other channel, started before the second.
  draft.segments = {
      {0, 1.5, first, "microphone"}, {2, 5, "Вторая и поиск abc", "mac"}, {1.8, 3, "Третья", "microphone"}};
  publish();
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  const TranscriptSpan second = state.spans.at(1);
  EXPECT_GT(second.linkStart, 65535);
  EXPECT_EQ(state.transcriptText.substr(second.linkStart, second.linkEnd - second.linkStart),
            L"00:00:02,000");
  EXPECT_TRUE(timeCode(AppSeam(app).transcript(), second.linkStart, second.linkEnd));
  EXPECT_FALSE(timeCode(AppSeam(app).transcript(), second.linkEnd, second.linkEnd + 1));

  SetWindowTextW(state.search, L"поиск abc");
  const CHARRANGE found = selectionOf(state.editor);
  // The length of "поиск abc", 5 + 1 + 3. A position cut to 16 bits would put the match before the
  // link and fail the next check.
  EXPECT_EQ(found.cpMax - found.cpMin, 9);
  EXPECT_GT(found.cpMin, second.linkEnd);

  // "Перейти к записи" at 2 s: both lines playing then, the earlier start on top, the
  // selection untouched.
  CHARRANGE caret{5, 5};
  SendMessageW(state.editor, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  AppSeam(app).transcript().seekPlayback(2000, false);
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(406, BN_CLICKED), reinterpret_cast<LPARAM>(state.jump));
  // At 2 s the first segment, which ended at 1.5, is over. The other two are playing and are
  // listed by start: 1.8 before 2.
  EXPECT_EQ(state.highlighted, (std::vector<std::size_t>{2, 1}));
  // Near the end the editor stops scrolling before the line reaches the top.
  EXPECT_LE(SendMessageW(state.editor, EM_GETFIRSTVISIBLELINE, 0, 0),
            SendMessageW(state.editor, EM_EXLINEFROMCHAR, 0, state.spans[2].lineStart));
  EXPECT_GT(SendMessageW(state.editor, EM_GETFIRSTVISIBLELINE, 0, 0), 5999);
  // Has to come before the next line, because formatAt selects the range it looks at.
  EXPECT_EQ(selectionOf(state.editor).cpMin, 5);
  // The colour is a COLORREF with blue in the highest byte: red 0xE5, green 0xEF, blue 0xFF.
  EXPECT_EQ(formatAt(state.editor, second.lineStart, second.lineEnd).crBackColor, 0xFFEFE5u);

  // The same text with a later end only updates the span.
  const std::wstring before = state.transcriptText;
  // A line prints only its start, so a new end leaves the text identical and the highlight can
  // stay.
  draft.segments[1].end = 5.3;
  AppSeam(app).transcript().render(draft.segments, false, "");
  EXPECT_EQ(state.spans[1].end, 5.3);
  EXPECT_EQ(state.highlighted, (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(state.transcriptText, before);
}

// The player's failures, with a scripted MCI device.
TEST_F(TranscriptWindowTest, PlayerFailuresShowTheirMessage) {
  publish();
  struct Case {
    const wchar_t* failing;  // the command prefix that fails
    const wchar_t* action;
    std::wstring status;
  };
  // The second field says what has to happen after opening to reach the failing command. For
  // "open" that is nothing, since opening the window already opens the player and asks for its
  // length.
  const Case cases[] = {
      {L"open", L"open", L"Не удалось открыть аудио. Нажмите ▶, чтобы повторить."},
      {L"status purrnotePlayback length", L"open", L"Не удалось открыть аудио. Нажмите ▶, чтобы повторить."},
      {L"status purrnotePlayback mode", L"refresh", L"Проигрыватель недоступен. Нажмите ▶, чтобы повторить."},
      {L"play", L"play", L"Проигрыватель недоступен. Нажмите ▶, чтобы повторить."},
      {L"seek", L"seek", L"Не удалось изменить позицию."},
  };
  for (const Case& c : cases) {
    // Stands for the device: whether the alias is open, as the window would learn it from MCI.
    bool aliasOpen = false;
    const std::wstring failing = c.failing;
    AppSeam(app).transcript().mci.open = [&] { return aliasOpen; };
    // A command that begins with the failing prefix returns a non-zero code before it can change
    // aliasOpen. When the length query fails, the alias is therefore already open and the window
    // has to close it again.
    AppSeam(app).transcript().mci.send = [&](const std::wstring& command, std::wstring* answer) -> DWORD {
      if (command.rfind(failing, 0) == 0) return 263;
      if (command.rfind(L"open", 0) == 0) aliasOpen = true;
      if (command.rfind(L"close", 0) == 0) aliasOpen = false;
      if (answer)
        *answer = command.ends_with(L"length") ? L"10000" : command.ends_with(L"mode") ? L"stopped" : L"0";
      return 0;
    };
    // The callbacks must be in place by now, because the player is opened along with the window.
    open();
    TranscriptState& state = AppSeam(app).transcript().state;
    if (std::wstring(c.action) == L"refresh") AppSeam(app).transcript().updatePlayback();
    if (std::wstring(c.action) == L"play")
      SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(400, BN_CLICKED),
                   reinterpret_cast<LPARAM>(state.play));
    if (std::wstring(c.action) == L"seek") clickLink(state.spans[1]);
    EXPECT_EQ(textOf(state.status), c.status) << utf8(failing);
    // A failed seek leaves the player open. After the other failures it counts as closed, so the
    // length, the total time and the slider are reset.
    if (c.status != L"Не удалось изменить позицию.") {
      EXPECT_EQ(state.mediaLength, 0u);
      EXPECT_EQ(textOf(state.total), L"—");
      EXPECT_FALSE(IsWindowEnabled(state.slider));
    }
    // Stays inside the loop, while the variables that the callbacks hold by reference still exist.
    // Whichever command failed, the alias must be closed once the window is gone.
    DestroyWindow(state.window);
    EXPECT_FALSE(aliasOpen);
  }
}

TEST_F(TranscriptWindowTest, PlaybackIsLockedWhileRecording) {
  publish();
  // Sets the flag directly, without a capture running, and before open(), so the window meets the
  // lock on its first look.
  AppSeam(app).recorder().state().capturing = true;
  open();
  const TranscriptState& state = AppSeam(app).transcript().state;
  EXPECT_EQ(textOf(state.status), L"Воспроизведение недоступно во время записи.");
  EXPECT_FALSE(IsWindowEnabled(state.play));
  EXPECT_FALSE(IsWindowEnabled(state.jump));
  EXPECT_EQ(state.mediaLength, 0u);
  // The time codes are still drawn, but a click must not open the player: the alias stays unknown
  // to MCI.
  clickLink(state.spans[1]);
  EXPECT_EQ(mciAnswer(L"status purrnotePlayback mode"), L"error");
}

// The window was open on a recording without text when its job published: it takes the package.
// A later result that could not be published makes it drop that package for the draft.
TEST_F(TranscriptWindowTest, AnOpenWindowTakesTheNewPackageOfItsRecording) {
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  EXPECT_EQ(AppSeam(app).transcript().readRichText(), L"Текст пока не готов.");
  publish();
  TranscriptContent content;
  // Fetches both the package directory and its content, so the window can be handed a result that
  // is already loaded.
  const std::wstring directory = savedTranscript(wav, true, &content);
  ASSERT_FALSE(directory.empty());
  const HWND window = state.window;
  AppSeam(app).displayTranscript(wav.wstring(), true, directory, content);
  EXPECT_EQ(state.window, window) << "the same window, not a new one";
  EXPECT_EQ(state.packageDirectory, std::filesystem::path(directory));
  ASSERT_EQ(state.spans.size(), 3u);
  // "Открыть" on its row looks the package up itself.
  AppSeam(app).transcript().forgetPackage();
  // The package still lies on the disk, but update() does not search for it again, so the lines
  // disappear. Only displaying the recording with an empty directory, as below, looks it up once
  // more.
  AppSeam(app).transcript().update();
  EXPECT_TRUE(state.spans.empty());
  AppSeam(app).displayTranscript(wav.wstring(), true, {}, {});
  EXPECT_EQ(state.packageDirectory, std::filesystem::path(directory));
  EXPECT_EQ(state.spans.size(), 3u);
}

// What fails inside the transcript window reaches the panel's status line.
TEST_F(TranscriptWindowTest, FailuresInsideTheWindowAreShownInThePanelsStatusLine) {
  publish();
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  // Stands in for the dialog. The exception must be turned into a status text within the handling
  // of the button's message, or it would come out of the SendMessageW call below.
  AppSeam(app).transcript().host.pickExport = [](HWND, ExportFormat) -> std::optional<ExportRequest> {
    throw std::runtime_error("Не удалось открыть диалог выбора.");
  };
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(405, BN_CLICKED),
               reinterpret_cast<LPARAM>(state.exporter));
  EXPECT_EQ(AppSeam(app).window().state().status, L"Не удалось открыть диалог выбора.");
  const ScratchFolder target;
  // Records which format each later call was offered first. answer is captured by reference, so
  // the test can change the reply between clicks.
  std::vector<ExportFormat> offered;
  ExportRequest answer{target.path(), ExportFormat::package};
  AppSeam(app).transcript().host.pickExport = [&](HWND, ExportFormat preselected) {
    offered.push_back(preselected);
    return answer;
  };
  // Makes the package incomplete after the window has opened it, so the export fails on the way.
  std::filesystem::remove(wav.parent_path() / L"Transcripts" / L"transcript.json");
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(405, BN_CLICKED),
               reinterpret_cast<LPARAM>(state.exporter));
  EXPECT_EQ(AppSeam(app).window().state().status, L"Не удалось экспортировать транскрипт.");
  EXPECT_TRUE(std::filesystem::is_empty(target.path())) << "nothing half-written is left";
  // The dialog offers first the format chosen last, also when that export failed.
  answer = {target / L"gone", ExportFormat::subtitles};
  // Fails because the folder "gone" does not exist; this click is still offered the package, the
  // previous choice.
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(405, BN_CLICKED),
               reinterpret_cast<LPARAM>(state.exporter));
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(405, BN_CLICKED),
               reinterpret_cast<LPARAM>(state.exporter));
  // Three clicks: the first gets the default, the second the package chosen on the first, the
  // third the subtitles chosen on the second. The dialog that threw is not in the list, as it
  // recorded nothing.
  EXPECT_EQ(offered, (std::vector<ExportFormat>{ExportFormat::package, ExportFormat::package,
                                                ExportFormat::subtitles}));
  EXPECT_TRUE(std::filesystem::is_empty(target.path()));
}

TEST_F(TranscriptWindowTest, AMissingAudioFileCanBeRetriedAFolderCannot) {
  publish();
  std::filesystem::remove(wav);
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  EXPECT_EQ(textOf(state.status), L"Не удалось открыть аудио. Нажмите ▶, чтобы повторить.");
  // The button stays enabled after this failure because it is the way to try again.
  EXPECT_TRUE(IsWindowEnabled(state.play));
  // The file is back: ▶ opens it.
  writeAll(wav, wavBytes(2, 24000, 16, 24000 * 4 * 10));
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(400, BN_CLICKED), reinterpret_cast<LPARAM>(state.play));
  EXPECT_EQ(state.mediaLength, 10000u);
  EXPECT_EQ(textOf(state.status), L"");
  DestroyWindow(state.window);

  // The path now exists but is a folder, which another try could not cure, so the message differs
  // and the button is disabled. The window was destroyed first, so that the player no longer holds
  // the file.
  std::filesystem::remove(wav);
  std::filesystem::create_directory(wav);
  open();
  EXPECT_EQ(textOf(AppSeam(app).transcript().state.status), L"Аудиофайл недоступен.");
  EXPECT_FALSE(IsWindowEnabled(AppSeam(app).transcript().state.play));
}

TEST_F(TranscriptWindowTest, SearchFindsLowerCaseRussianAndSelectsIt) {
  draft.segments[1].text = "Кот и Ёжик";
  publish();
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  // The second word is typed with "е" and in lower case, yet the selection must cover the text as
  // written, "Ёжик".
  for (const wchar_t* wanted : {L"кот", L"ежик"}) {
    SetWindowTextW(state.search, wanted);
    const CHARRANGE found = selectionOf(state.editor);
    EXPECT_EQ(state.transcriptText.substr(found.cpMin, found.cpMax - found.cpMin),
              std::wstring(wanted) == L"кот" ? L"Кот" : L"Ёжик");
  }
}

// Search and "Перейти к записи" bring the line they found to the top of the editor, exactly, from
// above and from below.
TEST_F(TranscriptWindowTest, SearchAndTheJumpPutTheirLineOnTop) {
  // A hundred lines, far more than fit on a page, start 90 ms apart and last 50 ms, so all of them
  // end within the ten seconds of audio.
  draft.segments.clear();
  for (int i = 0; i < 100; ++i)
    draft.segments.push_back({i * 0.09, i * 0.09 + 0.05,
                              "Строка " + std::to_string(i) + (i == 50 ? " искомая" : ""), "microphone"});
  publish();
  open();
  TranscriptState& state = AppSeam(app).transcript().state;
  const auto firstShown = [&] { return SendMessageW(state.editor, EM_GETFIRSTVISIBLELINE, 0, 0); };
  const auto lineOfSpan = [&](std::size_t index) {
    return SendMessageW(state.editor, EM_EXLINEFROMCHAR, 0, state.spans.at(index).lineStart);
  };
  SetWindowTextW(state.search, L"искомая");
  EXPECT_EQ(firstShown(), lineOfSpan(50));
  AppSeam(app).transcript().seekPlayback(70 * 90 + 20, false);
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(406, BN_CLICKED), reinterpret_cast<LPARAM>(state.jump));
  EXPECT_EQ(state.highlighted, (std::vector<std::size_t>{70}));
  EXPECT_EQ(firstShown(), lineOfSpan(70));
  AppSeam(app).transcript().seekPlayback(15 * 90 + 20, false);
  SendMessageW(state.window, WM_COMMAND, MAKEWPARAM(406, BN_CLICKED), reinterpret_cast<LPARAM>(state.jump));
  EXPECT_EQ(firstShown(), lineOfSpan(15));
}

// Text taller than 65 535 pixels goes in below the reader, who stays on the same line.
TEST_F(TranscriptWindowTest, TheReadersPlaceStaysWhileALongTextGoesIn) {
  // 5000 lines packed 2 ms apart, so that the last still starts before the audio ends, at 9.998 s.
  draft.segments.clear();
  for (int i = 0; i < 5000; ++i)
    draft.segments.push_back({i * 0.002, i * 0.002 + 0.001, "Строка " + std::to_string(i), "microphone"});
  publish();
  // Called directly and not through open(), since pump() would finish the fill before the reader
  // has taken a place.
  AppSeam(app).displayTranscript(wav.wstring(), true, {}, {});
  TranscriptState& state = AppSeam(app).transcript().state;
  ASSERT_LT(state.filled, state.transcriptText.size()) << utf8(state.transcriptText);
  SetWindowTextW(state.search, L"Строка 40");
  const auto line = SendMessageW(state.editor, EM_EXLINEFROMCHAR, 0, state.spans.at(40).lineStart);
  ASSERT_EQ(SendMessageW(state.editor, EM_GETFIRSTVISIBLELINE, 0, 0), line);
  pump();
  EXPECT_EQ(state.filled, state.transcriptText.size());
  EXPECT_EQ(SendMessageW(state.editor, EM_GETFIRSTVISIBLELINE, 0, 0), line);
}

// A recording starts while the window is open: its player closes and it says why.
TEST_F(TranscriptWindowTest, StartingARecordingLocksTheOpenPlayer) {
  publish();
  // A capture thread that records nothing and waits for its stop.
  App recorder([](Capture& capture, std::shared_ptr<Recording> recording, CaptureSink) {
    while (!capture.stopFlag) Sleep(5);
    // The recording may be null. The loop above ends only once stopFlag is set, so the test must
    // stop this recorder itself.
    if (recording) recording->stopped = true;
  });
  AppSeam(recorder).displayTranscript(wav.wstring(), true, {}, {});
  const TranscriptState& state = recorder.transcript().state;
  // The player must really be open first, or a length of 0 after the start would prove nothing.
  ASSERT_EQ(state.mediaLength, 10000u);
  AppSeam(recorder).startSegment(folder.path());
  EXPECT_EQ(state.mediaLength, 0u);
  EXPECT_EQ(textOf(state.status), L"Воспроизведение недоступно во время записи.");
  EXPECT_FALSE(IsWindowEnabled(state.play));
  // Ends the capture while recorder is still alive; TearDown looks after the fixture's app and not
  // this one.
  recorder.stopEverything();
}

}  // namespace
}  // namespace purrnote
