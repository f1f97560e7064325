// The speaker package from the update server: downloaded from the local HTTPS server of
// scripts/https-server.sh, which serves DIR/files/v1/... as a mirror would.
#include "speakers/package_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "foundation/text.h"
#include "speakers/engine_install.h"
#include "speakers/package_fetch.h"
#include "storage/sha256.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/speakers/test_speaker_table.h"
#include "tests/support/child_process.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::TestPackage;
using testing::writeAll;

// The server's folder as this program sees it, or empty without a server.
std::filesystem::path serverFolder() {
  return testing::hostPath("PURRNOTE_HTTPS_DIR");
}

// The port is read again on each call from a file in the server's folder, so no test depends on a
// fixed number.
std::string serverOrigin() {
  return "https://127.0.0.1:" + readAll(serverFolder() / L"port");
}

// Four parts of 300 000 bytes each that differ from every other test's (the seed is in them).
std::array<std::string, 4> partsOf(const std::string& seed) {
  std::array<std::string, 4> parts;
  std::uint32_t state = 7;
  // The state runs on from one part to the next, so the four parts differ in more than their first
  // bytes. It starts from 7 on each call, so it is the seed at the front of each part that sets
  // one test's package apart from another's.
  for (std::size_t i = 0; i < 4; ++i) {
    parts[i] = seed + " " + std::to_string(i);
    while (parts[i].size() < 300000) {
      // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. The top byte is
      // taken because the low bits of such a generator repeat after short periods.
      state = state * 1664525u + 1013904223u;
      parts[i].push_back(static_cast<char>(state >> 24));
    }
  }
  return parts;
}

// Waits up to 20 s for the condition.
bool soon(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Gives each test its own application-data folder, package and byte counter, while the server's
// folder is shared between tests. A test puts its package where the server looks, calls download,
// then compares the failure text and the names left in the folder.
class PackageDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (serverFolder().empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped the test. Without this check served() would then
    // be a relative path and the removal would act under the current folder. Removing a file that
    // does not exist is no error.
    if (!serverFolder().empty()) {
      std::filesystem::remove(served());
      std::filesystem::remove(served().wstring() + L".how");
    }
  }
  // Where the server keeps the package the program asks for.
  std::filesystem::path served() const {
    std::filesystem::path path = serverFolder() / L"files";
    for (const std::wstring& piece : {std::wstring(L"v1"), std::wstring(L"speakers")}) path /= piece;
    return path / (utf16(speakerPackageName(package.table())) + L".purrnotespeakers");
  }
  void serve(const std::string& bytes, const std::string& how = "") {
    std::filesystem::create_directories(served().parent_path());
    writeAll(served(), bytes);
    // The ".how" file beside the package tells the server how to answer, for instance "stop" or
    // "slow". A plain serve removes it, or the manner of the previous one would still apply.
    if (how.empty())
      std::filesystem::remove(served().wstring() + L".how");
    else
      writeAll(served().wstring() + L".how", how);
  }
  std::string download(const CancelCheck& cancel = {}) {
    return failureOf(
        [&] { downloadSpeakerPackage(serverOrigin(), appData.path(), counter, cancel, package.table()); });
  }
  // Everything in the application-data folder: a ".partial" file left behind shows here.
  std::vector<std::wstring> names() const {
    // The iterator gives entries in no set order, so comparing with an exact list works only while
    // the folder holds at most one entry.
    std::vector<std::wstring> found;
    for (const auto& entry : std::filesystem::directory_iterator(appData.path()))
      found.push_back(entry.path().filename());
    return found;
  }

  ScratchFolder appData;
  TestPackage package{partsOf(::testing::UnitTest::GetInstance()->current_test_info()->name())};
  // Atomic because the cancelling test reads it while the download writes it on another thread.
  std::atomic<std::uint64_t> counter{0};
};

TEST_F(PackageDownload, DownloadsAndInstallsTheVerifiedPackageThenOnlyVerifiesIt) {
  serve(package.bytes());
  ASSERT_EQ(download(), "");
  EXPECT_EQ(counter, package.bytes().size());
  EXPECT_EQ(names(), std::vector<std::wstring>{L"SpeakerModels-2.0.3"});
  EXPECT_EQ(readAll(appData / L"SpeakerModels-2.0.3" / L"3dspeaker.onnx"), package.parts[3]);
  EXPECT_EQ(failureOf([&] { lockModels(appData / L"SpeakerModels-2.0.3", package.table()); }), "");

  // Installed: nothing is fetched again (nothing listens on port 1), the engine is verified.
  counter = 0;
  EXPECT_EQ(failureOf([&] {
              downloadSpeakerPackage("https://127.0.0.1:1", appData.path(), counter, {}, package.table());
            }),
            "");
  EXPECT_EQ(counter, 0u);
  // An installed file that no longer matches its digest is reported as a failure; it is not
  // quietly replaced by a new download.
  writeAll(appData / L"SpeakerModels-2.0.3" / L"model.int8.onnx", "changed");
  EXPECT_EQ(failureOf([&] {
              downloadSpeakerPackage("https://127.0.0.1:1", appData.path(), counter, {}, package.table());
            }),
            "Локальный пакет голосов не прошёл проверку SHA-256.");
}

TEST_F(PackageDownload, AFailedDownloadInstallsNothingAndSaysWhy) {
  std::string wrong = package.bytes();
  // One flipped bit leaves the size as it was, so a size check cannot catch this case and only the
  // digest can refuse it.
  wrong[wrong.size() / 2] ^= 1;
  struct Case {
    const char* what;
    std::string bytes, how;
    std::vector<std::string> expected;  // a server that stops may look like an end or a failed read
  } cases[] = {
      {"wrong bytes", wrong, "", {"Подлинность пакета голосов не подтверждена."}},
      {"one byte more", package.bytes() + "x", "", {"Сервер отдал пакет голосов неверного размера."}},
      {"stops midway",
       package.bytes(),
       "stop",
       {"Пакет голосов скачан не полностью.", "Загрузка пакета голосов прервалась."}},
      {"not there (404)", "", "absent", {"Сервер не отдал пакет голосов."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.how == "absent") {
      std::filesystem::remove(served());
    } else {
      serve(c.bytes, c.how);
    }
    const std::string failure = download();
    EXPECT_NE(std::find(c.expected.begin(), c.expected.end(), failure), c.expected.end()) << failure;
    // Checked after each case, so a leftover is blamed on the case that made it and the next one
    // starts from an empty folder.
    EXPECT_TRUE(names().empty());
  }
  EXPECT_EQ(failureOf([&] {
              downloadSpeakerPackage("http://127.0.0.1:1", appData.path(), counter, {}, package.table());
            }),
            "Некорректный адрес сервера пакета голосов.");
  EXPECT_TRUE(names().empty());
}

TEST_F(PackageDownload, CancellingMidwayLeavesNoPartialFile) {
  serve(package.bytes(), "slow");
  std::atomic<bool> cancel{false};
  // The async policy forces a separate thread; a deferred call would run only inside get(), after
  // cancel is set. The lambda refers to cancel, which is declared earlier and so outlives the
  // future, whose destructor waits for the thread.
  auto running = std::async(std::launch::async, [&] { return download([&] { return cancel.load(); }); });
  // Seen midway: some of the package has arrived, not all of it, and its ".partial" file is there.
  soon([&] { return counter > 0; });
  // Both are taken before cancel is set, because the partial file goes away afterwards. If the
  // wait above ran out, midway is 0 and the check below fails, but only after the thread has
  // ended.
  const std::uint64_t midway = counter;
  const std::vector<std::wstring> during = names();
  cancel = true;
  EXPECT_EQ(running.get(), "Загрузка отменена.");
  EXPECT_GT(midway, 0u);
  EXPECT_LT(midway, package.bytes().size());
  ASSERT_EQ(during.size(), 1u);
  EXPECT_TRUE(during[0].starts_with(L".purrnote-speakers-") && during[0].ends_with(L".partial"));
  EXPECT_TRUE(names().empty());
}

// The download on its own thread: watched, cancelled, then started again to the end.
TEST_F(PackageDownload, TheFetchThreadIsCancelledAndStartedAgain) {
  serve(package.bytes(), "slow");
  SpeakerPackageFetch fetch;
  EXPECT_EQ(fetch.collect(), std::nullopt);
  fetch.start(serverOrigin(), appData.path(), package.table());
  EXPECT_TRUE(fetch.running());
  ASSERT_TRUE(soon([&] { return fetch.received() > 0; }));
  fetch.cancel();
  std::optional<std::string> end;
  ASSERT_TRUE(soon([&] { return (end = fetch.collect()).has_value(); }));
  EXPECT_EQ(*end, "Загрузка отменена.");
  EXPECT_FALSE(fetch.running());
  EXPECT_TRUE(names().empty());

  serve(package.bytes());
  fetch.start(serverOrigin(), appData.path(), package.table());
  // Here end still holds the text of the cancelled run, but each poll overwrites it before testing
  // it, so the old value cannot end the wait.
  ASSERT_TRUE(soon([&] { return (end = fetch.collect()).has_value(); }));
  EXPECT_EQ(*end, "");
  EXPECT_EQ(fetch.received(), package.bytes().size());
  EXPECT_EQ(names(), std::vector<std::wstring>{L"SpeakerModels-2.0.3"});
}

// The build publishes the tone package of the tests as the release publishes the real one
// (scripts/publish-speaker-package.sh into build/tests/speakers/engine/published): a server
// holding what was published there serves the program the package it asks for.
TEST(SpeakerPackageDownload, TheReleaseWritesThePackageWhereTheProgramAsksForIt) {
  const std::filesystem::path engine = testing::testHelpers() / L"speakers" / L"engine";
  testing::SpeakerTableFile storage;
  const std::optional<SpeakerPackage> table = testing::SpeakerTableFile::read(engine, storage);
  if (!table) GTEST_SKIP() << "the engine libraries are not in the build (scripts/fetch-speakers.sh)";
  if (serverFolder().empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";

  std::filesystem::path published = engine / L"published", served = serverFolder() / L"files";
  // The same relative path is added on both sides, so a package published under any other layout
  // is caught by the exists check before the download is tried.
  for (const std::string& piece : {std::string("v1"), std::string("speakers")}) {
    published /= piece;
    served /= piece;
  }
  const std::wstring name = utf16(speakerPackageName(*table)) + L".purrnotespeakers";
  ASSERT_TRUE(std::filesystem::exists(published / name)) << "the release wrote its package elsewhere";
  std::filesystem::create_directories(served);
  // Without overwrite_existing a copy left by an interrupted run would make copy_file fail.
  std::filesystem::copy_file(published / name, served / name,
                             std::filesystem::copy_options::overwrite_existing);

  const ScratchFolder appData;
  std::atomic<std::uint64_t> counter{0};
  const std::string failure =
      failureOf([&] { downloadSpeakerPackage(serverOrigin(), appData.path(), counter, {}, *table); });
  // Removed before the assertion: a failed ASSERT leaves the function at once, and this test has
  // no fixture whose TearDown would clean up.
  std::filesystem::remove(served / name);
  ASSERT_EQ(failure, "");
  EXPECT_EQ(readAll(appData / L"SpeakerModels-2.0.3" / L"3dspeaker.onnx"),
            readAll(engine / L"embedding.onnx"));
}

TEST(SpeakerPackageDownload, ProgressCountsWholeMegabytesOfThePackage) {
  // The parts add up to 63 728 827 bytes and are shown as 64, so a megabyte here is 1 000 000
  // bytes; counted by 1 048 576 it would be about 61. The 12 400 000 bytes received are shown as
  // 12.
  TestPackage package(std::array<std::string, 4>{std::string(17799168, 'a'), std::string(4795392, 'b'),
                                                 std::string(1540506, 'c'), std::string(39593761, 'd')});
  EXPECT_EQ(speakerDownloadProgress(12400000, package.table()), "Загрузка пакета голосов · 12 / 64 МБ");
  EXPECT_EQ(speakerDownloadProgress(0, package.table()), "Загрузка пакета голосов · 0 / 64 МБ");
}

}  // namespace
}  // namespace purrnote
