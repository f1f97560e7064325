// The model check remembered between paints: which questions reach the disk and when a change
// made outside the program shows.
#include <gtest/gtest.h>

#include "app/queue/model_check.h"

namespace purrnote {
namespace {

// The probe captures this object's address, so a copy's check would go on counting in the
// original.
struct FakeDisk {
  bool present = true;
  int probes = 0;
  ModelCheck check{[this](const std::filesystem::path&) {
    ++probes;
    return present;
  }};
};

TEST(ModelCheck, PaintsWithinItsLifetimeReuseTheAnswerAndOtherQuestionsProbeAgain) {
  struct Step {
    const char* what;
    std::uint64_t now;
    const wchar_t* path;
    bool forget;
    int probes;  // after the step
  };
  // Probe counts run on from step to step. The answer from 5000 still holds at 5999 and expires at
  // 6000, after 1000. Only the latest path is remembered: a.bin, probed at 6000, is probed again
  // at 6002 because b.bin came between.
  const Step steps[] = {
      {"first paint", 5000, L"a.bin", false, 1},        {"repaint", 5001, L"a.bin", false, 1},
      {"just before expiry", 5999, L"a.bin", false, 1}, {"expired", 6000, L"a.bin", false, 2},
      {"another path", 6001, L"b.bin", false, 3},       {"back to the first", 6002, L"a.bin", false, 4},
      {"installed or chosen", 6003, L"a.bin", true, 5}, {"clock went back", 10, L"a.bin", false, 6},
  };
  FakeDisk disk;
  for (const Step& step : steps) {
    if (step.forget) disk.check.forget();
    EXPECT_TRUE(disk.check.usable(step.path, step.now)) << step.what;
    EXPECT_EQ(disk.probes, step.probes) << step.what;
  }
}

TEST(ModelCheck, AModelDeletedOrReplacedOutsideShowsOnceTheAnswerExpires) {
  FakeDisk disk;
  EXPECT_TRUE(disk.check.changed(L"m.bin", 0)) << "nothing was known yet";
  EXPECT_FALSE(disk.check.changed(L"m.bin", 100));
  disk.present = false;
  EXPECT_TRUE(disk.check.usable(L"m.bin", 500)) << "still the remembered answer";
  EXPECT_FALSE(disk.check.changed(L"m.bin", 900));
  // The answer from 0 has expired, so this call probes, finds the file gone and remembers that
  // from 1000 on. The next expiry is therefore at 2000, where the same answer counts as no change.
  EXPECT_TRUE(disk.check.changed(L"m.bin", 1000));
  EXPECT_FALSE(disk.check.usable(L"m.bin", 1001));
  EXPECT_FALSE(disk.check.changed(L"m.bin", 2000)) << "still missing is no change";
  disk.present = true;
  EXPECT_TRUE(disk.check.changed(L"m.bin", 3000));
  EXPECT_TRUE(disk.check.usable(L"m.bin", 3001));
}

}  // namespace
}  // namespace purrnote
