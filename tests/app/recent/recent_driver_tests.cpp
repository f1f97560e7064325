// The recent list of the real Purrnote.exe, driven from outside as a user would: rows of both
// folders with their states, the sort headers, renaming from the row menu, and a ready row
// opening its transcript with time-code links that seek.
#include <gtest/gtest.h>

#include <windows.h>

#include <exception>
#include <string>

#include "app/panel/panel_layout.h"
#include "app/run/recording_scene.h"
#include "library/titles.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/app/support/transcript_driver.h"
#include "tests/support/test_model.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::click;
using testing::controlText;
using testing::eventually;

class HistoryDriver : public testing::StartedProgramTest {
 protected:
  HistoryDriver() : StartedProgramTest(testing::purrnoteExecutable(), L"", L"Рабочие «Север»") {}
  // A two-second recording written at 09:mm on 14 March 2025 (UTC).
  std::filesystem::path put(const std::filesystem::path& path, WORD minute, const std::wstring& title = L"") {
    return putRecording(path, minute, title, 2);
  }
  std::optional<std::wstring> titleOfRow(HWND panel, int index) {
    return testing::renameRow(panel, process.get(), index);
  }
};

TEST_F(HistoryDriver, RowsSortRenameAndAReadyRowOpensItsTimeCodes) {
  const std::wstring longTitle = L"Очень длинное название встречи " + std::wstring(300, L'ж');
  const std::filesystem::path ready =
      put(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 50, L"Январь");
  putPackage(ready, {{0.25, 0.75, "Готовый текст", "microphone"}, {1.5, 1.9, "Второй голос", "mac"}}, 2);
  put(personal / L"Обзор.wav", 40, L"Апрель");
  put(personal / (std::wstring(100, L'д') + L".wav"), 30, longTitle);
  const std::filesystem::path untitled = put(work / L"Встреча.wav", 20);
  for (WORD minute = 1; minute <= 8; ++minute)
    put(work / (L"старая " + std::to_wstring(minute) + L".wav"), minute);
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", (folder / L"нет модели.bin").wstring()}};
  process = testing::startProgram(testing::purrnoteExecutable());
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);

  // Ten of the twelve, newest first: the packaged one opens, the others ask for a model.
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow) == L"Открыть"; }));
  EXPECT_EQ(controlText(panel, control::sortByDate), L"Дата ↓");
  EXPECT_TRUE(testing::shown(panel, control::firstHistoryRow + 9));
  EXPECT_EQ(GetDlgItem(panel, control::firstHistoryRow + control::historyRowCount), nullptr);
  for (int i = 1; i < 10; ++i)
    EXPECT_EQ(controlText(panel, control::firstHistoryRow + i), L"Настроить модель") << i;
  EXPECT_EQ(titleOfRow(panel, 0), L"Январь");
  EXPECT_EQ(titleOfRow(panel, 1), L"Апрель");
  EXPECT_EQ(titleOfRow(panel, 2), longTitle);
  EXPECT_EQ(titleOfRow(panel, 3), L"");

  // Titles ascending put the untitled rows (shown by their dates) before any word.
  click(panel, control::sortByTitle);
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::sortByTitle) == L"Название ↑"; }));
  EXPECT_EQ(controlText(panel, control::sortByDate), L"Дата");
  EXPECT_TRUE(eventually([&] { return titleOfRow(panel, 7) == L"Апрель"; }));
  EXPECT_EQ(titleOfRow(panel, 8), longTitle);
  EXPECT_EQ(titleOfRow(panel, 9), L"Январь");
  EXPECT_EQ(controlText(panel, control::firstHistoryRow + 9), L"Открыть");
  click(panel, control::sortByTitle);
  EXPECT_TRUE(eventually([&] { return titleOfRow(panel, 0) == L"Январь"; }));
  EXPECT_EQ(controlText(panel, control::sortByTitle), L"Название ↓");
  click(panel, control::sortByFolder);
  EXPECT_TRUE(eventually([&] { return titleOfRow(panel, 0) == L"Апрель"; }));
  EXPECT_EQ(controlText(panel, control::sortByFolder), L"Папка ↑");
  EXPECT_EQ(titleOfRow(panel, 2), L"Январь");
  click(panel, control::sortByDate);
  EXPECT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow) == L"Открыть"; }));
  EXPECT_EQ(controlText(panel, control::sortByDate), L"Дата ↓");

  // Renaming writes the title file beside the recording and the row follows.
  const std::wstring renamed = L"  Планёрка «Север»  ";
  EXPECT_EQ(testing::renameRow(panel, process.get(), 3, &renamed), L"");
  // The program holds the recording while it saves the title: a read at that moment fails.
  EXPECT_TRUE(eventually([&] {
    try {
      return recordingTitle(untitled) == L"Планёрка «Север»";
    } catch (const std::exception&) {
      return false;
    }
  }));
  EXPECT_TRUE(eventually([&] { return titleOfRow(panel, 3) == L"Планёрка «Север»"; }));

  // The ready row opens its lines; each time code is underlined, and a click on one seeks there.
  click(panel, control::firstHistoryRow);
  const HWND window = testing::waitForTranscript(process.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(testing::windowText(window), L"Purrnote — Транскрипт");
  const std::wstring text = testing::transcriptText(window);
  const std::wstring first = L"[00:00:00,250] [Микрофон] Готовый текст";
  const std::wstring second = L"[00:00:01,500] [Звук ПК] Второй голос";
  const std::size_t firstAt = text.find(first), secondAt = text.find(second);
  ASSERT_NE(firstAt, std::wstring::npos) << utf8(text);
  ASSERT_NE(secondAt, std::wstring::npos) << utf8(text);
  const auto at = [](std::size_t position) { return static_cast<LONG>(position); };
  EXPECT_TRUE(testing::wholeTimeCode(process.get(), window, at(firstAt + 1), at(firstAt + 13)));
  EXPECT_TRUE(testing::wholeTimeCode(process.get(), window, at(secondAt + 1), at(secondAt + 13)));
  EXPECT_FALSE(testing::wholeTimeCode(process.get(), window, at(secondAt + 13), at(secondAt + 14)));
  EXPECT_FALSE(testing::wholeTimeCode(process.get(), window, at(secondAt + 16), at(secondAt + 20)));
  ASSERT_TRUE(testing::clickCharacter(process.get(), window, at(secondAt + 5)));
  EXPECT_TRUE(eventually([&] { return testing::sliderPosition(window) >= 15; }))
      << testing::sliderPosition(window);

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

// The running job's row carries its own pause and cancel buttons; the test configuration's slow
// stand-in engine keeps the job running long enough to press them.
TEST_F(HistoryDriver, TheRunningJobsRowPausesResumesAndCancels) {
  put(work / L"Новее.wav", 50);
  const std::filesystem::path queued = put(work / L"Долгая встреча.wav", 40);
  testing::writeAll(queued, testing::wavBytes(2, 24000, 16, 60 * 24000 * 4));
  testing::setFileTime(queued, 2025, 3, 14, 9, 40);
  std::filesystem::create_directories(folder / L"Модель");
  const testing::Preferences preferences{
      {L"Destination1", work.wstring()},
      {L"Destination2", personal.wstring()},
      {L"ModelPath", testing::writeTestModel(folder / L"Модель").wstring()}};
  process = testing::startProgram(testing::testConfigurationExecutable(),
                                  L"--slow-speech \"--queue=" + queued.wstring() + L"\"");
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);

  // Row 1 holds the job: "Открыть", pause and cancel share its button column.
  ASSERT_TRUE(eventually([&] {
    return testing::shown(panel, control::firstHistoryPause + 1) &&
           testing::shown(panel, control::firstHistoryCancel + 1);
  }));
  EXPECT_EQ(controlText(panel, control::firstHistoryRow + 1), L"Открыть");
  EXPECT_EQ(controlText(panel, control::firstHistoryPause + 1), L"Приостановить распознавание");
  EXPECT_EQ(controlText(panel, control::firstHistoryCancel + 1), L"Отменить распознавание");
  EXPECT_FALSE(testing::shown(panel, control::firstHistoryPause) || testing::shown(panel, control::pauseJob));
  const auto columns = [&] {
    std::vector<LONG> lefts;
    for (const int id : {301, 321, 341}) {
      RECT box{};
      GetWindowRect(GetDlgItem(panel, id), &box);
      MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&box), 2);
      lefts.push_back(box.left);
    }
    return lefts;
  };
  EXPECT_EQ(columns(), (std::vector<LONG>{479, 538, 579}));

  // Another row's pause does nothing; the job's own toggles.
  click(panel, control::firstHistoryPause);
  EXPECT_EQ(controlText(panel, control::firstHistoryPause + 1), L"Приостановить распознавание");
  click(panel, control::firstHistoryPause + 1);
  EXPECT_TRUE(eventually(
      [&] { return controlText(panel, control::firstHistoryPause + 1) == L"Продолжить распознавание"; }));
  click(panel, control::firstHistoryPause + 1);
  EXPECT_TRUE(eventually(
      [&] { return controlText(panel, control::firstHistoryPause + 1) == L"Приостановить распознавание"; }));

  // Cancelling ends the job: the extra buttons go and the row offers a retry.
  click(panel, control::firstHistoryCancel + 1);
  EXPECT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow + 1) == L"Повторить"; },
                         std::chrono::seconds(30)));
  EXPECT_FALSE(testing::shown(panel, control::firstHistoryPause + 1) ||
               testing::shown(panel, control::firstHistoryCancel + 1));

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

// Opens row `index`'s menu and picks "Перенести в папку «…»" (the entry after the separator).
bool chooseMoveInRowMenu(HWND panel, HANDLE process, int index) {
  testing::openRowMenu(panel, index);
  return testing::chooseMenuEntry(process, 3);
}

TEST_F(HistoryDriver, TheRowMenuMovesARecordingToTheOtherFolderButNotOneWaitingForItsText) {
  const std::filesystem::path ready =
      put(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 50, L"Январь");
  putPackage(ready, {{0.25, 0.75, "Готовый текст", "microphone"}}, 2);
  const std::filesystem::path waiting = put(work / L"Встреча.wav", 20, L"Ждёт текста");
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()},
                                         {L"ModelPath", (folder / L"нет модели.bin").wstring()}};
  // The test configuration, for its probe of the status line that reports the move's end.
  process = testing::startProgram(testing::testConfigurationExecutable());
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow) == L"Открыть"; }));

  // Queued for its text before any move (no model yet, so the job waits): its move entry is
  // greyed, no move starts and it stays where it is.
  ASSERT_EQ(controlText(panel, control::firstHistoryRow + 1), L"Настроить модель");
  click(panel, control::firstHistoryRow + 1);
  const std::wstring queued = L"Установите модель распознавания.";
  ASSERT_TRUE(eventually([&] { return testing::probedStatusLine() == queued; }))
      << utf8(testing::probedStatusLine());
  click(panel, control::recordingTab);
  ASSERT_TRUE(eventually([&] { return testing::shown(panel, control::firstHistoryRow + 1); }));
  ASSERT_TRUE(chooseMoveInRowMenu(panel, process.get(), 1));
  Sleep(1000);
  EXPECT_EQ(testing::probedStatusLine(), queued) << "a move of the queued recording started";
  EXPECT_TRUE(std::filesystem::exists(waiting));
  EXPECT_FALSE(std::filesystem::exists(personal / waiting.filename()));

  // The grouped recording goes, folder and all, and comes back as the same ready row.
  ASSERT_TRUE(chooseMoveInRowMenu(panel, process.get(), 0));
  const std::filesystem::path moved = personal / ready.parent_path().filename() / ready.filename();
  ASSERT_TRUE(eventually([&] {
    return std::filesystem::exists(moved) && testing::probedStatusLine() == L"Запись перенесена.";
  })) << utf8(testing::probedStatusLine());
  EXPECT_FALSE(std::filesystem::exists(ready.parent_path()));
  EXPECT_TRUE(eventually([&] { return controlText(panel, control::firstHistoryRow) == L"Открыть"; }));
  EXPECT_EQ(titleOfRow(panel, 0), L"Январь");
  EXPECT_EQ(recordingTitle(moved), L"Январь");

  const testing::Outcome shown =
      testing::ChildProcess(testing::purrnoteExecutable(),
                            {L"recordings", L"show", utf16(hashBytes(utf8(displayPath(moved))))})
          .finish();
  EXPECT_EQ(shown.code, 0u) << shown.err;
  EXPECT_NE(shown.out.find("\"status\": \"ready\""), std::string::npos) << shown.out;

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
