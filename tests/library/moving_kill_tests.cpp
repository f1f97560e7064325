// A process moving a large recording is ended at random moments: the recording must survive
// complete in one place every time, never half in the target and never listed in both folders.
// Ended while its copy is made, it waits complete in the source's hidden retired folder, where the
// user cannot see it: the next move must put it back and then move it. The counts printed at the
// end say how often each outcome happened.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "library/move_steps.h"
#include "library/titles.h"
#include "storage/sha256.h"
#include "tests/library/move_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::MoveFolders;
using testing::workFolders;

constexpr std::uint32_t recordingBytes = 200u << 20;
constexpr int kills = 20;

struct Layout {
  const wchar_t* argument;
  bool grouped;
};
constexpr Layout layouts[] = {{L"loose", false}, {L"grouped-copy", true}};

// The recording as it lies in a destination: its WAV there, or inside its folder there.
std::filesystem::path recordingIn(const std::filesystem::path& destination, const Layout& layout) {
  return layout.grouped ? destination / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav"
                        : destination / L"2025-03-14 09-05-07.wav";
}

std::filesystem::path place(const MoveFolders& folders, const Layout& layout,
                            const std::filesystem::path& original) {
  const std::filesystem::path wav = recordingIn(folders.work(), layout);
  std::filesystem::create_directories(wav.parent_path());
  if (!CopyFileW(original.c_str(), wav.c_str(), TRUE)) ADD_FAILURE() << "could not place the recording";
  saveRecordingTitle(wav, L"Большая");
  return wav;
}

// Where a complete copy with the original bytes and its title is: "target", "source" or
// "retired" (in the source's hidden work folder); "lost" when there is none.
std::string whereComplete(const MoveFolders& folders, const Layout& layout, const std::string& hash) {
  const auto complete = [&](const std::filesystem::path& wav) {
    return std::filesystem::exists(wav) && hashFile(wav, {}) == hash && recordingTitle(wav) == L"Большая";
  };
  const bool inTarget = std::filesystem::exists(recordingIn(folders.personal(), layout));
  const bool inSource = std::filesystem::exists(recordingIn(folders.work(), layout));
  if (inTarget && inSource) return "both";
  if (inTarget) return complete(recordingIn(folders.personal(), layout)) ? "target" : "half in target";
  if (inSource) return complete(recordingIn(folders.work(), layout)) ? "source" : "damaged in source";
  for (const std::filesystem::path& retired : workFolders(folders.work())) {
    const std::filesystem::path wav = recordingIn(retired, layout);
    if (std::filesystem::exists(wav) && hashFile(wav, {}) == hash) return "retired";
  }
  return "lost";
}

// Whether the mover got as far as its move; if not, what it said and how it ended, for the failure.
::testing::AssertionResult startedMoving(ChildProcess& mover) {
  if (mover.waitForOutput("moving")) return ::testing::AssertionSuccess();
  const testing::Outcome outcome = mover.finish();
  return ::testing::AssertionFailure()
         << "the mover did not start its move: exit code " << std::hex << outcome.code << ", output \""
         << outcome.out << "\", errors \"" << outcome.err << '"';
}

TEST(MovingKillTest, AMoveEndedAtAnyMomentLeavesTheRecordingCompleteInOnePlace) {
  const testing::ScratchFolder store;
  const std::filesystem::path original = store / L"original.wav";
  testing::writeAll(original, testing::wavBytes(2, 24000, 16, recordingBytes, 9));
  const std::string hash = hashFile(original, {});
  const std::filesystem::path helper = testing::testHelpers() / L"library" / L"move_helper.exe";

  // How long a whole move takes here, so that the kills spread over all of it.
  std::chrono::milliseconds whole{};
  {
    const MoveFolders folders;
    const std::filesystem::path wav = place(folders, layouts[0], original);
    ChildProcess mover(helper,
                       {wav.wstring(), folders.work().wstring(), folders.personal().wstring(), L"loose"});
    ASSERT_TRUE(startedMoving(mover));
    const auto start = std::chrono::steady_clock::now();
    const testing::Outcome outcome = mover.finish();
    whole = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(outcome.code, 0u) << outcome.out;
    ASSERT_EQ(whereComplete(folders, layouts[0], hash), "target");
  }

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, whole.count() * 11 / 10);
  std::printf("a whole move takes %lld ms; seed %u\n", static_cast<long long>(whole.count()), seed);
  std::map<std::string, int> outcomes;
  for (int kill = 0; kill < kills; ++kill) {
    const Layout& layout = layouts[kill % 2];
    const long after = moment(random);
    SCOPED_TRACE(std::to_string(kill) + ": " + (layout.grouped ? "grouped" : "loose") + " after " +
                 std::to_string(after) + " ms");
    const MoveFolders folders;
    const std::filesystem::path wav = place(folders, layout, original);
    ChildProcess mover(
        helper, {wav.wstring(), folders.work().wstring(), folders.personal().wstring(), layout.argument});
    ASSERT_TRUE(startedMoving(mover));
    Sleep(static_cast<DWORD>(after));
    mover.kill();
    mover.finish();
    const std::string where = whereComplete(folders, layout, hash);
    std::printf("kill %d (%s, %ld ms): %s\n", kill, layout.grouped ? "grouped" : "loose", after,
                where.c_str());
    ++outcomes[where];
    ASSERT_TRUE(where == "target" || where == "source" || where == "retired") << where;
    if (where == "retired") {
      const testing::Outcome next = ChildProcess(helper, {wav.wstring(), folders.work().wstring(),
                                                          folders.personal().wstring(), layout.argument})
                                        .finish();
      EXPECT_EQ(next.code, 0u) << next.out << next.err;
      EXPECT_EQ(whereComplete(folders, layout, hash), "target") << "the next move did not put it back";
      EXPECT_TRUE(workFolders(folders.work()).empty()) << "the hidden folder it waited in stayed";
    }
    // Whichever folder holds it, the other keeps nothing of it but hidden work folders.
    const bool arrived = std::filesystem::exists(recordingIn(folders.personal(), layout));
    for (const auto& entry :
         std::filesystem::directory_iterator(arrived ? folders.work() : folders.personal()))
      EXPECT_TRUE(hiddenWorkFolder(entry.path())) << entry.path().string();
  }
  for (const auto& [where, count] : outcomes) std::printf("%s: %d\n", where.c_str(), count);
}

}  // namespace
}  // namespace purrnote
