// The in-process self-check runs of the real Purrnote.exe: their exit codes and output.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ChildProcess;
using testing::Outcome;
using testing::ScratchFolder;

Outcome run(const std::vector<std::wstring>& arguments) {
  ChildProcess child(testing::purrnoteExecutable(), arguments);
  EXPECT_TRUE(child.started());
  return child.finish();
}

TEST(SelfCheck, EachSwitchPassesAndSaysWhat) {
  ScratchFolder scratch;
  const std::filesystem::path cyrillic = scratch / L"Проверка списка";
  std::filesystem::create_directories(cyrillic);
  const struct {
    std::vector<std::wstring> arguments;
    const char* output;
  } cases[] = {
      {{L"--self-test-queue"}, "PASS: queue, work row and cat artwork\n"},
      {{L"--self-test-transcript"}, "PASS: transcript navigation\n"},
      {{L"--self-test-history"}, "PASS: recent recordings\n"},
      {{L"--self-test-history", cyrillic.wstring()}, "PASS: recent recordings\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(utf8(row.arguments.back()));
    const Outcome outcome = run(row.arguments);
    EXPECT_EQ(outcome.code, 0u) << outcome.err;
    EXPECT_EQ(outcome.out, row.output);
    EXPECT_EQ(outcome.err, "");
  }
  // The history check cleans up after itself in the folder it was given.
  EXPECT_TRUE(std::filesystem::is_empty(cyrillic));
  // No panel was left behind, and none was shown.
  EXPECT_EQ(FindWindowW(L"PurrnotePanel", nullptr), nullptr);
}

TEST(SelfCheck, AFolderThatCannotHoldTheCheckFailsWithItsReason) {
  ScratchFolder scratch;
  const std::filesystem::path file = scratch / L"файл";
  testing::writeAll(file, "не папка");
  const Outcome outcome = run({L"--self-test-history", file.wstring()});
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.ends_with(".\n")) << outcome.err;
}

}  // namespace
}  // namespace purrnote
