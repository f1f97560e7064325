// What the desktop runs on the test sound server share: its two devices, two recording folders
// in a scratch folder, the started program ended with the test, and the probed status line.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "storage/handles.h"
#include "tests/app/support/panel_driver.h"
#include "tests/capture/render_player.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

// The panel's status line as the test program's "PurrnoteStatusProbe" window reports it.
inline std::wstring probedStatusLine() {
  const HWND probe = FindWindowExW(HWND_MESSAGE, nullptr, L"PurrnoteStatusProbe", nullptr);
  return probe ? windowText(probe) : L"";
}

class SoundServerPanelTest : public ::testing::Test {
 protected:
  // program: the test program the test starts; parent: the folder, inside the scratch folder, that
  // holds "Рабочие" and "Личные" (empty: the scratch folder itself).
  SoundServerPanelTest(std::filesystem::path program, const std::wstring& parent)
      : program_(std::move(program)),
        work(folder / parent / L"Рабочие"),
        personal(folder / parent / L"Личные") {}

  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    feed = endpointNamed(eRender, L"CI-MicFeed");
    speakers = endpointNamed(eRender, L"CI-Speakers");
    if (feed.empty() && !runningUnderWine())
      GTEST_SKIP() << "needs the devices of the test sound server (scripts/sound-server.sh)";
    ASSERT_FALSE(feed.empty() || speakers.empty()) << "the test sound server's devices are missing";
    ASSERT_TRUE(std::filesystem::exists(program_));
    ASSERT_EQ(FindWindowW(L"PurrnotePanel", nullptr), nullptr) << "another panel is already running";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(personal);
  }
  void TearDown() override {
    if (process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 10000);
    }
    CoUninitialize();
  }

 private:
  std::filesystem::path program_;

 protected:
  std::wstring feed, speakers;
  ScratchFolder folder;
  std::filesystem::path work;
  std::filesystem::path personal;
  File process;
};

}  // namespace purrnote::testing
