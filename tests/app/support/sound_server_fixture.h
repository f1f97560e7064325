// What the desktop runs on the test sound server add to a started program: the server's two
// devices and the probed status line.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/handles.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/started_program_fixture.h"
#include "tests/capture/render_player.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

// The panel's status line as the test program's "PurrnoteStatusProbe" window reports it.
inline std::wstring probedStatusLine() {
  const HWND probe = FindWindowExW(HWND_MESSAGE, nullptr, L"PurrnoteStatusProbe", nullptr);
  return probe ? windowText(probe) : L"";
}

// The line under the model card, through the "PurrnoteModelCardProbe" window.
inline std::wstring probedModelCard() {
  const HWND probe = FindWindowExW(HWND_MESSAGE, nullptr, L"PurrnoteModelCardProbe", nullptr);
  return probe ? windowText(probe) : L"";
}

// The package the transcript window shows (empty: none), through "PurrnoteTranscriptPackageProbe".
inline std::wstring probedTranscriptPackage() {
  const HWND probe = FindWindowExW(HWND_MESSAGE, nullptr, L"PurrnoteTranscriptPackageProbe", nullptr);
  return probe ? windowText(probe) : L"";
}

// Starts a recording as a user does: "Запись", the first destination, the title typed, Enter;
// returns once the status line says it runs (a fatal failure otherwise).
inline void startRecording(HWND panel, const std::wstring& title) {
  click(panel, control::record);
  click(panel, control::firstDestination);
  const HWND edit = GetDlgItem(panel, control::recordingName);
  for (const wchar_t c : title) PostMessageW(edit, WM_CHAR, c, 1);
  ASSERT_TRUE(eventually([&] { return controlText(panel, control::recordingName) == title; }));
  pressKey(edit, VK_RETURN);
  ASSERT_TRUE(eventually([&] { return probedStatusLine() == L"Идёт запись"; })) << utf8(probedStatusLine());
}

class SoundServerPanelTest : public StartedProgramTest {
 protected:
  using StartedProgramTest::StartedProgramTest;

  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    feed = endpointNamed(eRender, L"CI-MicFeed");
    speakers = endpointNamed(eRender, L"CI-Speakers");
    if (feed.empty() && !runningUnderWine())
      GTEST_SKIP() << "needs the devices of the test sound server (scripts/sound-server.sh)";
    ASSERT_FALSE(feed.empty() || speakers.empty()) << "the test sound server's devices are missing";
    StartedProgramTest::SetUp();
  }
  void TearDown() override {
    StartedProgramTest::TearDown();
    CoUninitialize();
  }

  std::wstring feed, speakers;
};

}  // namespace purrnote::testing
