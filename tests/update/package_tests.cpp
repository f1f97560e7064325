#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/support/failures.h"
#include "tests/support/update_signing.h"
#include "update/package.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::signedPackage;
using testing::windowsExecutable;

constexpr char badSize[] = "Некорректный размер пакета Purrnote.";
constexpr char notPackage[] = "Нужен подписанный пакет Purrnote для Windows x64.";
constexpr char badSignature[] = "Подпись издателя Purrnote не прошла проверку.";
constexpr char notTarget[] = "Пакет Purrnote не соответствует выбранному обновлению.";
constexpr char notNewer[] = "Установлена эта или более новая сборка Purrnote.";
constexpr char noExecutable[] = "В пакете отсутствует Windows-приложение.";
constexpr char notX64[] = "Исполняемый файл не предназначен для Windows x64.";

// Re-signs a package after its signed bytes were changed: what a publisher would make of them.
std::string resigned(std::string bytes) {
  bytes.replace(signatureOffset, 64,
                testing::sign(testing::publisherSeed(), std::string_view(bytes).substr(signedOffset)));
  return bytes;
}

std::string flipped(std::string bytes, std::size_t offset) {
  bytes[offset] ^= 0x01;
  return bytes;
}

TEST(Package, EveryCheckRefusesItsOwnFault) {
  const std::string good = signedPackage(68, windowsExecutable());
  struct Case {
    const char* name;
    std::string bytes;
    bool olderAllowed;
    const char* expected;  // empty: accepted
  };
  std::string headerBelow64 = windowsExecutable();
  headerBelow64[60] = 63;
  std::string headerPastEnd = windowsExecutable(300);
  headerPastEnd[60] = static_cast<char>(300 - 5 - 0);
  headerPastEnd[61] = 0;
  std::string headerAtEnd = windowsExecutable(600);
  headerAtEnd.replace(128, 6, std::string(6, '\0'));
  headerAtEnd[60] = static_cast<char>((600 - 6) & 0xFF);
  headerAtEnd[61] = static_cast<char>((600 - 6) >> 8);
  headerAtEnd.replace(600 - 6, 6, std::string_view("PE\0\0\x64\x86", 6));
  std::string wrongPe = windowsExecutable();
  wrongPe[129] = 'X';
  const Case cases[] = {
      {"signed x64 build 68", good, false, ""},
      {"smallest size reaches the executable checks", signedPackage(68, std::string(65, 'M')), false,
       noExecutable},
      {"smallest size, PE header cannot fit", signedPackage(68, "MZ" + std::string(63, '\0')), false, notX64},
      {"one byte short", good.substr(0, 167), false, badSize},
      {"one byte over 64 MiB", signedPackage(68, windowsExecutable(largestPackage - executableOffset + 1)),
       false, badSize},
      {"magic text", flipped(good, 3), false, notPackage},
      {"magic line feed", flipped(good, 15), false, notPackage},
      {"platform tag", flipped(good, 80), false, notPackage},
      {"platform line feed", flipped(good, 98), false, notPackage},
      {"signature first byte", flipped(good, 16), false, badSignature},
      {"signature last byte", flipped(good, 79), false, badSignature},
      {"build number", flipped(good, buildOffset), false, badSignature},
      {"build number high byte", flipped(good, buildOffset + 3), false, badSignature},
      {"executable byte", flipped(good, 400), false, badSignature},
      {"last byte", flipped(good, good.size() - 1), false, badSignature},
      {"one byte cut off", good.substr(0, good.size() - 1), false, badSignature},
      {"one byte appended", good + '\0', false, badSignature},
      {"signed by the manifest key", signedPackage(68, windowsExecutable(), testing::manifestSeed()), false,
       badSignature},
      {"signature over the whole file",
       [&] {
         std::string bytes = good;
         bytes.replace(signatureOffset, 64, testing::sign(testing::publisherSeed(), bytes));
         return bytes;
       }(),
       false, badSignature},
      {"signature over the executable only",
       [&] {
         std::string bytes = good;
         bytes.replace(signatureOffset, 64,
                       testing::sign(testing::publisherSeed(), bytes.substr(executableOffset)));
         return bytes;
       }(),
       false, badSignature},
      {"zero signature",
       [&] { return std::string(good).replace(signatureOffset, 64, std::string(64, '\0')); }(), false,
       badSignature},
      {"running build 67", signedPackage(67, windowsExecutable()), false, notNewer},
      {"running build 67, older allowed", signedPackage(67, windowsExecutable()), true, ""},
      {"build 0, older allowed", signedPackage(0, windowsExecutable()), true, ""},
      {"highest build", signedPackage(0xFFFFFFFF, windowsExecutable()), false, ""},
      {"older build beats a missing MZ", signedPackage(12, std::string(400, 'x')), false, notNewer},
      {"no MZ", signedPackage(68, std::string(400, 'x')), false, noExecutable},
      {"x86 machine", signedPackage(68, windowsExecutable(512, 0x014C)), false, notX64},
      {"ARM64 machine", signedPackage(68, windowsExecutable(512, 0xAA64)), false, notX64},
      {"no PE signature", signedPackage(68, wrongPe), false, notX64},
      {"header offset below 64", signedPackage(68, headerBelow64), false, notX64},
      {"header runs past the end", signedPackage(68, headerPastEnd), false, notX64},
      {"header ends exactly at the end", signedPackage(68, headerAtEnd), false, ""},
      {"re-signed after a change", resigned(flipped(good, 300)), false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(failureOf([&] { validatePackage(c.bytes, c.olderAllowed, nullptr); }), c.expected);
  }
}

TEST(Package, AcceptsASignedPackageOfExactly64MiB) {
  const std::string bytes = signedPackage(68, windowsExecutable(largestPackage - executableOffset));
  ASSERT_EQ(bytes.size(), largestPackage);
  EXPECT_NO_THROW(validatePackage(bytes, false, nullptr));
  const std::string changed = flipped(bytes, largestPackage - 1);
  EXPECT_EQ(failureOf([&] { validatePackage(changed, false, nullptr); }), badSignature);
}

TEST(Package, AFeedTargetMustMatchSizeBuildAndDigest) {
  const std::string bytes = signedPackage(70, windowsExecutable());
  const UpdateTarget exact{"0.8.0", "10.0.0", hashBytes(bytes), 70, static_cast<std::uint32_t>(bytes.size())};
  EXPECT_NO_THROW(validatePackage(bytes, false, &exact));
  UpdateTarget otherSize = exact;
  otherSize.size += 1;
  UpdateTarget otherBuild = exact;
  otherBuild.build = 71;
  UpdateTarget otherDigest = exact;
  otherDigest.sha256[0] = otherDigest.sha256[0] == '0' ? '1' : '0';
  for (const UpdateTarget* target : {&otherSize, &otherBuild, &otherDigest})
    EXPECT_EQ(failureOf([&] { validatePackage(bytes, false, target); }), notTarget);
  // The signature is checked before the target: a forged package never reaches the comparison.
  const std::string forged = flipped(bytes, 300);
  EXPECT_EQ(failureOf([&] { validatePackage(forged, false, &exact); }), badSignature);
}

class PackageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / (L"purrnote-package-" + uniqueText());
    std::filesystem::create_directory(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path write(const wchar_t* name, const std::string& bytes) {
    const std::filesystem::path path = folder_ / name;
    save(path, bytes);
    return path;
  }
  std::filesystem::path folder_;
};

TEST_F(PackageFile, ReadsASignedFileWholeAndRefusesWhatIsNoPackageFile) {
  const std::string good = signedPackage(68, windowsExecutable(100000));
  EXPECT_EQ(readPackage(write(L"good.purrnoteupdate", good), false), good);
  EXPECT_NO_THROW(verifyUpdate(folder_ / L"good.purrnoteupdate"));

  constexpr char unavailable[] = "Файл обновления недоступен или повреждён.";
  const std::filesystem::path shortFile = write(L"short.purrnoteupdate", good.substr(0, 167));
  EXPECT_EQ(failureOf([&] { readPackage(shortFile, false); }), unavailable);
  EXPECT_EQ(failureOf([&] { readPackage(folder_ / L"missing.purrnoteupdate", false); }), unavailable);
  EXPECT_EQ(failureOf([&] { readPackage(folder_, false); }), unavailable);
  // The file's own checks come after the read.
  const std::filesystem::path older = write(L"older.purrnoteupdate", signedPackage(60, windowsExecutable()));
  EXPECT_EQ(failureOf([&] { verifyUpdate(older); }), notNewer);
  EXPECT_EQ(readPackage(older, true).size(), std::filesystem::file_size(older));
}

TEST_F(PackageFile, SaveNeverOverwrites) {
  const std::filesystem::path path = write(L"once", "first");
  EXPECT_EQ(failureOf([&] { save(path, "second"); }), "Не удалось сохранить файлы обновления.");
  EXPECT_EQ(std::filesystem::file_size(path), 5u);
}

}  // namespace
}  // namespace purrnote
