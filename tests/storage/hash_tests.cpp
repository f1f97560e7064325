#include <gtest/gtest.h>

#include "storage/files.h"
#include "storage/sha256.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;
using testing::writeAll;

using testing::failureOf;

TEST(Hashing, KnownDigests) {
  EXPECT_EQ(hashBytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hashBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const ScratchFolder folder;
  writeAll(folder / L"empty", "");
  EXPECT_EQ(hashFile(folder / L"empty", {}), hashBytes(""));
  // Larger than one read, so the chunked loop is exercised.
  const std::string big(600000, 'q');
  writeAll(folder / L"big", big);
  EXPECT_EQ(hashFile(folder / L"big", {}), hashBytes(big));
  EXPECT_EQ(failureOf([&] { hashFile(folder / L"missing", {}); }),
            "Не удалось прочитать файл для проверки SHA-256.");
  EXPECT_EQ(failureOf([&] { hashFile(folder.path(), {}); }), "Не удалось прочитать файл для проверки SHA-256.");
}

TEST(Hashing, IncrementalMatchesWhole) {
  SHA256 hash;
  hash.update("ab");
  hash.update("");
  hash.update("c");
  EXPECT_EQ(hexDigest(hash.finish()), hashBytes("abc"));
}

TEST(Hashing, CancelStopsBeforeTheNextRead) {
  const ScratchFolder folder;
  writeAll(folder / L"data", std::string(1 << 20, 'd'));
  int polls = 0;
  EXPECT_EQ(failureOf([&] { hashFile(folder / L"data", [&] { return ++polls == 2; }); }), "Операция отменена.");
  EXPECT_EQ(polls, 2);
}

// What a recogniser consumed: the audio bytes after the 44-byte header of the original file.
struct AudioCheckCase {
  const char* name;
  size_t changedByte;  // offset of the byte flipped on disk, or npos for none
  bool passes;
};

TEST(Hashing, AudioDataCheckIgnoresTheHeaderButNotOneDataByte) {
  std::string original(44, 'H');
  for (int i = 0; i < 300000; ++i) original.push_back(static_cast<char>(i * 7));
  const AudioCheckCase cases[] = {
      {"unchanged", std::string::npos, true},
      {"header size field rewritten", 40, true},
      {"first header byte", 0, true},
      {"first data byte", 44, false},
      {"data byte in a later read", 270000, false},
      {"last data byte", original.size() - 1, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const ScratchFolder folder;
    std::string onDisk = original;
    if (row.changedByte != std::string::npos) onDisk[row.changedByte] ^= 1;
    writeAll(folder / L"rec.wav", onDisk);
    SHA256 consumed;
    consumed.update(std::string_view(original).substr(44));
    const File file(CreateFileW((folder / L"rec.wav").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.valid());
    std::string digest;
    const std::string error = failureOf([&] { digest = hashHandle(file.get(), {}, &consumed); });
    if (row.passes) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(digest, hashBytes(onDisk));
    } else {
      EXPECT_EQ(error, "Исходный WAV изменился во время распознавания.");
    }
  }
}

TEST(Hashing, AudioDataCheckOnAFileShorterThanTheHeader) {
  const ScratchFolder folder;
  writeAll(folder / L"short.wav", "RIFF");
  SHA256 consumed;
  const File file(CreateFileW((folder / L"short.wav").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(hashHandle(file.get(), {}, &consumed), hashBytes("RIFF"));
}

}  // namespace
}  // namespace purrnote
