// What every test that starts a program of ours and works it from outside shares: the program
// checked to exist and no other panel running, two recording folders in a scratch folder, and
// the started process ended with the test.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/handles.h"
#include "tests/app/support/panel_driver.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

// The shipped program's `recordings` command with these arguments: its JSON answer (discarded
// when it is none); a failure when it does not end with 0.
inline nlohmann::json recordingsCommand(const std::vector<std::wstring>& arguments) {
  ChildProcess child(purrnoteExecutable(), arguments);
  const Outcome outcome = child.finish();
  EXPECT_EQ(outcome.code, 0u) << outcome.err;
  return nlohmann::json::parse(outcome.out, nullptr, false);
}

class StartedProgramTest : public ::testing::Test {
 protected:
  // program: what start() runs; parent: the folder, inside the scratch folder, that holds the
  // two recording folders (empty: the scratch folder itself); work: the first one's name.
  StartedProgramTest(std::filesystem::path program, const std::wstring& parent,
                     const std::wstring& workName = L"Рабочие")
      : program_(std::move(program)),
        work(folder / parent / workName),
        personal(folder / parent / L"Личные") {}

  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(program_));
    // The panel of a program the test before ended may take a moment to go on a loaded machine.
    ASSERT_TRUE(eventually([] { return FindWindowW(L"PurrnotePanel", nullptr) == nullptr; }))
        << "another panel is already running";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(personal);
  }
  void TearDown() override {
    if (process.valid() && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 10000);
    }
  }
  // Starts the program and waits for its panel.
  HWND start() {
    process = startProgram(program_);
    return waitForPanel(process.get());
  }

 private:
  std::filesystem::path program_;

 protected:
  ScratchFolder folder;
  std::filesystem::path work;
  std::filesystem::path personal;
  File process;
};

}  // namespace purrnote::testing
