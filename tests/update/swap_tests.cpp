// The updater stopped after each of its file operations in turn, as a kill would stop it: the
// installation always holds the old or the new program whole, and the next start's clean-up
// leaves only a stage whose unconfirmed swap still needs its previous program.
#include <gtest/gtest.h>

#include <set>

#include "foundation/text.h"
#include "tests/support/failures.h"
#include "tests/support/update_signing.h"
#include "tests/support/update_stages.h"
#include "tests/support/wine.h"
#include "update/staging.h"
#include "update/swap.h"

namespace purrnote {
namespace {

using testing::readAll;

// The system's operations until `allowed` of them have run; the one after is cut off halfway
// (a write leaves part of its bytes) and none after it takes effect.
class StoppingFiles final : public SwapFiles {
 public:
  explicit StoppingFiles(int allowed) : allowed_(allowed) {}
  bool create(const std::filesystem::path& path, std::string_view bytes) override {
    if (!next()) {
      if (stoppedNow()) systemSwapFiles().create(path, bytes.substr(0, bytes.size() / 2));
      return false;
    }
    return systemSwapFiles().create(path, bytes);
  }
  bool copy(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (!next()) {
      if (stoppedNow()) systemSwapFiles().create(to, readAll(from).substr(0, 1000));
      return false;
    }
    return systemSwapFiles().copy(from, to);
  }
  bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) override {
    return next() && systemSwapFiles().move(from, to, replace);
  }
  bool remove(const std::filesystem::path& path) override { return next() && systemSwapFiles().remove(path); }
  int done() const { return done_; }

 private:
  bool next() {
    ++attempted_;
    if (done_ >= allowed_) return false;
    ++done_;
    return true;
  }
  bool stoppedNow() const { return attempted_ == allowed_ + 1; }
  int allowed_;
  int done_ = 0;
  int attempted_ = 0;
};

// An installation folder with the old program and a stage as the panel leaves it for the updater.
struct Installation {
  Installation(const std::string& oldProgram, const std::string& newProgram)
      : installed(folder / L"Purrnote.exe"), stage(folder / (stagePrefix + uniqueText())) {
    testing::writeAll(installed, oldProgram);
    std::filesystem::create_directory(stage);
    testing::writeAll(stage / L"update.purrnoteupdate", testing::signedPackage(68, newProgram));
    testing::writeAll(stage / L"PurrnoteUpdate.exe", oldProgram);
  }
  testing::ScratchFolder folder;
  std::filesystem::path installed;
  std::filesystem::path stage;
};

enum class Ending { confirmed, rolledBack };

// The updater's file work from the marker to its end; the count of operations that took effect.
int update(StoppingFiles& files, const Installation& at, const std::string& newProgram, Ending ending) {
  try {
    prepareSwap(files, at.stage, newProgram);
    swapInstalled(files, at.installed, at.stage);
    if (ending == Ending::confirmed)
      finishSwap(files, at.stage);
    else
      restorePrevious(files, at.installed, at.stage);
  } catch (const std::runtime_error&) {
    // What a stopped operation makes fail never runs after a kill; nothing of it takes effect.
  }
  return files.done();
}

TEST(Swap, StoppedAfterAnyFileOperationTheUpdaterLeavesAProgramAndTheNextStartCleansUp) {
  const std::string oldProgram = testing::windowsExecutable(300000) + "old";
  const std::string newProgram = testing::windowsExecutable(200000) + "new";
  for (const Ending ending : {Ending::confirmed, Ending::rolledBack}) {
    SCOPED_TRACE(ending == Ending::confirmed ? "confirmed" : "rolled back");
    int operations = 0;
    {
      const Installation whole(oldProgram, newProgram);
      StoppingFiles files(1000);
      operations = update(files, whole, newProgram, ending);
      EXPECT_TRUE(readAll(whole.installed) == (ending == Ending::confirmed ? newProgram : oldProgram));
    }
    ASSERT_GE(operations, 6);
    std::set<std::string> seen;
    for (int allowed = 0; allowed <= operations; ++allowed) {
      SCOPED_TRACE("stopped after " + std::to_string(allowed) + " of " + std::to_string(operations));
      const Installation at(oldProgram, newProgram);
      StoppingFiles files(allowed);
      update(files, at, newProgram, ending);

      const std::string inPlace = readAll(at.installed);
      ASSERT_TRUE(inPlace == oldProgram || inPlace == newProgram) << "no whole program is installed";
      const bool backup = std::filesystem::exists(at.stage / L"previous.exe");
      if (backup) {
        EXPECT_TRUE(readAll(at.stage / L"previous.exe") == oldProgram) << "the backup is not whole";
      }
      const bool marker = std::filesystem::exists(at.stage / L"awaiting-start");
      seen.insert(std::string(inPlace == oldProgram ? "old" : "new") + (backup ? "+backup" : "") +
                  (marker ? "+marker" : ""));

      {
        // The next start's clean-up runs in the installed program, which holds its own file as a
        // running program does: nothing of the stage may be that file.
        const File running(CreateFileW(at.installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(running);
        removeStaleStages(at.folder.path(), at.installed);
      }
      EXPECT_TRUE(readAll(at.installed) == inPlace) << "the clean-up changed the program";
      const auto left = testing::stages(at.folder.path());
      // Only an unconfirmed swap keeps its stage: its previous program is the way back.
      const bool unconfirmed = inPlace == newProgram && backup && marker;
      EXPECT_EQ(left.size(), unconfirmed ? 1u : 0u);
      if (unconfirmed) {
        EXPECT_TRUE(readAll(at.stage / L"previous.exe") == oldProgram) << "the kept backup is not whole";
      }
    }
    // Every state the order of operations passes through was met, among them the kept backup
    // with the old program still installed, which the clean-up must undo.
    EXPECT_TRUE(seen.contains("old+backup+marker"));
    EXPECT_TRUE(seen.contains("new+backup+marker"));
    EXPECT_TRUE(seen.contains(ending == Ending::confirmed ? "new+backup" : "old+marker"));
  }
}

// A swap the system refuses (the program is held open without delete sharing, as a running one
// is) keeps the old program and leaves a stage that the next start removes.
TEST(Swap, ARefusedSwapKeepsTheOldProgram) {
  const std::string oldProgram = testing::windowsExecutable(4096) + "old";
  const std::string newProgram = testing::windowsExecutable(4096) + "new";
  const Installation at(oldProgram, newProgram);
  prepareSwap(systemSwapFiles(), at.stage, newProgram);
  {
    const File held(
        CreateFileW(at.installed.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(testing::failureOf([&] { swapInstalled(systemSwapFiles(), at.installed, at.stage); }),
              "Не удалось заменить Purrnote. Предыдущая версия сохранена.");
  }
  EXPECT_TRUE(readAll(at.installed) == oldProgram);
  EXPECT_FALSE(std::filesystem::exists(at.stage / L"previous.exe"));
  removeStaleStages(at.folder.path(), at.installed);
  EXPECT_TRUE(testing::stages(at.folder.path()).empty());
}

}  // namespace
}  // namespace purrnote
