// "Обновить…" → "Из файла…" in a running panel, worked from outside on a copy of the test
// configuration installed in a scratch folder: a package with a broken signature is refused with
// its message and nothing is staged; a signed one hands the panel over to the updater, and the new
// build takes its place, confirms and comes up.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/panel/panel_layout.h"
#include "storage/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/app/support/started_program_fixture.h"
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

class UpdateMenuDriver : public testing::StartedProgramTest {
 protected:
  UpdateMenuDriver() : StartedProgramTest(testing::testConfigurationExecutable(), L"") {}
  void TearDown() override {
    // The new build runs on its own: it is not the process this fixture started.
    if (next.valid() && WaitForSingleObject(next.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(next.get(), 1);
      WaitForSingleObject(next.get(), 10000);
    }
    StartedProgramTest::TearDown();
  }
  File next;
};

TEST_F(UpdateMenuDriver, APackageFromAFileReplacesTheRunningBuildOnlyWhenSigned) {
  const std::filesystem::path installed = folder / L"Программа" / L"Purrnote.exe";
  std::filesystem::create_directories(installed.parent_path());
  const std::string oldBuild = testing::readAll(testing::testConfigurationExecutable());
  ASSERT_FALSE(oldBuild.empty());
  testing::writeAll(installed, oldBuild);
  // The next build: the same program with one more byte after its image.
  const std::string newBuild = oldBuild + '\n';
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
  HWND nextPanel = nullptr;
  ASSERT_TRUE(eventually([&] { return (nextPanel = FindWindowW(L"PurrnotePanel", nullptr)) != nullptr; }));
  DWORD id = 0;
  GetWindowThreadProcessId(nextPanel, &id);
  next = File(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  ASSERT_TRUE(next.valid());
  PostMessageW(nextPanel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(next.get()), 0u);
}

}  // namespace
}  // namespace purrnote
