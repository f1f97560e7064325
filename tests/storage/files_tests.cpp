#include <gtest/gtest.h>

#include <cwctype>
#include <thread>

#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/transcript_package.h"
#include "tests/support/directory_link.h"
#include "tests/support/meeting.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

using testing::failureOf;

TEST(PrivateFiles, CreateNewNeverTruncatesAnExistingFile) {
  const ScratchFolder folder;
  const auto path = folder / L"существующий.txt";
  writeAll(path, "keep me");
  EXPECT_EQ(failureOf([&] { newPrivateFile(path, 0); }), "Не удалось создать новый файл Purrnote.");
  EXPECT_EQ(failureOf([&] { writeText(path, "overwritten"); }), "Не удалось создать новый файл Purrnote.");
  EXPECT_EQ(readAll(path), "keep me");
}

TEST(PrivateFiles, WriteTextWritesAllBytesAndClosesTheFile) {
  const ScratchFolder folder;
  const auto path = folder / L"text.txt";
  const std::string bytes = std::string(100000, 'x') + "конец";
  writeText(path, bytes);
  EXPECT_EQ(readAll(path), bytes);
  // The handle is closed: the file can be deleted at once.
  EXPECT_TRUE(DeleteFileW(path.c_str()));
}

TEST(PrivateFiles, PrivateDirectoryRefusesAnExistingFolder) {
  const ScratchFolder folder;
  const auto path = folder / L"Папка";
  privateDirectory(path);
  EXPECT_EQ(failureOf([&] { privateDirectory(path); }), "Не удалось создать отдельную папку Purrnote.");
}

TEST(LongPathForm, DisplayedPathsGetTheirLongFormBack) {
  const struct {
    const wchar_t* shown;
    const wchar_t* opened;
  } cases[] = {
      {L"C:\\Записи\\a.wav", L"\\\\?\\C:\\Записи\\a.wav"},
      {L"\\\\server\\share\\a.wav", L"\\\\?\\UNC\\server\\share\\a.wav"},
      {L"\\\\?\\C:\\a.wav", L"\\\\?\\C:\\a.wav"},
      {L"Записи\\a.wav", L"Записи\\a.wav"},
      {L"", L""},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(longPathForm(row.shown).wstring(), row.opened);
    EXPECT_EQ(displayPath(longPathForm(row.shown)), displayPath(row.shown));
  }
}

TEST(CheckedDirectory, AcceptsRealFoldersAndRefusesFilesAndMissingPaths) {
  const ScratchFolder folder;
  const auto real = folder / L"настоящая";
  std::filesystem::create_directory(real);
  const std::filesystem::path checked = checkedDirectory(real);
  // The final path comes back in the system's long form ("\\?\C:\...").
  EXPECT_TRUE(checked.wstring().starts_with(L"\\\\?\\")) << checked.string();
  EXPECT_TRUE(checked.wstring().ends_with(real.parent_path().filename().wstring() + L"\\настоящая"))
      << checked.string();

  writeAll(folder / L"file.txt", "x");
  EXPECT_EQ(failureOf([&] { checkedDirectory(folder / L"file.txt"); }),
            "Папка недоступна или является ссылкой.");
  EXPECT_EQ(failureOf([&] { checkedDirectory(folder / L"missing"); }),
            "Папка недоступна или является ссылкой.");
}

// The program's own path (a drive-letter form) against the long form a checked folder gives, with
// the current folder on another drive: the spellings differ, the file is the same.
TEST(SameFile, TellsFilesApartByIdentityNotBySpelling) {
  const ScratchFolder folder;
  const auto file = folder / L"Пурр.exe";
  writeAll(file, "x");
  writeAll(folder / L"другой.exe", "x");
  const std::filesystem::path longForm = checkedDirectory(folder.path()) / L"Пурр.exe";
  wchar_t current[MAX_PATH]{};
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  const wchar_t drive = static_cast<wchar_t>(std::towupper(file.wstring()[0]));
  const DWORD drives = GetLogicalDrives();
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter)
    if (letter != drive && (drives & (1u << (letter - L'A'))) &&
        SetCurrentDirectoryW((std::wstring(1, letter) + L":\\").c_str()))
      break;
  const bool same = sameFile(file, longForm);
  const bool other = sameFile(file, folder / L"другой.exe");
  const bool missing = sameFile(file, folder / L"нет.exe");
  SetCurrentDirectoryW(current);
  EXPECT_TRUE(same);
  EXPECT_FALSE(other);
  EXPECT_FALSE(missing);
}

// A link to a real folder, and the application-data folder made a link: refused on Windows by
// the open handle and under Wine by the folder's listing, with the target left as it was.
TEST(CheckedDirectory, RefusesDirectoryLinks) {
  const ScratchFolder folder;
  const auto target = folder / L"цель";
  std::filesystem::create_directory(target);
  const testing::DirectoryLink link(folder / L"ссылка", target);
  if (!link.made()) GTEST_SKIP() << "creating symbolic links needs developer mode or the privilege";
  EXPECT_EQ(failureOf([&] { checkedDirectory(folder / L"ссылка"); }),
            "Папка недоступна или является ссылкой.");
  EXPECT_EQ(failureOf([&] { checkedDirectory(longPathForm(folder / L"ссылка")); }),
            "Папка недоступна или является ссылкой.");
  EXPECT_EQ(failureOf([&] { resultDirectory(folder / L"ссылка"); }), "Папка результата недоступна.");
  EXPECT_TRUE(listedAsLink(folder / L"ссылка"));
  EXPECT_TRUE(listedAsLink((folder / L"ссылка").wstring() + L"\\"));
  EXPECT_FALSE(listedAsLink(target));
  EXPECT_FALSE(listedAsLink(target.wstring() + L"\\"));
  EXPECT_FALSE(listedAsLink(target.root_path()));
  EXPECT_EQ(failureOf([&] { checkedDirectory(target); }), "");
}

TEST(ApplicationData, ALinkedApplicationDataFolderIsRefused) {
  std::error_code ignored;
  std::filesystem::remove_all(applicationDataPath(), ignored);
  ASSERT_FALSE(std::filesystem::exists(applicationDataPath()));
  const ScratchFolder folder;
  {
    const testing::DirectoryLink link(applicationDataPath(), folder.path());
    if (!link.made()) GTEST_SKIP() << "creating symbolic links needs developer mode or the privilege";
    EXPECT_EQ(failureOf([] { applicationData(); }), "Папка недоступна или является ссылкой.");
    EXPECT_EQ(failureOf([] { diagnosticsDirectory(); }), "Папка недоступна или является ссылкой.");
    EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "created through the link";
  }
  EXPECT_EQ(failureOf([] { applicationData(); }), "");
}

TEST(ApplicationData, TwoThreadsOnAFreshProfileGetTheSameFolder) {
  std::error_code ignored;
  std::filesystem::remove_all(applicationDataPath(), ignored);
  ASSERT_FALSE(std::filesystem::exists(applicationDataPath()));

  testing::Meeting start;
  std::filesystem::path results[2];
  std::string errors[2];
  auto worker = [&](int i) {
    start.arrive();
    errors[i] = failureOf([&] { results[i] = diagnosticsDirectory(); });
  };
  std::thread first(worker, 0), second(worker, 1);
  first.join();
  second.join();
  EXPECT_EQ(errors[0], "");
  EXPECT_EQ(errors[1], "");
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0].filename(), L"Logs");
  EXPECT_EQ(modelLocation().filename(), L"ggml-large-v3-turbo-q5_0.bin");
}

TEST(LockRecording, HoldsTheFileAgainstWritersAndRenames) {
  const ScratchFolder folder;
  const auto path = folder / L"запись.wav";
  writeAll(path, "RIFF");
  {
    const File lock = lockRecording(path);
    const File writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(writer.valid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileExW(path.c_str(), (folder / L"moved.wav").c_str(), 0));
  }
  EXPECT_TRUE(MoveFileExW(path.c_str(), (folder / L"moved.wav").c_str(), 0));
}

TEST(LockRecording, ExplainsWhatIsWrong) {
  const ScratchFolder folder;
  EXPECT_EQ(failureOf([&] { lockRecording(folder.path()); }), "Ожидался файл записи.");
  EXPECT_EQ(failureOf([&] { lockRecording(folder / L"missing.wav"); }), "Файл занят или недоступен.");
  const auto busy = folder / L"busy.wav";
  const File writer = newPrivateFile(busy, 0);
  EXPECT_EQ(failureOf([&] { lockRecording(busy); }), "Файл занят или недоступен.");
}

TEST(ExecutablePath, NamesThisTestProgram) {
  EXPECT_EQ(std::filesystem::path(executablePath()).filename(), L"storage_tests.exe");
}

}  // namespace
}  // namespace purrnote
