// The model download against the local HTTPS server of scripts/https-server.sh.
#include "storage/model_download.h"

#include <gtest/gtest.h>

#include <future>

#include "storage/sha256.h"
#include "foundation/text.h"
#include "tests/support/failures.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

// What tests/support/model_server.py serves as its model: byte i is i % 251.
std::string servedBody() {
  std::string body(600000, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
  return body;
}

ModelIdentity servedModel() {
  return {"served",
          L"served.bin",
          600000,
          hashBytes(servedBody()),
          "Тестовая модель",
          SpeechModelKind::whisper,
          "Q5",
          {}};
}

std::wstring serverUrl(const std::wstring& path) {
  const std::filesystem::path folder = testing::hostPath("PURRNOTE_HTTPS_DIR");
  if (folder.empty()) return L"";
  const std::string port = readAll(folder / L"port");
  return L"https://127.0.0.1:" + utf16(port) + path;
}

// The names in a folder, so that a test sees any staging file left behind.
std::vector<std::wstring> namesIn(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ModelDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (serverUrl(L"").empty()) GTEST_SKIP() << "no test HTTPS server (PURRNOTE_HTTPS_DIR)";
    // A model installed earlier somewhere beside the target must survive every attempt.
    writeAll(folder / L"previous.bin", "previous model");
  }
  std::string download(const std::wstring& path, const CancelCheck& cancel = {}) {
    return failureOf([&] { downloadModel(target, counter, cancel, servedModel(), serverUrl(path)); });
  }
  void expectNothingLeft() {
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::wstring>{L"previous.bin"});
    EXPECT_EQ(readAll(folder / L"previous.bin"), "previous model");
  }

  ScratchFolder folder;
  std::filesystem::path target = folder / L"served.bin";
  std::atomic<std::uint64_t> counter{0};
};

TEST_F(ModelDownload, InstallsAVerifiedModelAndThenOnlyVerifiesIt) {
  for (const wchar_t* path : {L"/model.bin", L"/redirect"}) {
    SCOPED_TRACE(utf8(path));
    counter = 0;
    ASSERT_EQ(download(path), "");
    EXPECT_EQ(readAll(target), servedBody());
    EXPECT_EQ(counter, 600000u);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::wstring>{L"previous.bin", L"served.bin"}));
    // Installed and valid: no network needed (nothing listens on port 1).
    counter = 0;
    EXPECT_EQ(failureOf([&] {
                downloadModel(target, counter, {}, servedModel(), L"https://127.0.0.1:1/model.bin");
              }),
              "");
    EXPECT_EQ(counter, 0u);
    std::filesystem::remove(target);
  }
}

TEST_F(ModelDownload, NeverReplacesAFileThatDoesNotVerify) {
  std::string wrong = servedBody();
  wrong[0] = 'x';
  for (const std::string& content : {wrong, std::string("short")}) {
    writeAll(target, content);
    EXPECT_EQ(download(L"/model.bin"),
              "Файл модели уже существует и не прошёл проверку. Выберите другой путь или уберите файл "
              "вручную.");
    EXPECT_EQ(readAll(target), content);
    EXPECT_EQ(counter, 0u);
  }
}

TEST_F(ModelDownload, EveryFailureLeavesNothingBehind) {
  struct Case {
    const wchar_t* path;
    const char* failure;
  };
  const Case cases[] = {
      {L"/one-more.bin", "Неверный размер модели Q5."},
      {L"/one-more-unannounced.bin", "Неверный размер модели Q5."},
      {L"/short.bin", "Не удалось сохранить модель Q5."},
      {L"/wrong.bin", "SHA-256 модели Q5 не совпал."},
      {L"/missing.bin", "Сервер не отдал модель Q5."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.path));
    EXPECT_EQ(download(c.path), c.failure);
    expectNothingLeft();
  }
  EXPECT_EQ(
      failureOf([&] { downloadModel(target, counter, {}, servedModel(), L"http://127.0.0.1/model.bin"); }),
      "Некорректный адрес модели.");
  EXPECT_EQ(failureOf([&] { downloadModel(target, counter, {}, servedModel(), L"https://127.0.0.1:1/x"); }),
            "Не удалось скачать модель Q5.");
  expectNothingLeft();
}

TEST_F(ModelDownload, AStalledServerTimesOut) {
  // Both stalls wait for the 15-second timeouts; they run side by side.
  ScratchFolder second;
  std::atomic<std::uint64_t> secondCounter{0};
  auto beforeHeaders = std::async(std::launch::async, [&] {
    return failureOf([&] {
      downloadModel(second / L"served.bin", secondCounter, {}, servedModel(),
                    serverUrl(L"/stall-headers.bin"));
    });
  });
  EXPECT_EQ(download(L"/stall-body.bin"), "Загрузка модели прервалась.");
  EXPECT_EQ(beforeHeaders.get(), "Не удалось скачать модель Q5.");
  expectNothingLeft();
  EXPECT_TRUE(namesIn(second.path()).empty());
}

TEST_F(ModelDownload, CancelRemovesThePartialFile) {
  std::vector<std::wstring> seenDuringDownload;
  const CancelCheck cancel = [&] {
    if (counter < 100000) return false;
    if (seenDuringDownload.empty()) seenDuringDownload = namesIn(folder.path());
    return true;
  };
  EXPECT_EQ(download(L"/slow.bin", cancel), "Загрузка отменена.");
  ASSERT_EQ(seenDuringDownload.size(), 2u);
  EXPECT_TRUE(seenDuringDownload[0].starts_with(L".purrnote-model-") &&
              seenDuringDownload[0].ends_with(L".partial") && seenDuringDownload[0].size() == 16 + 36 + 8)
      << utf8(seenDuringDownload[0]);
  expectNothingLeft();
}

// The faster model has a download of its own: its file, its size and digest, its name in
// every message.
TEST_F(ModelDownload, ParakeetIsDownloadedAndVerifiedUnderItsOwnIdentity) {
  const std::filesystem::path served =
      testing::hostPath("PURRNOTE_HTTPS_DIR") / L"files" / (L"parakeet-" + std::to_wstring(GetCurrentProcessId()) + L".bin");
  writeAll(served, testing::parakeetTestModelBytes());
  const std::wstring url = serverUrl(L"/files/" + served.filename().wstring());
  const ModelIdentity parakeet = testing::parakeetTestModelIdentity();
  const std::filesystem::path installed = folder / parakeet.fileName;

  ModelIdentity otherDigest = parakeet;
  otherDigest.sha256 = std::string(64, '0');
  EXPECT_EQ(failureOf([&] { downloadModel(installed, counter, {}, otherDigest, url); }),
            "SHA-256 модели Parakeet не совпал.");
  expectNothingLeft();

  counter = 0;
  downloadModel(installed, counter, {}, parakeet, url);
  EXPECT_EQ(counter, parakeet.size);
  EXPECT_EQ(readAll(installed), testing::parakeetTestModelBytes());
  EXPECT_EQ(identifyModel(installed, std::vector<ModelIdentity>{servedModel(), parakeet}).name,
            parakeet.name);
  std::filesystem::remove(served);
}

}  // namespace
}  // namespace purrnote
