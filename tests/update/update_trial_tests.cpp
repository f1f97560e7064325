// Whole updates in an isolated trial folder: the test configuration of Purrnote installs a
// signed package of itself through the updater, confirms, and is rolled back when the new
// build fails after its window exists.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <string>
#include <thread>

#include "storage/files.h"
#include "storage/text.h"
#include "tests/support/child_process.h"
#include "tests/support/update_signing.h"
#include "tests/support/wine.h"
#include "tests/support/update_stages.h"
#include "update/package.h"
#include "update/staging.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::stages;

std::filesystem::path buildFolder() {
  const char* value = std::getenv("PURRNOTE_TEST_BINARIES");
  std::wstring path = L"Z:" + utf16(value ? value : "");
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Runs a program to its end; its exit code.
DWORD run(const std::filesystem::path& program, const std::wstring& arguments) {
  const File process = launch(program, arguments);
  if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) return 999;
  DWORD code = 999;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// The running processes whose program lies in the folder or in one of its stages.
std::vector<testing::RunningProcess> processesIn(const std::filesystem::path& folder) {
  std::vector<testing::RunningProcess> found;
  for (testing::RunningProcess& running : testing::runningProcesses(PROCESS_TERMINATE | SYNCHRONIZE)) {
    std::error_code error;
    if (std::filesystem::equivalent(running.program.parent_path(), folder, error) ||
        std::filesystem::equivalent(running.program.parent_path().parent_path(), folder, error))
      found.push_back(std::move(running));
  }
  return found;
}

template <class Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

class UpdateTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path programs = buildFolder() / L"tests" / L"app";
    oldBuild = readAll(programs / L"PurrnoteTestConfiguration.exe");
    ASSERT_FALSE(oldBuild.empty());
    // "Purrnote-update-check-" and 32 lower-case hexadecimal digits, directly in the temporary folder.
    std::wstring digits = uniqueText();
    std::erase(digits, L'-');
    for (wchar_t& c : digits) c = static_cast<wchar_t>(std::towlower(c));
    folder = std::filesystem::temp_directory_path() / (L"Purrnote-update-check-" + digits);
    ASSERT_EQ(folder.filename().wstring().size(), 54u);
    std::filesystem::create_directory(folder);
    installed = folder / L"Purrnote.exe";
    testing::writeAll(installed, oldBuild);
    // The speech engine lies beside the program, as in the build folder.
    for (const auto& entry : std::filesystem::directory_iterator(programs))
      if (entry.path().extension() == L".dll")
        std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", folder.c_str());
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", nullptr);
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", nullptr);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  // The next build: the same program with one more byte after its image, so that the installed
  // file tells which one is in place.
  std::filesystem::path newPackage() {
    newBuild = oldBuild + '\n';
    const std::filesystem::path path = folder / L"next.purrnoteupdate";
    std::filesystem::remove(path);
    save(path, testing::signedPackage(68, newBuild));
    return path;
  }

  std::string oldBuild;
  std::string newBuild;
  std::filesystem::path folder;
  std::filesystem::path installed;
};

// The updater runs as a copy of the program inside the stage folder, with no engine DLL beside
// it: the program imports nothing of the engine, so it starts there.
TEST_F(UpdateTrial, TheNewBuildReplacesTheOldOneAndConfirms) {
  const std::filesystem::path package = newPackage();
  ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
  // The updater swaps, the new build confirms and removes the stage once the updater is gone.
  EXPECT_TRUE(eventually([&] { return stages(folder).empty(); }));
  EXPECT_TRUE(readAll(installed) == newBuild) << "the new build is not in place";
  EXPECT_FALSE(std::filesystem::exists(folder / L"failed-after-window"));
}

TEST_F(UpdateTrial, ABuildThatFailsAtStartIsRolledBack) {
  const std::filesystem::path package = newPackage();
  SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", L"");
  ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
  EXPECT_TRUE(eventually([&] {
    if (!std::filesystem::exists(folder / L"failed-after-window")) return false;
    for (const auto& stage : stages(folder))
      if (std::filesystem::exists(stage / L"previous.exe") ||
          std::filesystem::exists(stage / L"awaiting-start"))
        return false;
    return readAll(installed) == oldBuild;
  }));
  // The restored build runs, and the next start clears what the update left.
  SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", nullptr);
  EXPECT_TRUE(eventually([&] { return run(installed, L"") == 0 && stages(folder).empty(); }));
  EXPECT_TRUE(readAll(installed) == oldBuild) << "the old build is not in place";
}

// The updater killed at moments spread over its whole work: the installed program is always the
// old or the new build and starts. Before the swap the next start clears the stage; a swap that
// was never confirmed keeps its stage with the previous build in it, for recovery by hand.
TEST_F(UpdateTrial, KillingTheUpdaterAtAnyMomentLeavesAWorkingBuild) {
  const std::filesystem::path package = newPackage();
  const auto updaterLife = [&] {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually([&] {
      for (const testing::RunningProcess& running : processesIn(folder))
        if (WaitForSingleObject(running.handle.get(), 0) != WAIT_OBJECT_0) return false;
      return true;
    }));
    return std::chrono::steady_clock::now() - start;
  };
  // A whole update first, to know how long the updater works.
  ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
  const auto life = updaterLife();
  ASSERT_TRUE(eventually([&] { return stages(folder).empty() && readAll(installed) == newBuild; }));

  int oldInPlace = 0, confirmed = 0, keptForRecovery = 0;
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    for (const auto& stage : stages(folder)) std::filesystem::remove_all(stage);
    testing::writeAll(installed, oldBuild);
    ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
    std::this_thread::sleep_for(life * round / rounds);
    for (const testing::RunningProcess& running : processesIn(folder))
      if (running.program.filename() == L"PurrnoteUpdate.exe") TerminateProcess(running.handle.get(), 9);
    updaterLife();

    const std::string inPlace = readAll(installed);
    ASSERT_TRUE(inPlace == oldBuild || inPlace == newBuild) << "neither build is installed";
    for (const auto& stage : stages(folder)) {
      std::string files;
      for (const auto& entry : std::filesystem::directory_iterator(stage))
        files.append(" ")
            .append(entry.path().filename().string())
            .append(":")
            .append(std::to_string(entry.file_size()));
      SCOPED_TRACE(std::string(inPlace == oldBuild ? "installed old" : "installed new")
                       .append(", stage:")
                       .append(files));
      if (std::filesystem::exists(stage / L"previous.exe")) {
        EXPECT_TRUE(readAll(stage / L"previous.exe") == oldBuild) << "the previous build is not kept whole";
      }
    }
    ASSERT_EQ(run(installed, L""), 0u) << "the installed build does not start";
    for (const auto& stage : stages(folder)) {
      EXPECT_TRUE(std::filesystem::exists(stage / L"previous.exe") &&
                  std::filesystem::exists(stage / L"awaiting-start") && inPlace == newBuild)
          << "a stage outlived the next start without an unconfirmed swap in it";
    }
    if (inPlace == oldBuild)
      ++oldInPlace;
    else if (stages(folder).empty())
      ++confirmed;
    else
      ++keptForRecovery;
  }
  std::printf(
      "updater killed %d times over %.1f s: old build in place %d, new build confirmed %d, "
      "unconfirmed swap kept for recovery %d\n",
      rounds, std::chrono::duration<double>(life).count(), oldInPlace, confirmed, keptForRecovery);
}

TEST_F(UpdateTrial, UnattendedModesAnswerByExitCodeAlone) {
  const std::filesystem::path package = newPackage();
  EXPECT_EQ(run(installed, L"--verify-update " + asArgument(package)), 0u);
  std::string forged = readAll(package);
  forged[500] ^= 1;
  testing::writeAll(folder / L"forged.purrnoteupdate", forged);
  EXPECT_EQ(run(installed, L"--verify-update " + asArgument(folder / L"forged.purrnoteupdate")), 1u);
  EXPECT_EQ(run(installed, L"--verify-update " + asArgument(folder / L"missing.purrnoteupdate")), 1u);
  EXPECT_EQ(run(installed, L"--install-update-test " + asArgument(folder / L"forged.purrnoteupdate")), 1u);
  EXPECT_TRUE(stages(folder).empty());
  // In a trial no error box may wait for a person: a malformed process id ends with 1 at once.
  EXPECT_EQ(run(installed, L"--apply-update 12a " + asArgument(package)), 1u);
  EXPECT_EQ(run(installed, L"--apply-update 1 " + asArgument(package)), 1u);
  EXPECT_TRUE(stages(folder).empty());
  EXPECT_TRUE(readAll(installed) == oldBuild) << "the old build is not in place";
}

}  // namespace
}  // namespace purrnote
