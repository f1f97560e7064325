#include "storage/diagnostics_log.h"

#include <gtest/gtest.h>

#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

TEST(DiagnosticsLog, AppendsLinesToANewPrivateFile) {
  const ScratchFolder folder;
  appendDiagnostics(folder.path(), "{\"a\":1}\n");
  appendDiagnostics(folder.path(), "{\"b\":2}\n");
  EXPECT_EQ(readAll(folder / diagnosticsFileName), "{\"a\":1}\n{\"b\":2}\n");
}

TEST(DiagnosticsLog, RestartsWithTheRecordThatWouldPassTheLimit) {
  struct Case {
    std::size_t before;
    std::size_t record;
    bool restarted;
  };
  const Case cases[] = {
      {524000, 300, true},
      {524000, 288, false},  // exactly 512 KiB afterwards is still allowed
      {524000, 289, true},
      {0, 600000, false},  // an empty file takes even an oversized record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.record));
    const ScratchFolder folder;
    writeAll(folder / diagnosticsFileName, std::string(c.before, 'x'));
    const std::string record = std::string(c.record - 1, 'r') + "\n";
    appendDiagnostics(folder.path(), record);
    const std::string content = readAll(folder / diagnosticsFileName);
    if (c.restarted && c.before > 0)
      EXPECT_EQ(content, record);
    else
      EXPECT_EQ(content, std::string(c.before, 'x') + record);
  }
}

constexpr const char* refused = "Файл диагностики недоступен.";

TEST(DiagnosticsLog, RefusesAFolderUnderItsName) {
  const ScratchFolder folder;
  std::filesystem::create_directory(folder / diagnosticsFileName);
  EXPECT_EQ(failureOf([&] { appendDiagnostics(folder.path(), "{}\n"); }), refused);
  EXPECT_TRUE(std::filesystem::is_directory(folder / diagnosticsFileName));
}

TEST(DiagnosticsLog, RefusesAHardLinkUnderItsName) {
  {
    const ScratchFolder folder;
    writeAll(folder / L"elsewhere.txt", "keep\n");
    ASSERT_TRUE(CreateHardLinkW((folder / diagnosticsFileName).c_str(), (folder / L"elsewhere.txt").c_str(),
                                nullptr));
    EXPECT_EQ(failureOf([&] { appendDiagnostics(folder.path(), "{}\n"); }), refused);
    EXPECT_EQ(readAll(folder / L"elsewhere.txt"), "keep\n");
  }
}

TEST(DiagnosticsLog, ASecondWriterIsKeptOutButReadersAreNot) {
  const ScratchFolder folder;
  appendDiagnostics(folder.path(), "{}\n");
  const HANDLE writer = CreateFileW((folder / diagnosticsFileName).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(failureOf([&] { appendDiagnostics(folder.path(), "{}\n"); }), "Файл диагностики недоступен.");
  CloseHandle(writer);
  const HANDLE reader = CreateFileW((folder / diagnosticsFileName).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(failureOf([&] { appendDiagnostics(folder.path(), "{}\n"); }), "");
  CloseHandle(reader);
  EXPECT_EQ(readAll(folder / diagnosticsFileName), "{}\n{}\n");
}

}  // namespace
}  // namespace purrnote
