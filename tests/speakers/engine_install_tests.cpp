/*
 * Covers the way of the engine package onto the disk and into the process. installSpeakerModels
 * checks a package against a table of parts and unpacks it into one folder, or just verifies that
 * folder if it exists; replaceSpeakerModels also puts a good package in place of a damaged
 * installation. lockModels verifies the files and returns open handles that keep them unchanged
 * for as long as the handles live. The last tests cover the path locks beneath this and the
 * loading of the engine library.
 */
#include <gtest/gtest.h>

#include <string>

#include "speakers/engine_install.h"
#include "speakers/engine_library.h"
#include "speakers/path_locks.h"
#include "storage/files.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::TestPackage;
using testing::writeAll;

// Four small parts; what they hold does not matter to the installer.
const std::array<std::string, 4> smallParts = {"runtime library", "engine library", "segmentation", "embedding"};

class InstallTest : public ::testing::Test {
 protected:
  std::filesystem::path target() const { return root / L"SpeakerModels-2.0.3"; }
  // Names in the root other than the package file: a stage left behind shows here.
  std::vector<std::wstring> leftovers() const {
    std::vector<std::wstring> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
      if (entry.path().filename() != L"package.purrnotespeakers") names.push_back(entry.path().filename());
    return names;
  }

  ScratchFolder root;
  // The package lies in the same folder that receives the installation, which is why leftovers has
  // to skip it.
  std::filesystem::path package = root / L"package.purrnotespeakers";
};

TEST_F(InstallTest, InstallsOnceAndThenOnlyVerifies) {
  const TestPackage parts(smallParts);
  parts.write(package);
  installSpeakerModels(package, root.path(), parts.table());
  EXPECT_EQ(readAll(target() / L"sherpa-onnx-c-api.dll"), "engine library");
  EXPECT_EQ(readAll(target() / L"3dspeaker.onnx"), "embedding");
  // The installation is the one new name, so the folder used while unpacking is gone.
  EXPECT_EQ(leftovers(), std::vector<std::wstring>{L"SpeakerModels-2.0.3"});

  // A second install with a broken package never reads it: the intact folder is verified.
  writeAll(package, "nothing like a package");
  EXPECT_EQ(failureOf([&] { installSpeakerModels(package, root.path(), parts.table()); }), "");

  // A damaged installation is reported and left as it is.
  writeAll(target() / L"model.int8.onnx", "segmentatioN");
  // Just one letter differs in case and the length is the same, so it takes the digest to notice
  // the change.
  EXPECT_EQ(failureOf([&] { installSpeakerModels(package, root.path(), parts.table()); }),
            "Локальный пакет голосов не прошёл проверку SHA-256.");
  EXPECT_EQ(readAll(target() / L"model.int8.onnx"), "segmentatioN");
  std::filesystem::remove(target() / L"3dspeaker.onnx");
  // lockModels applies the same check without a package. By now one file is changed and another is
  // missing.
  EXPECT_EQ(failureOf([&] { lockModels(target(), parts.table()); }), "Локальный пакет голосов не прошёл проверку SHA-256.");
}

TEST_F(InstallTest, ABadPackageLeavesNothingBehind) {
  const TestPackage parts(smallParts);
  // The first two cases fail on the total size. The other two keep it and fail on content: one
  // part with a changed letter, and two parts in each other's place.
  struct Case {
    const char* what;
    std::string bytes, expected;
  } cases[] = {
      {"one byte short", parts.bytes().substr(1), "Размер пакета голосов не совпадает."},
      {"one byte long", parts.bytes() + "x", "Размер пакета голосов не совпадает."},
      {"third part changed", parts.parts[0] + parts.parts[1] + "segmentatioN" + parts.parts[3],
       "Подлинность пакета голосов не подтверждена."},
      {"parts swapped", parts.parts[1] + parts.parts[0] + parts.parts[2] + parts.parts[3],
       "Подлинность пакета голосов не подтверждена."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeAll(package, c.bytes);
    EXPECT_EQ(failureOf([&] { installSpeakerModels(package, root.path(), parts.table()); }), c.expected);
    // Neither the installation folder nor a partly unpacked one may exist after a refusal.
    EXPECT_TRUE(leftovers().empty());
  }
  std::filesystem::remove(package);
  EXPECT_EQ(failureOf([&] { installSpeakerModels(package, root.path(), parts.table()); }),
            "Файл или папка голосов недоступны.");
}

// A damaged installation gives way to a package that passes its check, and only to one.
TEST_F(InstallTest, ADamagedInstallationIsReplacedByAGoodPackage) {
  const TestPackage parts(smallParts);
  parts.write(package);
  installSpeakerModels(package, root.path(), parts.table());
  writeAll(target() / L"model.int8.onnx", "segmentatioN");

  // The new package is checked before the old folder is touched, so a bad one leaves even a
  // damaged installation in place.
  writeAll(package, parts.parts[0] + parts.parts[1] + "segmentatioN" + parts.parts[3]);
  EXPECT_EQ(failureOf([&] { replaceSpeakerModels(package, root.path(), parts.table()); }),
            "Подлинность пакета голосов не подтверждена.");
  EXPECT_EQ(readAll(target() / L"model.int8.onnx"), "segmentatioN");
  EXPECT_EQ(leftovers(), std::vector<std::wstring>{L"SpeakerModels-2.0.3"});

  parts.write(package);
  replaceSpeakerModels(package, root.path(), parts.table());
  // Five handles: one for each of the four parts and one for the folder.
  EXPECT_EQ(lockModels(target(), parts.table()).size(), 5u);
  EXPECT_EQ(leftovers(), std::vector<std::wstring>{L"SpeakerModels-2.0.3"});

  // Without an installation it installs.
  for (const PackagePart& part : parts.table()) std::filesystem::remove(target() / part.name);
  // remove deletes a folder only when it is empty and throws otherwise, so this also shows that
  // the installation held nothing beyond the parts in the table.
  std::filesystem::remove(target());
  replaceSpeakerModels(package, root.path(), parts.table());
  EXPECT_EQ(readAll(target() / L"3dspeaker.onnx"), "embedding");
}

TEST_F(InstallTest, LockedModelsCannotBeChangedOrMoved) {
  const TestPackage parts(smallParts);
  parts.write(package);
  installSpeakerModels(package, root.path(), parts.table());
  {
    const std::vector<File> locks = lockModels(target(), parts.table());
    ASSERT_EQ(locks.size(), 5u);
    // The writer offers every kind of sharing itself, so the refusal can come only from the lock,
    // which does not share write access.
    const File writer(CreateFileW((target() / L"model.int8.onnx").c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    EXPECT_FALSE(writer.valid());
    // A rename needs delete access to the file, which the lock does not share either.
    EXPECT_FALSE(MoveFileExW((target() / L"3dspeaker.onnx").c_str(), (root / L"moved").c_str(), 0));
    // Readers are welcome.
    EXPECT_EQ(readAll(target() / L"3dspeaker.onnx"), "embedding");
  }
  // The same move succeeds once the handles are closed, so it was the locks that stopped it.
  EXPECT_TRUE(MoveFileExW((target() / L"3dspeaker.onnx").c_str(), (root / L"moved").c_str(), 0));
}

TEST_F(InstallTest, ALockedFolderCannotBeMoved) {
  PURRNOTE_SKIP_UNDER_WINE("Wine renames a folder that is held open without delete sharing");
  privateDirectory(root / L"held");
  // The lock has to stay in a named variable: as a temporary it would be closed before the move is
  // tried.
  const File lock = lockPath(root / L"held", PathKind::directory, OwnerCheck::no);
  EXPECT_FALSE(MoveFileExW((root / L"held").c_str(), (root / L"moved").c_str(), 0));
}

TEST_F(InstallTest, PathLocksRefuseTheWrongKind) {
  writeAll(root / L"file", "x");
  privateDirectory(root / L"folder");
  // A file in place of a folder, a folder in place of a file and a path that does not exist all
  // end in the same message.
  EXPECT_EQ(failureOf([&] { lockPath(root / L"file", PathKind::directory, OwnerCheck::no); }),
            "Файл или папка голосов недоступны.");
  EXPECT_EQ(failureOf([&] { lockPath(root / L"folder", PathKind::file, OwnerCheck::no); }),
            "Файл или папка голосов недоступны.");
  EXPECT_EQ(failureOf([&] { lockPath(root / L"none", PathKind::file, OwnerCheck::no); }),
            "Файл или папка голосов недоступны.");
  EXPECT_TRUE(missing(root / L"none"));
  // A path also counts as missing when its parent folder does not exist.
  EXPECT_TRUE(missing(root / L"none" / L"deeper"));
  EXPECT_FALSE(missing(root / L"file"));

  // lockDirectory makes a missing folder, and takes one that exists.
  EXPECT_TRUE(lockDirectory(root / L"made", OwnerCheck::no).valid());
  EXPECT_TRUE(lockDirectory(root / L"made", OwnerCheck::no).valid());
  // Just the last folder of a path is made; a missing parent is an error.
  EXPECT_EQ(failureOf([&] { lockDirectory(root / L"none" / L"deeper", OwnerCheck::no); }),
            "Не удалось создать отдельную папку Purrnote.");
}

TEST_F(InstallTest, PrivateFoldersPassTheOwnerCheck) {
  PURRNOTE_SKIP_UNDER_WINE("its private folders and files do not read back as owner-only");
  privateDirectory(root / L"private");
  EXPECT_EQ(failureOf([&] { lockPath(root / L"private", PathKind::directory, OwnerCheck::yes); }), "");
  writeAll(root / L"private" / L"file", "");
  {
    // A file made by newPrivateFile carries the owner-only descriptor too.
    newPrivateFile(root / L"private" / L"own", 0);
  }
  EXPECT_EQ(failureOf([&] { lockPath(root / L"private" / L"own", PathKind::file, OwnerCheck::yes); }), "");
  // A second name for the file is enough to fail the owner check: the same file passed it one line
  // earlier. Through another link it could be reached from outside the private folder.
  ASSERT_TRUE(CreateHardLinkW((root / L"private" / L"link").c_str(), (root / L"private" / L"own").c_str(), nullptr));
  EXPECT_EQ(failureOf([&] { lockPath(root / L"private" / L"own", PathKind::file, OwnerCheck::yes); }),
            "Владелец или права голосовых профилей изменились.");
}

TEST(EngineLibrary, LoadsByFullPathOnly) {
  ScratchFolder first, second;
  const TestPackage parts("segments");
  // The first two parts of the table are the two libraries. The second folder gets identical
  // copies, so a refusal there depends on the path and not on the content.
  for (const ScratchFolder* folder : {&first, &second})
    for (std::size_t i = 0; i < 2; ++i) writeAll(*folder / parts.table()[i].name, parts.parts[i]);
  writeAll(first / L"broken.dll", "MZ but no library");

  // The handle is kept to the end of the test so that the library stays loaded. The refusal of the
  // copy in the second folder depends on that.
  const Module engine = loadEngineLibrary(first / L"sherpa-onnx-c-api.dll");
  EXPECT_TRUE(engine.valid());
  // Loading again from the same path is fine; the same name from elsewhere is not.
  EXPECT_TRUE(loadEngineLibrary(first / L"sherpa-onnx-c-api.dll").valid());
  EXPECT_EQ(failureOf([&] { loadEngineLibrary(second / L"sherpa-onnx-c-api.dll"); }),
            "Загружена несовместимая версия локального движка голосов.");
  EXPECT_EQ(failureOf([&] { loadEngineLibrary(first / L"broken.dll"); }),
            "Не удалось открыть локальный движок голосов.");
  EXPECT_EQ(failureOf([&] { loadEngineLibrary(first / L"absent.dll"); }),
            "Не удалось открыть локальный движок голосов.");
}

}  // namespace
}  // namespace purrnote
