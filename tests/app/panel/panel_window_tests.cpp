#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>

#include "app/panel/panel_layout.h"
#include "app/messages.h"
#include "app/panel/app.h"
#include "app/panel/app_seam.h"
#include "app/shell/shell.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

// A real panel window in this process (the test prefix's null graphics driver).
class PanelWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { App::registerWindowClasses(GetModuleHandleW(nullptr)); }
  void SetUp() override {
    AppSeam(app).settings().destinations = {folder / L"Рабочие", folder / L"Личные"};
    ASSERT_TRUE(app.createPanel(GetModuleHandleW(nullptr)));
    app.resize();
  }
  void TearDown() override {
    if (IsWindow(app.panel())) DestroyWindow(app.panel());
    // The destroyed panel posted its quit message to this thread; it must not linger.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  HWND child(int id) const { return GetDlgItem(app.panel(), id); }
  // Shown by the layout, whether or not the panel itself is.
  bool shown(int id) const { return child(id) && (GetWindowLongW(child(id), GWL_STYLE) & WS_VISIBLE); }

  testing::ScratchFolder folder;
  // The capture thread waits for its stop request: checks and recordings run without devices.
  App app{[](Capture& capture, std::shared_ptr<Recording> recording, CaptureSink) {
    while (!capture.stopFlag) Sleep(5);
    if (recording) recording->stopped = true;
  }};
};

TEST_F(PanelWindow, AFailingHandlerShowsItsSentenceAndThePanelStaysUsable) {
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(201, BN_CLICKED), 0);
  ASSERT_TRUE(AppSeam(app).window().state().settingsView);
  // A scan of the recent list that fails: its handler raises the sentence.
  AppSeam(app).recent().scanner().join();
  AppSeam(app).recent().scanner().request([]() -> History { throw std::runtime_error("Папка недоступна."); },
                                          nullptr, 0);
  while (AppSeam(app).recent().scanner().busy()) Sleep(5);
  const LRESULT result = SendMessageW(app.panel(), historyScannedMessage, 0, 0);
  EXPECT_EQ(result, 0);
  const std::wstring& status = AppSeam(app).window().state().status;
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), L'.');
  EXPECT_GE(status.front(), L'А');
  // Still routing commands.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), 0);
  EXPECT_FALSE(AppSeam(app).window().state().settingsView);
  EXPECT_TRUE(shown(control::record));
  EXPECT_FALSE(shown(control::language));
}

TEST_F(PanelWindow, ControlsAreCreatedOnceAndTheNameBoxTakesTheFocus) {
  const HWND record = child(control::record);
  ASSERT_NE(record, nullptr);
  ShowWindow(app.panel(), SW_SHOW);
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(201, BN_CLICKED), 0);
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(200, BN_CLICKED), 0);
  EXPECT_EQ(child(control::record), record);
  EXPECT_TRUE(IsWindowVisible(record));

  SetFocus(record);
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(209, BN_CLICKED), 0);
  ASSERT_TRUE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_FALSE(IsWindowVisible(record));
  // The focused button went away: the choice's "Отмена" takes the focus.
  EXPECT_EQ(GetFocus(), child(control::cancelChoice));
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(211, BN_CLICKED), 0);
  const HWND edit = child(control::recordingName);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(IsWindowVisible(edit));
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_NE(AppSeam(app).recorder().state().startDeadline, 0u);

  // Typing pauses the countdown through EN_CHANGE.
  SetWindowTextW(edit, L"Планёрка");
  EXPECT_EQ(AppSeam(app).recorder().state().startDeadline, 0u);
  // The input method's composition pauses and blocks the choice's keys until it ends.
  SendMessageW(edit, WM_IME_STARTCOMPOSITION, 0, 0);
  EXPECT_TRUE(AppSeam(app).composingName());
  EXPECT_FALSE(AppSeam(app).recordingChoiceKey(edit, VK_RETURN));
  SendMessageW(edit, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_FALSE(AppSeam(app).composingName());

  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(212, BN_CLICKED), 0);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_FALSE(IsWindowVisible(edit));
  EXPECT_TRUE(IsWindowVisible(child(control::record)));
  // A new choice starts with an empty name box.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(209, BN_CLICKED), 0);
  EXPECT_EQ(readWindow(edit), L"");
}

TEST_F(PanelWindow, ModeSourcesAndChecksFollowTheirRules) {
  const auto mode = [] { return readPreference(L"Mode"); };
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(208, BN_CLICKED), 0);
  EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), 1);
  EXPECT_EQ(readWindow(child(control::pcSoundCheck)), L"Остановить проверку звука ПК");
  // Going offline ends the PC-sound check first.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(203, BN_CLICKED), 0);
  EXPECT_FALSE(AppSeam(app).settings().pcSound);
  EXPECT_EQ(mode(), L"offline");
  EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), -1);
  EXPECT_EQ(readWindow(child(control::pcSoundCheck)), L"Проверить звук ПК");
  // Offline, the PC-sound toggle and check do nothing.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(205, BN_CLICKED), 0);
  EXPECT_EQ(AppSeam(app).recorder().capture().sources.load(), microphoneBit | pcSoundBit);
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(208, BN_CLICKED), 0);
  EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), -1);

  // Switching the microphone off during its check ends the check; a disabled source has none.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(207, BN_CLICKED), 0);
  EXPECT_EQ(readWindow(child(control::microphoneCheck)), L"Остановить проверку микрофона");
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(204, BN_CLICKED), 0);
  EXPECT_EQ(AppSeam(app).recorder().capture().sources.load(), pcSoundBit);
  EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), -1);
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(207, BN_CLICKED), 0);
  EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), -1);
  // Nothing left to record from in this mode.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(209, BN_CLICKED), 0);
  EXPECT_FALSE(AppSeam(app).recorder().state().choiceOpen);
  EXPECT_EQ(AppSeam(app).window().state().status, L"Включите хотя бы один источник звука.");

  // While recording, the mode stays.
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(204, BN_CLICKED), 0);
  AppSeam(app).startSegment(folder.path());
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(202, BN_CLICKED), 0);
  EXPECT_FALSE(AppSeam(app).settings().pcSound);
  EXPECT_EQ(mode(), L"offline");
  SendMessageW(app.panel(), WM_COMMAND, MAKEWPARAM(207, BN_CLICKED), 0);
  EXPECT_EQ(AppSeam(app).recorder().capture().checkSource.load(), -1);
  app.stopEverything();
  RegDeleteTreeW(HKEY_CURRENT_USER, settingsKey);
}

TEST_F(PanelWindow, WmDpiChangedMovesToTheSuggestedPlaceAndRescales) {
  RECT suggested{40, 50, 740, 750};
  SendMessageW(app.panel(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT window{};
  GetWindowRect(app.panel(), &window);
  EXPECT_EQ(window.left, 40);
  EXPECT_EQ(window.top, 50);
  RECT client{};
  GetClientRect(app.panel(), &client);
  EXPECT_EQ(client.right, 954);
  // The height is clamped to the null driver's small virtual screen; the rectangles are not.
  RECT record{};
  GetWindowRect(child(control::record), &record);
  MapWindowPoints(nullptr, app.panel(), reinterpret_cast<POINT*>(&record), 2);
  EXPECT_EQ(record.left, 30);
  EXPECT_EQ(record.top, 423);
  EXPECT_EQ(record.right, 924);
  EXPECT_EQ(record.bottom, 506);
}

}  // namespace
}  // namespace purrnote
