#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "storage/files.h"
#include "foundation/handles.h"
#include "tests/support/child_process.h"

namespace purrnote {
namespace {

File start(const std::wstring& arguments) {
  return testing::startProgram(testing::purrnoteExecutable(), arguments);
}

std::vector<HWND> panels() {
  std::vector<HWND> found;
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"PurrnotePanel", nullptr))) found.push_back(window);
  return found;
}

HWND waitForPanel(HANDLE process) {
  for (int i = 0; i < 300; ++i) {
    if (const auto found = panels(); !found.empty()) return found.front();
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return nullptr;
}

bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 100; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

DWORD waitForExit(HANDLE process) {
  if (WaitForSingleObject(process, 30000) != WAIT_OBJECT_0) return STILL_ACTIVE;
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(process, &code);
  return code;
}

TEST(SingleInstance, ASecondCopyBringsTheFirstPanelForwardAndExitsWithZero) {
  ASSERT_TRUE(std::filesystem::exists(testing::purrnoteExecutable()))
      << testing::purrnoteExecutable().string();
  ASSERT_TRUE(panels().empty()) << "another panel is already running in this prefix";
  const File first = start(L"");
  ASSERT_TRUE(first.valid());
  const HWND panel = waitForPanel(first.get());
  ASSERT_NE(panel, nullptr) << "the first copy showed no panel";

  wchar_t title[64]{};
  GetWindowTextW(panel, title, 64);
  EXPECT_STREQ(title, L"Purrnote");
  const LONG style = GetWindowLongW(panel, GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);

  // Hide it the way the close box does; the second copy must show it again.
  SendMessageW(panel, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(panel));

  const File second = start(L"unknown words are ignored");
  ASSERT_TRUE(second.valid());
  EXPECT_EQ(waitForExit(second.get()), 0u);
  EXPECT_EQ(panels().size(), 1u);
  EXPECT_TRUE(IsWindowVisible(panel));
  EXPECT_EQ(WaitForSingleObject(first.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first copy ended";

  // Esc on the panel hides it through the message loop; the process stays.
  PostMessageW(panel, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_TRUE(eventually([&] { return !IsWindowVisible(panel); })) << "Esc did not hide the panel";

  // A minimised panel comes back restored, not merely shown.
  ShowWindow(panel, SW_MINIMIZE);
  ASSERT_TRUE(eventually([&] { return IsIconic(panel) != FALSE; }));
  const File third = start(L"");
  ASSERT_TRUE(third.valid());
  EXPECT_EQ(waitForExit(third.get()), 0u);
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(panel) && !IsIconic(panel); }))
      << "the minimised panel was not restored";
  EXPECT_EQ(WaitForSingleObject(first.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first copy ended";

  TerminateProcess(first.get(), 0);
  WaitForSingleObject(first.get(), 10000);
}

}  // namespace
}  // namespace purrnote
