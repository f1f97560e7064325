#include "storage/model.h"

#include <gtest/gtest.h>

#include "foundation/text.h"
#include "storage/sha256.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;

// A file of the given size without writing its bytes (the file system keeps it sparse).
void sizedFile(const std::filesystem::path& path, std::uint64_t size) {
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  EXPECT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
}

TEST(ModelIdentity, DescribesThePublishedModel) {
  EXPECT_EQ(speechModel.name, "ggml-large-v3-turbo-q5_0");
  EXPECT_EQ(speechModel.fileName, L"ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(speechModel.size, 574041195u);
  EXPECT_EQ(speechModel.sha256, "394221709cd5ad1f40c46e6031ca61bce88931e6e088c188294c6d5a55ffa7e2");
  EXPECT_EQ(speechModel.displayName, "Whisper Large V3 Turbo Q5 · 574 МБ");
}

TEST(IsValidModel, AcceptsExactlyTheModelSizeWhateverTheContent) {
  const ScratchFolder folder;
  struct Row {
    const wchar_t* name;
    std::uint64_t size;
    bool valid;
  };
  const Row rows[] = {
      {L"one byte short.bin", 574041194, false},
      {L"exact.bin", 574041195, true},
      {L"one byte over.bin", 574041196, false},
      {L"empty.bin", 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(utf8(row.name));
    sizedFile(folder / row.name, row.size);
    EXPECT_EQ(isValidModel(folder / row.name), row.valid);
  }
  EXPECT_FALSE(isValidModel(folder / L"missing.bin"));
}

TEST(IsValidModel, UsesTheIdentityItIsGiven) {
  const ScratchFolder folder;
  testing::writeAll(folder / L"small.bin", "0123456789");
  const ModelIdentity small{
      "small", L"small.bin", 10, std::string(64, '0'), "Маленькая", SpeechModelKind::whisper, "Q5", {}};
  EXPECT_TRUE(isValidModel(folder / L"small.bin", small));
  EXPECT_FALSE(isValidModel(folder / L"small.bin"));
}

TEST(IdentifyModel, TellsModelsApartBySizeAndDigest) {
  const ScratchFolder folder;
  testing::writeAll(folder / L"turbo.bin", "0123456789");
  testing::writeAll(folder / L"parakeet.bin", "abcdefghij");
  testing::writeAll(folder / L"other.bin", "abcdefghiJ");
  const std::vector<ModelIdentity> models = {
      {"turbo", L"t.bin", 10, hashBytes("0123456789"), "T", SpeechModelKind::whisper, "Q5", {}},
      {"parakeet", L"p.bin", 10, hashBytes("abcdefghij"), "P", SpeechModelKind::parakeet, "Parakeet", {}},
  };
  EXPECT_EQ(identifyModel(folder / L"turbo.bin", models).name, "turbo");
  EXPECT_EQ(identifyModel(folder / L"parakeet.bin", models).kind, SpeechModelKind::parakeet);
  for (const wchar_t* name : {L"other.bin", L"missing.bin"}) {
    SCOPED_TRACE(utf8(name));
    try {
      identifyModel(folder / name, models);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Файл не является моделью распознавания, которую знает Purrnote.");
    }
  }
}

TEST(IsValidModel, RefusesFoldersNamedLikeTheModel) {
  const ScratchFolder folder;
  std::filesystem::create_directory(folder / L"ggml-large-v3-turbo-q5_0.bin");
  EXPECT_FALSE(isValidModel(folder / L"ggml-large-v3-turbo-q5_0.bin"));
}

TEST(IsValidModel, RefusesSymbolicLinksToAModelSizedFile) {
  const ScratchFolder folder;
  sizedFile(folder / L"real.bin", 574041195);
  const auto link = folder / L"link.bin";
  if (!CreateSymbolicLinkW(link.c_str(), (folder / L"real.bin").c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    GTEST_SKIP() << "creating symbolic links needs developer mode or the privilege";
  EXPECT_TRUE(isValidModel(folder / L"real.bin"));
  EXPECT_FALSE(isValidModel(link));
}

}  // namespace
}  // namespace purrnote
