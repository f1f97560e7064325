#include <gtest/gtest.h>

#include <chrono>

#include "storage/publish.h"

#include <stdexcept>

#include "storage/files.h"
#include "foundation/handles.h"
#include "tests/support/failures.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::OtherProcessHold;
using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

// A scanner opens with read sharing (or none), never with delete sharing: that blocks renames.
constexpr DWORD scannerShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct HeldCase {
  const char* name;
  bool folder;      // publish a folder instead of a file
  bool holdTarget;  // hold the file being replaced instead of the one being published
};

constexpr HeldCase heldCases[] = {
    {"held new file", false, false},
    {"held file being replaced", false, true},
    {"held new folder", true, false},
};

void prepare(const ScratchFolder& folder, const HeldCase& row) {
  if (row.folder) {
    std::filesystem::create_directory(folder / L"staging");
    writeAll(folder / L"staging" / L"inside.txt", "new");
  } else {
    writeAll(folder / L"staging", "new");
  }
  if (row.holdTarget) writeAll(folder / L"target", "old");
}

std::string published(const ScratchFolder& folder, const HeldCase& row) {
  return readAll(row.folder ? folder / L"target" / L"inside.txt" : folder / L"target");
}

TEST(Publication, RenameWaitsOutAShortHoldByAnotherProcess) {
  for (const HeldCase& row : heldCases) {
    SCOPED_TRACE(row.name);
    const ScratchFolder folder;
    prepare(folder, row);
    OtherProcessHold hold(folder / (row.holdTarget ? L"target" : L"staging"), scannerShare, 300ms);
    ASSERT_TRUE(hold.held());
    EXPECT_EQ(publishByRename(folder / L"staging", folder / L"target",
                              row.holdTarget ? Replacing::yes : Replacing::no),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(hold.ended());
    EXPECT_EQ(published(folder, row), "new");
    EXPECT_FALSE(std::filesystem::exists(folder / L"staging"));
  }
}

TEST(Publication, HoldThatNeverEndsFailsAfterTheRetriesAndMovesNothing) {
  for (const HeldCase& row : heldCases) {
    SCOPED_TRACE(row.name);
    const ScratchFolder folder;
    prepare(folder, row);
    OtherProcessHold hold(folder / (row.holdTarget ? L"target" : L"staging"), scannerShare, -1ms);
    ASSERT_TRUE(hold.held());
    const auto started = std::chrono::steady_clock::now();
    const DWORD error = publishByRename(folder / L"staging", folder / L"target",
                                        row.holdTarget ? Replacing::yes : Replacing::no);
    EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
    // The retries took their pauses, and gave up.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_TRUE(std::filesystem::exists(folder / L"staging"));
    EXPECT_EQ(readAll(folder / L"target"), row.holdTarget ? "old" : "");
  }
}

TEST(Publication, ExistingTargetIsReplacedOnlyWhenAsked) {
  const ScratchFolder folder;
  writeAll(folder / L"staging", "new");
  writeAll(folder / L"target", "old");
  EXPECT_EQ(publishByRename(folder / L"staging", folder / L"target", Replacing::no),
            static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(readAll(folder / L"target"), "old");
  EXPECT_EQ(publishByRename(folder / L"staging", folder / L"target", Replacing::yes),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(readAll(folder / L"target"), "new");
}

// A folder published by one rename: complete and visible, or not there at all.
TEST(Publication, NewFolderAppearsCompleteOrLeavesNothingBehind) {
  const ScratchFolder folder;
  const auto entries = [&] {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      names.push_back(entry.path().filename().wstring());
    return names;
  };
  const auto twoFiles = [](const std::filesystem::path& staging) {
    writeText(staging / L"первый.txt", "один");
    writeText(staging / L"второй.txt", "два");
  };
  publishNewFolder(folder / L"Готово", twoFiles, "занято");
  EXPECT_EQ(entries(), std::vector<std::wstring>{L"Готово"});
  EXPECT_EQ(readAll(folder / L"Готово" / L"второй.txt"), "два");
  EXPECT_FALSE(GetFileAttributesW((folder / L"Готово").c_str()) & FILE_ATTRIBUTE_HIDDEN);

  // The file being written when the failure came is removed with the rest.
  EXPECT_EQ(testing::failureOf([&] {
              publishNewFolder(
                  folder / L"Сбой",
                  [](const std::filesystem::path& staging) {
                    writeText(staging / L"целый.txt", "целый");
                    File half = newPrivateFile(staging / L"половина.txt", 0);
                    purrnote::writeAll(half.get(), "пол");
                    EXPECT_TRUE(GetFileAttributesW(staging.c_str()) & FILE_ATTRIBUTE_HIDDEN);
                    throw std::runtime_error("Диск заполнен.");
                  },
                  "занято");
            }),
            "Диск заполнен.");
  EXPECT_EQ(entries(), std::vector<std::wstring>{L"Готово"});

  // An existing target is refused and the staged copy goes.
  EXPECT_EQ(testing::failureOf([&] { publishNewFolder(folder / L"Готово", twoFiles, "Папка занята."); }),
            "Папка занята.");
  EXPECT_EQ(entries(), std::vector<std::wstring>{L"Готово"});
}

}  // namespace
}  // namespace purrnote
