/*
 * Runs a real panel inside the test process over two scratch folders and checks the recent list it
 * builds. A test puts recordings on disk first, then open() creates the panel and waits for the
 * first scan. After that, commands are sent to the panel and its controls, its rows and the disk
 * are inspected. Scans and moves finish on other threads and reach the app through this thread's
 * message queue, so results appear when settle() or pumpUntil() dispatches messages, not when a
 * command returns.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/panel/panel_layout.h"
#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "app/run/recording_scene.h"
#include "library/titles.h"
#include "storage/sha256.h"
#include "storage/transcript_package.h"
#include "tests/app/support/panel_driver.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;
using testing::setFileTime;
using testing::wavBytes;
using testing::writeAll;

// Text longer than 255 characters is cut to fit the buffer. A null window gives an empty string,
// because the buffer starts zeroed.
std::wstring textOf(HWND window) {
  wchar_t text[256]{};
  GetWindowTextW(window, text, 256);
  return text;
}

// A real panel in this process over two scratch destinations.
class HistoryPanel : public ::testing::Test {
 protected:
  // Window classes belong to the process, so registering them once serves the whole suite.
  static void SetUpTestSuite() { App::registerWindowClasses(GetModuleHandleW(nullptr)); }
  // The settings are filled in before open() so that the first scan already reads the scratch
  // folders. The model path names a file that is not created, which keeps the rows without a ready
  // text at "Настроить модель" and makes queued jobs wait.
  void SetUp() override {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(personal);
    AppSeam(app).settings().destinations = {work, personal};
    AppSeam(app).settings().modelPath = root / L"нет модели.bin";
  }
  // Closes whichever windows the test left open, then removes the remaining messages without
  // dispatching them, so nothing queued on this thread, a WM_QUIT included, reaches the next test.
  void TearDown() override {
    if (AppSeam(app).transcript().isOpen()) DestroyWindow(AppSeam(app).transcript().state.window);
    if (IsWindow(app.panel())) DestroyWindow(app.panel());
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  // Dispatches messages until done() holds or 20 seconds have passed. A timeout is not reported,
  // so the caller has to assert the state it waited for. The short sleep keeps the loop from
  // spinning while workers run.
  void pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG msg;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Waits for the refresh the last action asked for.
  void settle() {
    // The scanner settles once its result has been taken, not when the worker ends, so the rows
    // are already replaced here. The second loop handles messages which that update may have
    // posted.
    pumpUntil([&] { return AppSeam(app).recent().scanner().settled(); });
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Recordings meant for the first scan must be on disk before this call. The assertion leaves
  // just this helper when it fails, not the test that called it.
  void open() {
    ASSERT_TRUE(app.createPanel(GetModuleHandleW(nullptr)));
    app.resize();
    settle();
  }
  // Gives the text shown for each row, so an untitled recording appears under its date rather than
  // as an empty string.
  std::vector<std::wstring> titles() const {
    std::vector<std::wstring> found;
    for (const Row& row : app.recent().rows()) found.push_back(displayTitle(row));
    return found;
  }
  // The command handler has run by the time this returns, but a refresh it asked for has not
  // landed. Call settle() before looking at reordered rows.
  void click(int id) { SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

  // Order matters: the paths below are built from root, and app, declared last, is destroyed
  // before the folders it works in.
  ScratchFolder root;
  std::filesystem::path work = root / L"Рабочие";
  std::filesystem::path personal = root / L"Личные";
  App app;
};

// Twelve recordings compete for ten rows. The eight old ones share minute 0, and equal times put
// the greater path first, so "Яша 17" down to "Яша 12" stay and 11 and 10 drop out.
TEST_F(HistoryPanel, RowsOfBothFoldersWithTheirStatesButtonsAndSortOrders) {
  const std::wstring longTitle = L"Очень длинное название встречи " + std::wstring(200, L'ж');
  const std::filesystem::path ready =
      putRecording(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 5, L"Январь");
  putPackage(ready, {{0.25, 0.75, "Готовый текст", "microphone"}}, 1);
  putRecording(personal / L"b.wav", 4, L"Апрель");
  putRecording(personal / L"c.wav", 3, longTitle);
  putRecording(work / L"d.wav", 2);
  for (WORD minute = 10; minute < 18; ++minute)
    putRecording(work / (L"старая " + std::to_wstring(minute) + L".wav"), 0,
                 L"Яша " + std::to_wstring(minute));
  open();

  ASSERT_EQ(AppSeam(app).recent().rows().size(), 10u);
  EXPECT_EQ(AppSeam(app).recent().rows()[0].path, normalPath(ready));
  EXPECT_EQ(AppSeam(app).recent().rows()[0].folderLabel, L"Рабочие");
  EXPECT_EQ(AppSeam(app).recent().rows()[1].folderLabel, L"Личные");
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 231)), L"Дата ↓");
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 234)), L"Название");
  // A ready row opens; without a model the others offer its setup.
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 300)), L"Открыть");
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 301)), L"Настроить модель");
  // Row buttons take ids 300 to 309, one for each of the ten rows, so 310 must not exist.
  EXPECT_EQ(GetDlgItem(app.panel(), 310), nullptr);
  RECT button{};
  GetWindowRect(GetDlgItem(app.panel(), 309), &button);
  // Turns screen coordinates into panel coordinates; the count of 2 treats the rectangle as its
  // two corner points.
  MapWindowPoints(nullptr, app.panel(), reinterpret_cast<POINT*>(&button), 2);
  // Rows are 18 units apart starting at 390, so the tenth button is at 390 + 162 = 552 at 96 dpi
  // and at 828 at 144 dpi.
  EXPECT_EQ(button.top, MulDiv(390 + 18 * 9, AppSeam(app).window().state().dpi, 96));
  EXPECT_EQ(button.left, MulDiv(479, AppSeam(app).window().state().dpi, 96));

  click(control::sortByTitle);
  settle();
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 234)), L"Название ↑");
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 231)), L"Дата");
  // The untitled row sorts by its date text, before any letter.
  EXPECT_EQ(titles()[0], AppSeam(app).recent().rows()[0].date);
  EXPECT_EQ(titles()[1], L"Апрель");
  EXPECT_EQ(titles()[2], longTitle);
  EXPECT_EQ(titles()[3], L"Январь");
  click(control::sortByTitle);
  settle();
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 234)), L"Название ↓");
  // Descending order mirrors the list: six "Яша" rows fill 0 to 5, then "Январь" at 6, the long
  // title at 7, "Апрель" at 8 and the dated row last.
  EXPECT_EQ(titles()[8], L"Апрель");
  EXPECT_EQ(titles()[0], L"Яша 17");
  click(control::sortByFolder);
  settle();
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 232)), L"Папка ↑");
  EXPECT_EQ(AppSeam(app).recent().rows()[0].folderLabel, L"Личные");
  // The two rows of "Личные" come first, so index 2 is where "Рабочие" begins.
  EXPECT_EQ(AppSeam(app).recent().rows()[2].folderLabel, L"Рабочие");
  click(control::sortByDate);
  settle();
  EXPECT_EQ(textOf(GetDlgItem(app.panel(), 231)), L"Дата ↓");
  EXPECT_EQ(AppSeam(app).recent().rows()[0].path, normalPath(ready));

  // The ready row opens its lines with time codes.
  click(control::firstHistoryRow);
  // No settle() is needed: the transcript window opens within the click itself.
  ASSERT_TRUE(AppSeam(app).transcript().isOpen());
  EXPECT_TRUE(AppSeam(app).transcript().shows(normalPath(ready)));
  ASSERT_EQ(AppSeam(app).transcript().state.spans.size(), 1u);
  EXPECT_NE(AppSeam(app).transcript().readRichText().find(L"[00:00:00,250] [Микрофон] Готовый текст"),
            std::wstring::npos);
}

// Drives the row menu and the rename dialog the way a user does: the menu from the keyboard,
// the first entry, a new title, "Сохранить".
TEST_F(HistoryPanel, RenameFromTheRowMenuWritesTheTitleAndTheRowFollows) {
  const std::filesystem::path wav = putRecording(work / L"Встреча.wav", 1);
  open();
  ASSERT_EQ(AppSeam(app).recent().rows().size(), 1u);
  EXPECT_TRUE(AppSeam(app).recent().rows()[0].title.empty());
  std::atomic<bool> done{false};
  std::wstring before = L"?";
  // The menu and the dialog run their own message loops inside the WM_CONTEXTMENU call below,
  // which holds the test thread until they close. A second thread therefore has to act as the
  // user.
  std::thread user([&] {
    // Only a shown dialog has been through WM_INITDIALOG, which would overwrite the text typed.
    if (!testing::chooseMenuEntry(GetCurrentProcess(), 1)) return;
    const HWND dialog = testing::waitForWindowOf(GetCurrentProcess(), L"#32770", L"Переименовать запись");
    if (!dialog) return;
    const HWND edit = FindWindowExW(dialog, nullptr, L"Edit", nullptr);
    wchar_t current[128]{};
    GetWindowTextW(edit, current, 128);
    before = current;
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"  Планёрка «Север» "));
    // The title was sent, so it is in the edit box before OK is handled. OK is posted, so this
    // thread does not wait for the dialog to finish its work.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    done = true;
  });
  ShowWindow(app.panel(), SW_SHOW);
  SetFocus(GetDlgItem(app.panel(), 300));
  // A position of -1 is how Windows reports a context menu asked for by keyboard; the button in
  // wParam tells which row is meant.
  SendMessageW(app.panel(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(app.panel(), 300)), -1);
  user.join();
  // An early return in the user thread leaves done false. Reading `before` is sound here because
  // the thread has been joined.
  ASSERT_TRUE(done);
  EXPECT_EQ(before, L"");
  // The spaces typed around the title are trimmed. The file is written before the row changes,
  // which needs the refresh awaited next.
  EXPECT_EQ(recordingTitle(wav), L"Планёрка «Север»");
  settle();
  EXPECT_EQ(AppSeam(app).recent().rows()[0].title, L"Планёрка «Север»");
}

// A recording waiting for its text stays where it is; the one being moved is never queued nor
// opened, and what the queue knows of it follows it to its new place.
TEST_F(HistoryPanel, TheQueueAndAMoveKeepOutOfEachOthersWay) {
  const std::filesystem::path waiting = putRecording(work / L"Ждёт.wav", 2);
  const std::filesystem::path moving = putRecording(work / L"Встреча.wav", 1, L"Планёрка");
  open();
  ASSERT_EQ(AppSeam(app).recent().rows().size(), 2u);
  ASSERT_EQ(AppSeam(app).recent().rows()[0].path, normalPath(waiting));

  // Without a model, opening the row queues its job.
  click(control::firstHistoryRow);
  ASSERT_TRUE(AppSeam(app).queue().rules().holds(normalJobPath(AppSeam(app).recent().rows()[0].path)));
  EXPECT_FALSE(AppSeam(app).canMoveHistory(AppSeam(app).recent().rows()[0]));
  // Called directly, past the check above, to show that beginning a move refuses a queued
  // recording by itself.
  AppSeam(app).beginHistoryMove(AppSeam(app).recent().rows()[0]);
  EXPECT_TRUE(AppSeam(app).recent().movingRecording().empty());
  EXPECT_FALSE(AppSeam(app).recent().mover().running());

  // The other one's job was cancelled earlier in this run.
  AppSeam(app).queue().rules().cancelled.insert(normalJobPath(moving).wstring());
  // A cancelled job does not block a move. The mark was stored under the old path, which lets the
  // end of the test see whether it follows the file.
  ASSERT_TRUE(AppSeam(app).canMoveHistory(AppSeam(app).recent().rows()[1]));
  AppSeam(app).beginHistoryMove(AppSeam(app).recent().rows()[1]);
  // Messages are not pumped again until pumpUntil() below, so the move still counts as running for
  // these checks even if the files have already gone across.
  EXPECT_EQ(AppSeam(app).recent().movingRecording(), normalPath(moving));
  EXPECT_EQ(AppSeam(app).window().state().status, L"Переносим запись…");
  // While it moves: its row ignores the click, a job asked for by path is refused, no second move.
  click(control::firstHistoryRow + 1);
  AppSeam(app).enqueue(Job{normalJobPath(moving), false, nullptr, {}});
  EXPECT_FALSE(AppSeam(app).queue().rules().holds(normalJobPath(moving)));
  EXPECT_FALSE(AppSeam(app).transcript().isOpen());
  EXPECT_FALSE(AppSeam(app).canMoveHistory(AppSeam(app).recent().rows()[0]));

  pumpUntil([&] { return AppSeam(app).recent().movingRecording().empty(); });
  settle();
  EXPECT_EQ(AppSeam(app).window().state().status, L"Запись перенесена.");
  EXPECT_FALSE(std::filesystem::exists(moving));
  ASSERT_EQ(AppSeam(app).recent().rows().size(), 2u);
  // The moved recording keeps its time and so its second place. This reference points into the
  // current list, so do not pump messages while it is in use: a refresh may replace the rows.
  const Row& moved = AppSeam(app).recent().rows()[1];
  EXPECT_EQ(moved.folderLabel, L"Личные");
  EXPECT_EQ(moved.title, L"Планёрка");
  EXPECT_TRUE(std::filesystem::exists(moved.path));
  EXPECT_EQ(AppSeam(app).rowState(moved, AppSeam(app).modelUsable()), RowState::cancelled)
      << "the cancelled state stayed behind";
  EXPECT_TRUE(AppSeam(app).queue().rules().holds(normalJobPath(waiting))) << "the waiting job was lost";
}

// Nothing but open() is called, so the repair has to happen as part of the first refresh: the
// recording returns to the parent folder with its title, and the hidden folder is removed.
TEST_F(HistoryPanel, TheFirstRefreshPutsBackARecordingThatACrashedMoveLeftHidden) {
  const std::filesystem::path hidden = work / L".purrnote-move-0f8fad5b-d9cb-469f-a165-70867728950e";
  putRecording(hidden / L"Встреча.wav", 1, L"Планёрка");
  open();
  ASSERT_EQ(AppSeam(app).recent().rows().size(), 1u);
  EXPECT_EQ(AppSeam(app).recent().rows()[0].path, normalPath(work / L"Встреча.wav"));
  EXPECT_EQ(AppSeam(app).recent().rows()[0].title, L"Планёрка");
  EXPECT_FALSE(std::filesystem::exists(hidden));
}

TEST_F(HistoryPanel, AnUnavailableFolderIsMarkedAndTheRefreshNeverHoldsThePanel) {
  putRecording(work / L"a.wav", 1);
  AppSeam(app).settings().destinations[1] = L"\\\\purrnote-no-such-host\\share\\Личные";
  open();
  EXPECT_EQ(AppSeam(app).recent().rows().size(), 1u);
  EXPECT_FALSE(AppSeam(app).recent().unavailableFolders()[0]);
  EXPECT_TRUE(AppSeam(app).recent().unavailableFolders()[1]);
  // Asking again returns at once while the scan runs on its worker, and commands still answer.
  const auto start = std::chrono::steady_clock::now();
  // The unreachable share may take long to answer, so the 200 ms limit fails if either the refresh
  // or the sort click waits for it.
  AppSeam(app).refreshHistory();
  click(control::sortByTitle);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  settle();
  EXPECT_TRUE(AppSeam(app).recent().unavailableFolders()[1]);
  // The sort clicked while a scan was pending must survive that scan's result.
  EXPECT_EQ(AppSeam(app).recent().sort(), HistorySort::title);
}

}  // namespace
}  // namespace purrnote
