// Whole updates in an isolated trial folder between two real builds of the test configuration:
// build N carries the product's engine, build N+1 its own number and its own engine. N+1 replaces
// N, confirms, recognises with its own engine and clears N's; a build that fails at start is
// rolled back and N recognises again with its engine; the updater killed at any moment, or
// stopped before any of its file operations, leaves a build that starts.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <chrono>
#include <cstdio>
#include <cwctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "storage/build.h"
#include "storage/files.h"
#include "foundation/text.h"
#include "storage/sha256.h"
#include "tests/support/child_process.h"
#include "tests/support/failures.h"
#include "tests/support/update_signing.h"
#include "tests/support/wine.h"
#include "tests/support/update_stages.h"
#include "update/feed.h"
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

// True when no thread of the process has ever been let run. CreateProcess makes the first thread
// suspended and resumes it last, on Windows as under Wine: an updater killed in between leaves
// such a process behind, holding its program until the next restart, with nothing of it run.
bool neverStarted(HANDLE process) {
  const DWORD id = GetProcessId(process);
  const File snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  bool threads = false;
  for (BOOL more = Thread32First(snapshot.get(), &entry); more; more = Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID != id) continue;
    const File thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
    const DWORD suspended = thread ? SuspendThread(thread.get()) : static_cast<DWORD>(-1);
    if (suspended == static_cast<DWORD>(-1)) return false;
    ResumeThread(thread.get());
    if (suspended == 0) return false;
    threads = true;
  }
  return threads;
}

// What a program's version resource says, read here on its own: the English product version
// and the fourth numbers of the file and product versions.
struct ResourceVersion {
  std::string version;
  unsigned fileBuild = 0;
  unsigned productBuild = 0;
};
ResourceVersion resourceVersion(const std::filesystem::path& program) {
  ResourceVersion found;
  DWORD ignored = 0;
  std::vector<std::byte> data(GetFileVersionInfoSizeW(program.c_str(), &ignored));
  void* fixed = nullptr;
  void* text = nullptr;
  UINT size = 0;
  if (data.empty() ||
      !GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
      !VerQueryValueW(data.data(), L"\\", &fixed, &size) || size != sizeof(VS_FIXEDFILEINFO))
    return found;
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  found.fileBuild = LOWORD(numbers->dwFileVersionLS);
  found.productBuild = LOWORD(numbers->dwProductVersionLS);
  if (VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &text, &size) && size > 0)
    found.version = utf8(static_cast<const wchar_t*>(text));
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

// What a build reports of the engine it recognised with (tests/app/support/engine_report.h).
struct EngineReport {
  DWORD code = 999;
  std::string build;
  std::string about;  // the panel's about line
  std::filesystem::path folder;
  std::vector<std::filesystem::path> modules;
  std::string text;
};

// The engine file the loader maps first for recognition; it names the engine in the reports.
constexpr wchar_t whisperFile[] = L"libwhisper.dll";
// What the next build's engine files end with (tests/app/CMakeLists.txt).
constexpr char nextEngineTrailer[] = "Purrnote trial: the next build's engine";

class UpdateTrial : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path programs = buildFolder() / L"tests" / L"app";
    oldBuild = readAll(programs / L"PurrnoteTrialBuild.exe");
    newBuild = readAll(programs / L"PurrnoteTrialNextBuild.exe");
    ASSERT_FALSE(oldBuild.empty());
    ASSERT_FALSE(newBuild.empty());
    // "Purrnote-update-check-" and 32 lower-case hexadecimal digits, directly in the temporary folder.
    std::wstring digits = uniqueText();
    std::erase(digits, L'-');
    for (wchar_t& c : digits) c = static_cast<wchar_t>(std::towlower(c));
    folder = std::filesystem::temp_directory_path() / (L"Purrnote-update-check-" + digits);
    ASSERT_EQ(folder.filename().wstring().size(), 54u);
    std::filesystem::create_directory(folder);
    installed = folder / L"Purrnote.exe";
    // Nothing of the engine beside the program: each build brings its own inside.
    testing::writeAll(installed, oldBuild);
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", folder.c_str());
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", nullptr);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_ROOT", nullptr);
    SetEnvironmentVariableW(L"PURRNOTE_UPDATE_TEST_FAIL_START", nullptr);
    SetEnvironmentVariableW(L"PURRNOTE_TEST_SWAP_STOP", nullptr);
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path newPackage() {
    const std::filesystem::path path = folder / L"next.purrnoteupdate";
    std::filesystem::remove(path);
    save(path, testing::signedPackage(buildNumber + 1, newBuild));
    return path;
  }
  // Runs the installed build's recognition and reads what it reports.
  EngineReport engineReport() {
    const std::filesystem::path file = folder / L"engine-report.txt";
    std::filesystem::remove(file);
    EngineReport report;
    report.code = run(installed, L"--engine-report=" + asArgument(file));
    report.text = readAll(file);
    std::istringstream lines(report.text);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("build ")) report.build = line.substr(6);
      if (line.starts_with("about ")) report.about = line.substr(6);
      if (line.starts_with("folder ")) report.folder = utf16(line.substr(7));
      if (line.starts_with("module ")) report.modules.emplace_back(utf16(line.substr(7)));
    }
    return report;
  }
  // The report of a recognition that ran with the engine of build `build` unpacked in this
  // trial's own engine folder, every engine module loaded from that folder.
  void expectOwnEngine(const EngineReport& report, unsigned build) {
    ASSERT_EQ(report.code, 0u) << report.text;
    EXPECT_EQ(report.build, std::to_string(build)) << report.text;
    ASSERT_FALSE(report.folder.empty()) << report.text;
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(report.folder.parent_path(), folder / L"Engine", error))
        << report.text;
    EXPECT_TRUE(report.folder.filename().wstring().starts_with(std::to_wstring(build) + L"-")) << report.text;
    bool whisper = false;
    for (const auto& module : report.modules) {
      EXPECT_TRUE(std::filesystem::equivalent(module.parent_path(), report.folder, error)) << report.text;
      whisper = whisper || _wcsicmp(module.filename().c_str(), whisperFile) == 0;
    }
    EXPECT_TRUE(whisper) << "recognition ran without the engine\n" << report.text;
  }
  std::vector<std::wstring> engineFolders() {
    std::vector<std::wstring> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder / L"Engine", error), end; !error && it != end;
         it.increment(error))
      names.push_back(it->path().filename().wstring());
    return names;
  }

  // How interrupted updates ended.
  struct Outcomes {
    int oldInPlace = 0, confirmed = 0, keptForRecovery = 0, leftUnstarted = 0;
    std::string text() const {
      return "old build in place " + std::to_string(oldInPlace) + ", new build confirmed " +
             std::to_string(confirmed) + ", unconfirmed swap kept for recovery " +
             std::to_string(keptForRecovery) + "; builds left unstarted by the stopped updater " +
             std::to_string(leftUnstarted);
    }
  };

  // The old build installed, nothing of the trial running and no stage. A build a stopped updater
  // started just before may still be coming up: Wine lists it only once its program can be named,
  // and while it maps the program the old one cannot go back.
  void startFromTheOldBuild() {
    ASSERT_TRUE(eventually([&] {
      if (!processesIn(folder).empty()) return false;
      std::error_code error;
      for (const auto& stage : stages(folder)) std::filesystem::remove_all(stage, error);
      testing::writeAll(installed, oldBuild);
      return stages(folder).empty() && readAll(installed) == oldBuild;
    })) << "the old build could not be put back";
  }

  // After the updater was stopped: everything of the trial ends, the installed program is a whole
  // build and starts, and that start leaves only a stage whose swap was never confirmed.
  void expectAWorkingBuild(Outcomes& outcomes) {
    // Everything else of the trial ends by itself, but for a build the updater was starting when
    // it died: that one never runs, and is ended here as the next restart would end it.
    const auto unstarted = [&] {
      std::vector<testing::RunningProcess> found;
      for (testing::RunningProcess& running : processesIn(folder))
        if (WaitForSingleObject(running.handle.get(), 0) != WAIT_OBJECT_0 &&
            neverStarted(running.handle.get()))
          found.push_back(std::move(running));
      return found;
    };
    EXPECT_TRUE(eventually([&] {
      for (const testing::RunningProcess& running : processesIn(folder))
        if (WaitForSingleObject(running.handle.get(), 0) != WAIT_OBJECT_0 &&
            !neverStarted(running.handle.get()))
          return false;
      return true;
    })) << "a build of the trial does not end";
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (const testing::RunningProcess& running : unstarted()) {
      TerminateProcess(running.handle.get(), 9);
      WaitForSingleObject(running.handle.get(), 5000);
      ++outcomes.leftUnstarted;
    }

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
      ++outcomes.oldInPlace;
    else if (stages(folder).empty())
      ++outcomes.confirmed;
    else
      ++outcomes.keptForRecovery;
  }

  std::string oldBuild;
  std::string newBuild;
  std::filesystem::path folder;
  std::filesystem::path installed;
};

// The updater runs as a copy of the old program inside the stage folder; neither it nor the new
// build finds any engine DLL beside it.
TEST_F(UpdateTrial, TheNewBuildReplacesTheOldOneConfirmsAndRecognisesWithItsOwnEngine) {
  const EngineReport before = engineReport();
  expectOwnEngine(before, buildNumber);
  const std::filesystem::path package = newPackage();
  ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
  // The updater swaps, the new build confirms and removes the stage once the updater is gone,
  // and with it the engine of the build it replaced.
  EXPECT_TRUE(eventually([&] { return stages(folder).empty(); }));
  EXPECT_TRUE(readAll(installed) == newBuild) << "the new build is not in place";
  EXPECT_FALSE(std::filesystem::exists(folder / L"failed-after-window"));
  ASSERT_TRUE(eventually([&] { return !std::filesystem::exists(before.folder); }))
      << "the replaced build's engine is still there";

  const EngineReport after = engineReport();
  expectOwnEngine(after, buildNumber + 1);
  std::printf("before the update:\n%safter it:\n%s", before.text.c_str(), after.text.c_str());
  EXPECT_NE(after.folder.filename(), before.folder.filename());
  EXPECT_EQ(engineFolders(), std::vector<std::wstring>{after.folder.filename().wstring()});
  // The engine it ran is the one the new build carries, not the old one's code under a new name.
  const std::string whisper = readAll(after.folder / whisperFile);
  EXPECT_TRUE(whisper.starts_with("MZ") && whisper.ends_with(nextEngineTrailer));
  // It is build N+1 itself: the package that brought it is not newer than it.
  EXPECT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 1u);
  EXPECT_TRUE(stages(folder).empty());
}

TEST_F(UpdateTrial, ABuildThatFailsAtStartIsRolledBackAndTheOldOneRecognisesWithItsEngine) {
  const EngineReport before = engineReport();
  expectOwnEngine(before, buildNumber);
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
  const EngineReport after = engineReport();
  expectOwnEngine(after, buildNumber);
  EXPECT_EQ(after.folder.filename(), before.folder.filename());
  const std::string whisper = readAll(after.folder / whisperFile);
  EXPECT_FALSE(whisper.ends_with(nextEngineTrailer));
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

  Outcomes outcomes;
  constexpr int rounds = 8;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(startFromTheOldBuild());
    ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
    std::this_thread::sleep_for(life * round / rounds);
    for (const testing::RunningProcess& running : processesIn(folder))
      if (running.program.filename() == L"PurrnoteUpdate.exe") TerminateProcess(running.handle.get(), 9);
    ASSERT_NO_FATAL_FAILURE(expectAWorkingBuild(outcomes));
  }
  std::printf("updater killed %d times over %.1f s: %s\n", rounds,
              std::chrono::duration<double>(life).count(), outcomes.text().c_str());
}

// The updater stopped before each of its changes to the installation in turn (it ends itself
// there, as a kill would): marker, replacement, backup, the backup's name, the one rename that
// swaps, the marker's removal after the confirmation. The installed program is always a whole
// build that starts, and the next start clears every stage but an unconfirmed swap's.
TEST_F(UpdateTrial, StoppedBeforeEachFileOperationTheUpdaterLeavesAWorkingBuild) {
  const std::filesystem::path package = newPackage();
  constexpr int operations = 6;
  Outcomes outcomes;
  for (int done = 0; done <= operations; ++done) {
    SCOPED_TRACE("stopped after " + std::to_string(done) + " operations");
    ASSERT_NO_FATAL_FAILURE(startFromTheOldBuild());
    SetEnvironmentVariableW(L"PURRNOTE_TEST_SWAP_STOP", std::to_wstring(done).c_str());
    ASSERT_EQ(run(installed, L"--install-update-test " + asArgument(package)), 0u);
    SetEnvironmentVariableW(L"PURRNOTE_TEST_SWAP_STOP", nullptr);
    ASSERT_NO_FATAL_FAILURE(expectAWorkingBuild(outcomes));
  }
  std::printf("updater stopped before each of %d file operations and after the last: %s\n", operations,
              outcomes.text().c_str());
  // The stops before the swap's rename left the old build, the one after the confirmation an
  // unconfirmed swap, and running to the end the new build confirmed.
  EXPECT_EQ(outcomes.oldInPlace, operations - 1);
  EXPECT_EQ(outcomes.keptForRecovery, 1);
  EXPECT_EQ(outcomes.confirmed, 1);
}

// The next release built as scripts/release.sh builds one, from the next numbers of the version
// definition: its version resource, the build the program itself reports and a package of it
// agree, the release's check accepts it and refuses the numbers of any other build.
TEST_F(UpdateTrial, TheNextBuildsVersionResourceProgramAndPackageAgree) {
  const std::filesystem::path programs = buildFolder() / L"tests" / L"app";
  const ResourceVersion next = resourceVersion(programs / L"PurrnoteTrialNextBuild.exe");
  EXPECT_EQ(next.fileBuild, buildNumber + 1);
  EXPECT_EQ(next.productBuild, buildNumber + 1);
  const auto nextParts = feed::versionParts(next.version, true);
  ASSERT_TRUE(nextParts) << next.version;
  EXPECT_GT(*nextParts, *feed::versionParts(applicationVersion, true)) << next.version;
  const ResourceVersion own = resourceVersion(buildFolder() / L"app" / L"Purrnote.exe");
  EXPECT_EQ(own.version, applicationVersion);
  EXPECT_EQ(own.fileBuild, buildNumber);
  EXPECT_EQ(own.productBuild, buildNumber);

  testing::writeAll(installed, newBuild);
  const EngineReport report = engineReport();
  EXPECT_EQ(report.build, std::to_string(buildNumber + 1)) << report.text;
  EXPECT_TRUE(report.about.ends_with(" v" + next.version + " (" + std::to_string(buildNumber + 1) + ")"))
      << report.text;

  // A feed that offers the package as what its program says it is accepts it; the product's
  // program of this build under the next build's number is refused.
  UpdateTarget target{next.version, "10.0.0", "", buildNumber + 1, 0};
  const std::string package = testing::signedPackage(buildNumber + 1, newBuild);
  target.sha256 = hashBytes(package);
  target.size = static_cast<std::uint32_t>(package.size());
  EXPECT_EQ(testing::failureOf([&] { verifyFeedPackage(package, target); }), "");
  const std::string mislabelled =
      testing::signedPackage(buildNumber + 1, readAll(buildFolder() / L"app" / L"Purrnote.exe"));
  target.sha256 = hashBytes(mislabelled);
  target.size = static_cast<std::uint32_t>(mislabelled.size());
  EXPECT_EQ(testing::failureOf([&] { verifyFeedPackage(mislabelled, target); }),
            "Версия приложения в пакете не совпадает с манифестом Purrnote.");

  const std::filesystem::path signTool = buildFolder() / L"update" / L"PurrnoteSign.exe";
  const auto check = [&](const std::string& version, unsigned build) {
    return run(signTool, L"check-version " + asArgument(programs / L"PurrnoteTrialNextBuild.exe") + L" " +
                             utf16(version) + L" " + std::to_wstring(build));
  };
  EXPECT_EQ(check(next.version, buildNumber + 1), 0u);
  EXPECT_EQ(check(next.version, buildNumber), 1u);
  EXPECT_EQ(check(std::string(applicationVersion), buildNumber + 1), 1u);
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
