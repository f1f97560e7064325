// "Обновить…" → "Из файла…" in a running panel, worked from outside on a copy of the test
// configuration installed in a scratch folder: a package with a broken signature is refused with
// its message and nothing is staged; a signed one hands the panel over to the updater, and the new
// build takes its place, confirms and comes up. While a recording runs the update waits: the
// recording goes on and is published whole, and only then does the package install.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "app/panel/panel_layout.h"
#include "app/panel/update_flow.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/capture/render_player.h"
#include "tests/capture/wav_facts.h"
#include "tests/support/child_process.h"
#include "tests/support/update_signing.h"
#include "tests/support/wine.h"
#include "tests/support/update_stages.h"
#include "update/staging.h"

namespace purrnote {
namespace {

using testing::stages;

using testing::eventually;

std::string diagnosis(const std::filesystem::path& folder) {
  std::string text;
  for (const auto& stage : stages(folder)) {
    text.append("\nstage:");
    for (const auto& entry : std::filesystem::directory_iterator(stage))
      text.append(" ").append(entry.path().filename().string());
  }
  EnumWindows(
      [](HWND window, LPARAM out) {
        wchar_t name[64]{};
        GetClassNameW(window, name, 64);
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          auto& text = *reinterpret_cast<std::string*>(out);
          text.append("\nbox: ").append(utf8(testing::windowText(window)));
          for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            text.append(" | ").append(utf8(testing::windowText(child)));
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&text));
  return text;
}

// Opens the update menu as a click on 223 does and picks entry `index`.
bool chooseUpdateEntry(HWND panel, HANDLE process, int index) {
  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::update, BN_CLICKED), 0);
  return testing::chooseMenuEntry(process, index + 1);
}

// The panel of the new build, once the old one has handed over; null when none came up.
HWND nextPanelOf(File& next) {
  HWND panel = nullptr;
  if (!eventually([&] { return (panel = FindWindowW(L"PurrnotePanel", nullptr)) != nullptr; }))
    return nullptr;
  DWORD id = 0;
  GetWindowThreadProcessId(panel, &id);
  next = File(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  return next.valid() ? panel : nullptr;
}

template <class Base>
class UpdateDriverOf : public Base {
 protected:
  UpdateDriverOf() : Base(testing::testConfigurationExecutable(), L"") {}
  void SetUp() override {
    Base::SetUp();
    if (this->IsSkipped() || this->HasFatalFailure()) return;
    // The test configuration installed in a folder of its own; the next build is the same program
    // with one more byte after its image.
    std::filesystem::create_directories(installed.parent_path());
    oldBuild = testing::readAll(testing::testConfigurationExecutable());
    ASSERT_FALSE(oldBuild.empty());
    testing::writeAll(installed, oldBuild);
    newBuild = oldBuild + '\n';
  }
  void TearDown() override {
    // The new build runs on its own: it is not the process this fixture started.
    if (next.valid() && WaitForSingleObject(next.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(next.get(), 1);
      WaitForSingleObject(next.get(), 10000);
    }
    Base::TearDown();
  }
  File next;
  const std::filesystem::path installed = this->folder / L"Программа" / L"Purrnote.exe";
  std::string oldBuild, newBuild;
};

using UpdateMenuDriver = UpdateDriverOf<testing::StartedProgramTest>;
using UpdateDuringRecording = UpdateDriverOf<testing::SoundServerPanelTest>;

TEST_F(UpdateMenuDriver, APackageFromAFileReplacesTheRunningBuildOnlyWhenSigned) {
  const std::filesystem::path package = folder / L"Обновление.purrnoteupdate";
  std::string forged = testing::signedPackage(68, newBuild);
  forged[500] ^= 1;
  testing::writeAll(package, forged);

  process = testing::startProgram(installed, L"--update-package=" + asArgument(package));
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_TRUE(panel);
  ASSERT_TRUE(chooseUpdateEntry(panel, process.get(), 1));
  constexpr wchar_t refused[] = L"Подпись издателя Purrnote не прошла проверку.";
  EXPECT_TRUE(eventually([&] { return testing::probedStatusLine() == refused; }))
      << utf8(testing::probedStatusLine());
  EXPECT_TRUE(stages(installed.parent_path()).empty());
  EXPECT_TRUE(testing::readAll(installed) == oldBuild) << "the program changed";
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the panel ended";

  // Signed: the panel ends for the updater, which swaps the program and starts the new build;
  // the new build confirms and clears the stage.
  testing::writeAll(package, testing::signedPackage(68, newBuild));
  ASSERT_TRUE(chooseUpdateEntry(panel, process.get(), 1));
  ASSERT_EQ(testing::waitForExit(process.get(), 60000), 0u) << utf8(testing::probedStatusLine());
  // The program file is read only once the stage is gone: a reader without delete sharing would
  // make the swap fail, as it would for any other program holding it.
  EXPECT_TRUE(eventually([&] { return stages(installed.parent_path()).empty(); }, std::chrono::seconds(120)))
      << "the new build did not confirm" << diagnosis(installed.parent_path());
  EXPECT_TRUE(testing::readAll(installed) == newBuild) << "the new build is not in place";
  const HWND nextPanel = nextPanelOf(next);
  ASSERT_TRUE(nextPanel);
  PostMessageW(nextPanel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(next.get()), 0u);
}

TEST_F(UpdateDuringRecording, ThePackageWaitsUntilTheRecordingIsPublished) {
  using namespace std::chrono_literals;
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.start();
  const std::filesystem::path package = folder / L"Обновление.purrnoteupdate";
  testing::writeAll(package, testing::signedPackage(68, newBuild));

  process = testing::startProgram(installed, L"--monitor-capture --update-package=" + asArgument(package));
  const HWND panel = testing::waitForPanel(process.get());
  ASSERT_TRUE(panel);
  testing::click(panel, control::record);
  testing::click(panel, control::firstDestination);
  const HWND edit = GetDlgItem(panel, control::recordingName);
  const std::wstring title = L"До обновления";
  for (const wchar_t c : title) PostMessageW(edit, WM_CHAR, c, 1);
  ASSERT_TRUE(eventually([&] { return testing::controlText(panel, control::recordingName) == title; }));
  testing::pressKey(edit, VK_RETURN);
  ASSERT_TRUE(eventually([&] { return testing::probedStatusLine() == L"Идёт запись"; }))
      << utf8(testing::probedStatusLine());
  const auto recordingStarted = std::chrono::steady_clock::now();

  // "Из файла…" while recording: the idle message, no stage, the program untouched, and the
  // recording still growing.
  ASSERT_TRUE(chooseUpdateEntry(panel, process.get(), 1));
  EXPECT_TRUE(eventually([&] { return testing::probedStatusLine() == updateBusyText; }))
      << utf8(testing::probedStatusLine());
  EXPECT_TRUE(stages(installed.parent_path()).empty()) << diagnosis(installed.parent_path());
  EXPECT_TRUE(testing::readAll(installed) == oldBuild) << "the program changed";
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the panel ended";
  std::vector<std::filesystem::path> inProgress;
  ASSERT_TRUE(eventually([&] { return (inProgress = testing::recordingWavs(work, true)).size() == 1; }));
  const auto grown = std::filesystem::file_size(inProgress[0]);
  EXPECT_TRUE(eventually([&] { return std::filesystem::file_size(inProgress[0]) > grown + 24000 * 4; }))
      << "the recording stopped growing";
  EXPECT_EQ(testing::controlText(panel, control::record), L"Остановить запись");

  std::this_thread::sleep_for(1s);
  testing::click(panel, control::record);
  const auto recordingStopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(eventually([&] { return testing::probedStatusLine().starts_with(L"Запись сохранена"); }, 20s))
      << utf8(testing::probedStatusLine());
  player.stop();
  // Published whole: one file, its header telling its true length, covering the time the update
  // waited (less a second for the capture's start-up and the stop's own delay).
  const auto published = testing::recordingWavs(work, false);
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(testing::recordingWavs(work, true).empty());
  const std::string file = testing::readAll(published[0]);
  const testing::WavFacts facts = testing::wavFacts(file);
  EXPECT_EQ(facts.dataSize, file.size() - 44);
  EXPECT_EQ(facts.riffSize, file.size() - 8);
  const double seconds = static_cast<double>(facts.dataSize) / (facts.rate * 4);
  EXPECT_GT(seconds, std::chrono::duration<double>(recordingStopped - recordingStarted).count() - 1.0);

  // Idle again: the same choice now asks first, since the new recording waits in the queue for
  // its recognition, and on Yes hands the panel over; the new build comes up.
  ASSERT_TRUE(chooseUpdateEntry(panel, process.get(), 1));
  const HWND question = testing::waitForWindowOf(process.get(), L"#32770", L"Обновление Purrnote");
  ASSERT_TRUE(question) << utf8(testing::probedStatusLine()) << diagnosis(installed.parent_path());
  EXPECT_NE(diagnosis(installed.parent_path())
                .find("Установить выбранный пакет Purrnote?\n\nВ очереди есть задания"),
            std::string::npos)
      << diagnosis(installed.parent_path());
  EXPECT_TRUE(stages(installed.parent_path()).empty()) << "staged before the answer";
  PostMessageW(question, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED), 0);
  ASSERT_EQ(testing::waitForExit(process.get(), 20000), 0u)
      << utf8(testing::probedStatusLine()) << diagnosis(installed.parent_path());
  EXPECT_TRUE(eventually([&] { return stages(installed.parent_path()).empty(); }, std::chrono::seconds(120)))
      << "the new build did not confirm" << diagnosis(installed.parent_path());
  EXPECT_TRUE(testing::readAll(installed) == newBuild) << "the new build is not in place";
  EXPECT_TRUE(testing::readAll(published[0]) == file) << "the update touched the recording";
  const HWND nextPanel = nextPanelOf(next);
  ASSERT_TRUE(nextPanel);
  PostMessageW(nextPanel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(next.get()), 0u);
}

}  // namespace
}  // namespace purrnote
