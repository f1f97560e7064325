#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "library/listing.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;

// A drive letter for a folder while the test runs.
class SubstitutedDrive {
 public:
  explicit SubstitutedDrive(const std::filesystem::path& folder) {
    for (wchar_t letter = L'P'; letter <= L'Y' && root_.empty(); ++letter) {
      const std::wstring drive{letter, L':'};
      if (GetDriveTypeW((drive + L"\\").c_str()) == DRIVE_NO_ROOT_DIR &&
          DefineDosDeviceW(0, drive.c_str(), folder.c_str()))
        root_ = drive + L"\\";
    }
  }
  ~SubstitutedDrive() {
    if (!root_.empty()) DefineDosDeviceW(DDD_REMOVE_DEFINITION, root_.substr(0, 2).c_str(), nullptr);
  }
  SubstitutedDrive(const SubstitutedDrive&) = delete;
  SubstitutedDrive& operator=(const SubstitutedDrive&) = delete;
  const std::wstring& root() const { return root_; }

 private:
  std::wstring root_;
};

TEST(ListingTest, AFolderIsWalkedToItsEndAndAnEmptyDriveRootIsNoError) {
  ScratchFolder folder;
  testing::writeAll(folder / L"Встреча.wav", testing::oneSecondWav());
  std::filesystem::create_directory(folder / L"Папка");
  std::vector<std::wstring> names;
  EXPECT_TRUE(eachFolderEntry(folder.path(),
                              [&](const WIN32_FIND_DATAW& entry) { names.push_back(entry.cFileName); }));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Встреча.wav", L"Папка"}));
  EXPECT_FALSE(eachFolderEntry(folder / L"нет такой", [](const WIN32_FIND_DATAW&) {}));

  ScratchFolder empty;
  const SubstitutedDrive drive(empty.path());
  ASSERT_FALSE(drive.root().empty()) << "no drive letter could be defined";
  // Windows lists nothing at all, not even ".", in the root of an empty drive.
  WIN32_FIND_DATAW entry{};
  const HANDLE find = FindFirstFileW((drive.root() + L"*").c_str(), &entry);
  const DWORD error = GetLastError();
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  if (find != INVALID_HANDLE_VALUE || error != ERROR_FILE_NOT_FOUND)
    GTEST_SKIP() << "no empty drive root here: a drive letter defined for a folder is not reachable as one "
                    "(Wine 8), error "
                 << error;
  EXPECT_TRUE(eachFolderEntry(drive.root(), [](const WIN32_FIND_DATAW&) { ADD_FAILURE(); }));
  EXPECT_TRUE(recordingsIn(drive.root()).empty());
}

}  // namespace
}  // namespace purrnote
