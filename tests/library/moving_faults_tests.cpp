// Every file call of a move fails in turn; whatever the call, the recording stays complete in
// exactly one folder and the target never shows half of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "library/move_steps.h"
#include "library/moving.h"
#include "library/titles.h"
#include "tests/library/move_fixture.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote {
namespace {

using testing::InjectedCalls;
using testing::MoveFolders;
using testing::Tree;
using testing::treeOf;
using testing::workFolders;

struct Scenario {
  const char* name;
  bool ownFolder;
  bool otherVolume;
  // The target already has "Transcripts" and "Speakers" of other recordings, so the exports are
  // published item by item instead of as whole folders.
  bool targetExports;
};

constexpr Scenario scenarios[] = {
    {"grouped, one volume", true, false, false},
    {"grouped, two volumes", true, true, false},
    {"loose", false, false, false},
    {"loose, into existing export folders", false, false, true},
};

struct Outcome {
  bool failed = false;
  std::string message;
  std::vector<std::string> log;
};

// A fresh pair of folders, the recording in the first, and a move with call `failAt` failing.
Outcome moveWithFailure(const Scenario& scenario, int failAt,
                        const std::function<void(const MoveFolders&, const std::filesystem::path&,
                                                 const Outcome&, const MovedRecording*)>& check) {
  const MoveFolders folders;
  // Two copy buffers and a bit, so that a copy takes several reads and writes.
  const std::filesystem::path wav =
      scenario.ownFolder ? folders.groupedRecording(folders.work())
                         : folders.looseRecording(folders.work(), testing::wavBytes(1, 24000, 16, 600000, 5));
  if (scenario.targetExports) {
    const std::wstring other(64, L'f');
    std::filesystem::create_directories(folders.personal() / L"Transcripts" / other);
    testing::writeAll(folders.personal() / L"Transcripts" / other / L"transcript.txt", "чужой текст");
    std::filesystem::create_directories(folders.personal() / L"Speakers" / other);
    testing::writeAll(folders.personal() / L"Speakers" / other / L"diarization.json", "{}");
  }
  const Tree source = treeOf(folders.work());
  const Tree target = treeOf(folders.personal());
  Outcome run;
  std::optional<MovedRecording> moved;
  {
    InjectedCalls calls;
    calls.failAt = failAt;
    calls.otherVolume = scenario.otherVolume;
    try {
      moved = moveRecording(wav, folders.work(), folders.personal(), scenario.ownFolder);
    } catch (const std::exception& error) {
      run.failed = true;
      run.message = error.what();
    }
    run.log = calls.log;
  }
  if (run.failed) {
    EXPECT_EQ(treeOf(folders.work()), source) << "the source lost or kept something";
    EXPECT_EQ(treeOf(folders.personal(), true), target) << "something arrived in the target";
  }
  if (check) check(folders, wav, run, moved ? &*moved : nullptr);
  return run;
}

TEST(MovingFaultsTest, EveryFailingCallLeavesTheRecordingCompleteInOnePlace) {
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    Tree arrived;
    const Outcome clean = moveWithFailure(scenario, 0,
                                          [&](const MoveFolders& folders, const std::filesystem::path&,
                                              const Outcome& run, const MovedRecording* moved) {
                                            ASSERT_FALSE(run.failed) << run.message;
                                            ASSERT_TRUE(moved);
                                            arrived = treeOf(folders.personal());
                                          });
    ASSERT_FALSE(arrived.empty());
    int failures = 0;
    for (int call = 1; call <= static_cast<int>(clean.log.size()); ++call) {
      SCOPED_TRACE("call " + std::to_string(call) + ": " + clean.log[call - 1]);
      const Outcome run = moveWithFailure(
          scenario, call,
          [&](const MoveFolders& folders, const std::filesystem::path&, const Outcome& result,
              const MovedRecording* moved) {
            if (result.failed) return;
            // Only the clean-up may fail without failing the move: the recording has arrived whole
            // and anything left in the source is inside a hidden folder that the result reports.
            ASSERT_TRUE(moved);
            EXPECT_EQ(treeOf(folders.personal(), true), arrived);
            EXPECT_EQ(recordingTitle(moved->newPath), scenario.ownFolder ? L"Ретро" : L"Планёрка");
            EXPECT_EQ(moved->hiddenCopy, !workFolders(folders.work()).empty());
            const Tree left = treeOf(folders.work(), true);
            EXPECT_TRUE(scenario.ownFolder ? left.empty() : !left.contains(L"Встреча.wav"));
          });
      failures += run.failed;
    }
    EXPECT_GT(failures, 0);
    std::printf("%s: %zu calls, %d of them fail the move\n", scenario.name, clean.log.size(), failures);
  }
}

}  // namespace
}  // namespace purrnote
