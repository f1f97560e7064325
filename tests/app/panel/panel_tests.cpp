// The real Purrnote.exe driven from outside: its control table in both views and at two DPIs,
// the folder choice by commands and keys, hiding and showing, and quitting.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "foundation/text.h"
#include "app/panel/panel_layout.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::click;
using testing::controlText;
using testing::eventually;
using testing::pressKey;
using testing::shown;

struct Expected {
  int id;
  const wchar_t* text;
  PanelRect rect;
};

// clang-format off
const Expected always[] = {
    {200, L"Запись", {23, 68, 317, 92}},
    {201, L"Другие функции", {319, 68, 613, 92}},
};
const Expected recordingView[] = {
    {202, L"Онлайн", {439, 108, 525, 136}},
    {203, L"Офлайн", {529, 108, 615, 136}},
    {204, L"Микрофон", {27, 157, 59, 191}},
    {205, L"Звук ПК", {27, 223, 59, 257}},
    {206, L"Выбрать микрофон", {185, 152, 223, 175}},
    {207, L"Проверить микрофон", {568, 159, 607, 181}},
    {208, L"Проверить звук ПК", {568, 225, 607, 247}},
    {209, L"Начать запись", {20, 282, 616, 337}},
    {213, L"⏻", {591, 602, 615, 626}},
    {234, L"Название", {20, 369, 136, 389}},
    {231, L"Дата ↓", {137, 369, 253, 389}},
    {232, L"Папка", {254, 369, 314, 389}},
    {239, L"", {330, 368, 616, 389}},
};
const Expected settingsView[] = {
    {213, L"⏻", {591, 460, 615, 484}},
    {214, L"Автоматически", {20, 158, 312, 184}},
    {215, L"Системная", {324, 158, 616, 184}},
    {216, L"Изменить…", {495, 222, 608, 246}},
    {217, L"Изменить…", {495, 264, 608, 288}},
    {218, L"Копировать путь к последней записи", {319, 222, 489, 246}},
    {219, L"Копировать путь к последней записи", {319, 264, 489, 288}},
    {220, L"Другой аудиофайл…", {20, 323, 312, 348}},
    {221, L"Показать в Проводнике", {324, 323, 616, 348}},
    {222, L"Логи", {20, 359, 312, 384}},
    {223, L"Обновить…", {324, 359, 616, 384}},
    {224, L"Модель распознавания", {20, 399, 284, 434}},
    {233, L"Устройство · CPU", {431, 404, 616, 429}},
};
const Expected modelSection[] = {
    {213, L"⏻", {591, 602, 615, 626}},
    {226, L"Изменить…", {501, 454, 603, 478}},
    {225, L"Установить модель", {28, 531, 217, 560}},
    {227, L"Отключить", {224, 531, 341, 560}},
};
const Expected choosing[] = {
    {210, L"Рабочие", {156, 261, 480, 312}},
    {211, L"Личные", {156, 316, 480, 367}},
    {212, L"Отмена", {283, 377, 353, 405}},
    {213, L"⏻", {591, 602, 615, 626}},
};
const Expected naming[] = {
    {235, L"", {157, 286, 479, 317}},
    {212, L"Отмена", {257, 377, 344, 405}},
    {236, L"Начать запись", {352, 377, 479, 405}},
    {213, L"⏻", {591, 602, 615, 626}},
};
// clang-format on

template <class... Tables>
std::map<int, Expected> tableOf(const Tables&... tables) {
  std::map<int, Expected> all;
  for (const Expected& row : always) all[row.id] = row;
  (
      [&] {
        for (const Expected& row : tables) all[row.id] = row;
      }(),
      ...);
  return all;
}

// The panel shows exactly these controls with these texts and scaled rectangles.
void expectControls(HWND panel, const std::map<int, Expected>& expected, int dpi, const char* view) {
  SCOPED_TRACE(view);
  std::map<int, testing::SeenControl> seen;
  for (const testing::SeenControl& control : testing::shownControls(panel)) seen[control.id] = control;
  std::vector<int> seenIds, expectedIds;
  for (const auto& entry : seen) seenIds.push_back(entry.first);
  for (const auto& entry : expected) expectedIds.push_back(entry.first);
  EXPECT_EQ(seenIds, expectedIds);
  for (const auto& [id, row] : expected) {
    SCOPED_TRACE(id);
    const auto found = seen.find(id);
    if (found == seen.end()) continue;
    EXPECT_EQ(found->second.text, row.text);
    EXPECT_EQ(found->second.rect, scaledRect(row.rect, dpi));
  }
}

class Panel : public testing::StartedProgramTest {
 protected:
  Panel() : StartedProgramTest(testing::purrnoteExecutable(), L"") {}
  std::wstring lastDestination() const { return readPreference(L"LastDestination"); }
};

// Wine 8 keeps the session's DPI for new processes, so 144 DPI comes as WM_DPICHANGED, the way
// a move to another monitor brings it; the panel re-lays out every control.
TEST_F(Panel, ControlTableOfEveryViewAt96And144Dpi) {
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  const HWND panel = start();
  ASSERT_NE(panel, nullptr);
  ASSERT_EQ(GetDpiForWindow(panel), 96u);
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    if (dpi != 96) {
      testing::sendDpiChanged(panel, process.get(), dpi, RECT{30, 20, 1000, 1000});
      RECT window{};
      GetWindowRect(panel, &window);
      EXPECT_EQ(window.left, 30);
      EXPECT_EQ(window.top, 20);
    }
    RECT client{};
    GetClientRect(panel, &client);
    EXPECT_EQ(client.right, MulDiv(636, dpi, 96));
    // At 144 DPI the height is clamped to the null driver's small virtual screen.
    const auto expectHeight = [&](int height) {
      GetClientRect(panel, &client);
      if (dpi == 96) {
        EXPECT_EQ(client.bottom, height);
      }
    };
    expectHeight(640);
    expectControls(panel, tableOf(recordingView), dpi, "recording view");
    click(panel, control::settingsTab);
    expectControls(panel, tableOf(settingsView), dpi, "settings view");
    expectHeight(498);
    click(panel, control::modelSection);
    expectControls(panel, tableOf(settingsView, modelSection), dpi, "model section");
    expectHeight(640);
    click(panel, control::modelSection);
    click(panel, control::recordingTab);
    click(panel, control::record);
    expectControls(panel, tableOf(choosing), dpi, "folder choice");
    click(panel, control::firstDestination);
    expectControls(panel, tableOf(naming), dpi, "title");
    click(panel, control::cancelChoice);
    expectControls(panel, tableOf(recordingView), dpi, "after cancelling");
  }
  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(213, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

TEST_F(Panel, ChoiceByCommandsAndKeysStartsInThePickedFolderWithTheTitle) {
  const testing::Preferences preferences{
      {L"Destination1", work.wstring()}, {L"Destination2", personal.wstring()}, {L"LastDestination", L"0"}};
  const HWND panel = start();
  ASSERT_NE(panel, nullptr);
  click(panel, control::record);
  ASSERT_TRUE(shown(panel, control::firstDestination));
  click(panel, control::secondDestination);
  const HWND edit = GetDlgItem(panel, control::recordingName);
  ASSERT_TRUE(shown(panel, control::recordingName));
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  GetGUIThreadInfo(GetWindowThreadProcessId(panel, nullptr), &info);
  EXPECT_EQ(info.hwndFocus, edit) << "the name box did not take the focus";

  // One typed character pauses the countdown: the choice outlives its five seconds.
  for (const wchar_t c : std::wstring(L"Планёрка")) PostMessageW(edit, WM_CHAR, c, 1);
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::recordingName) == L"Планёрка"; }));
  std::this_thread::sleep_for(5500ms);
  EXPECT_TRUE(shown(panel, control::recordingName)) << "the countdown was not paused by typing";

  pressKey(edit, VK_RETURN);
  ASSERT_TRUE(eventually([&] {
    return controlText(panel, control::record) == L"Остановить запись" && shown(panel, control::record);
  }));
  EXPECT_EQ(testing::recordingFolders(personal).size(), 1u);
  EXPECT_TRUE(testing::recordingFolders(work).empty());
  EXPECT_EQ(lastDestination(), L"1");

  click(panel, control::record);
  EXPECT_TRUE(eventually([&] { return controlText(panel, control::record) == L"Начать запись"; }));
  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(213, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

TEST_F(Panel, TheCountdownStartsInTheLastFolderAndEscCancelsAndHides) {
  const testing::Preferences preferences{
      {L"Destination1", work.wstring()}, {L"Destination2", personal.wstring()}, {L"LastDestination", L"1"}};
  const HWND panel = start();
  ASSERT_NE(panel, nullptr);

  // Esc closes the choice, keeps the last destination; a second Esc hides the panel.
  click(panel, control::record);
  click(panel, control::firstDestination);
  ASSERT_TRUE(shown(panel, control::recordingName));
  pressKey(GetDlgItem(panel, control::recordingName), VK_ESCAPE);
  ASSERT_TRUE(
      eventually([&] { return shown(panel, control::record) && !shown(panel, control::recordingName); }));
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_EQ(lastDestination(), L"1");
  pressKey(GetDlgItem(panel, control::record), VK_ESCAPE);
  EXPECT_TRUE(eventually([&] { return !IsWindowVisible(panel); }));

  // The hotkey shows the hidden panel with the choice open; left alone, it starts by itself in
  // the last destination.
  INPUT keys[6]{};
  const WORD codes[3] = {VK_CONTROL, VK_MENU, 'R'};
  for (int i = 0; i < 3; ++i) {
    keys[i].type = keys[5 - i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = keys[5 - i].ki.wVk = codes[i];
    keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  SendInput(6, keys, sizeof(INPUT));
  ASSERT_TRUE(eventually([&] { return IsWindowVisible(panel) && shown(panel, control::firstDestination); }))
      << "Ctrl+Alt+R did not show the panel with the choice";
  ASSERT_TRUE(eventually(
      [&] {
        return controlText(panel, control::record) == L"Остановить запись" && shown(panel, control::record);
      },
      8000ms));
  EXPECT_EQ(testing::recordingFolders(personal).size(), 1u);
  EXPECT_TRUE(testing::recordingFolders(work).empty());
  EXPECT_EQ(lastDestination(), L"1");

  // The close box hides the panel while it records; the process goes on.
  SendMessageW(panel, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(panel));
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // Quitting while recording stops and joins the capture and exits with 0.
  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(213, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
