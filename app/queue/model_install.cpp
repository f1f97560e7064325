// Installing, choosing and switching the speech model from the panel.
#include "app/queue/model_install.h"

#include <span>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "app/panel/app.h"
#include "app/shell/shell.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "storage/model_download.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

std::wstring modelCardText(bool installing, std::uint64_t downloaded, bool verified) {
  if (installing) return L"Загрузка и проверка · " + std::to_wstring(downloaded / 1000000) + L" / 574 МБ";
  if (verified) return L"SHA-256 проверен";
  return L"Распознавание работает локально после установки.";
}

namespace {

// The SHA-256 of a file, counting the bytes read so far into `progress`; fails when cancelled.
std::string hashWithProgress(const std::filesystem::path& path, std::atomic<std::uint64_t>& progress,
                             const std::atomic<bool>& cancel) {
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) fail("Не удалось прочитать файл.");
  SHA256 digest;
  std::vector<std::byte> buffer(1 << 20);
  for (;;) {
    if (cancel) fail("Операция отменена.");
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      fail("Не удалось прочитать файл.");
    if (got == 0) break;
    digest.update(std::span<const std::byte>(buffer.data(), got));
    progress += got;
  }
  return hexDigest(digest.finish());
}

}  // namespace

std::wstring App::modelCardLine() const {
  const ModelInstall& installation = queue_.installation();
  return modelCardText(installation.installing, installation.downloaded.load(), installation.verified);
}

void App::install() {
  ModelInstall& installation = queue_.installation();
  if (installation.installing) {
    installation.cancel = true;
    return;
  }
  if (queue_.rules().active || recorder_.state().recordingOrResuming() ||
      recorder_.capture().checkSource.load() >= 0) {
    setStatus(L"Сначала завершите запись, проверку звука или распознавание.");
    return;
  }
  if (installation.thread.joinable()) installation.thread.join();
  settings_.modelDisabled = false;
  preference(L"ModelDisabled", L"0");
  installation.installing = true;
  installation.cancel = false;
  installation.downloaded = 0;
  setStatus(L"");
  installation.thread =
      std::thread([this, &installation, target = settings_.modelPath, identity = queue_.model(),
                   url = queue_.modelUrl().empty() ? builtInModelUrl() : queue_.modelUrl()] {
        std::wstring error;
        try {
          downloadModel(
              target, installation.downloaded, [&installation] { return installation.cancel.load(); },
              identity, url);
        } catch (const std::exception& failure) {
          error = utf16(failure.what());
        }
        const bool succeeded = error.empty();
        {
          const std::lock_guard lock(installation.mutex);
          installation.error = std::move(error);
        }
        PostMessageW(window_.handle(), modelInstalledMessage, succeeded ? 1 : 0, 0);
      });
  layout();
}

void App::onModelInstalled(WPARAM succeeded) {
  ModelInstall& installation = queue_.installation();
  if (installation.thread.joinable()) installation.thread.join();
  installation.installing = false;
  installation.verified = succeeded != 0;
  queue_.recheckModel();
  const std::filesystem::path chosen = std::exchange(installation.chosenFile, {});
  std::wstring error;
  {
    const std::lock_guard lock(installation.mutex);
    error = std::move(installation.error);
  }
  if (succeeded && !chosen.empty()) {
    settings_.modelPath = chosen;
    preference(L"ModelPath", chosen.wstring());
  }
  setStatus(succeeded ? L"Модель Q5 готова" : error);
  advance();
  layout();
}

void App::chooseModelFile() {
  if (queue_.installation().installing || queue_.rules().active || recorder_.state().recordingOrResuming())
    return;
  const std::filesystem::path chosen = picker(window_.handle(), false, {{L"Файл Whisper GGML", L"*.bin"}});
  if (chosen.empty()) return;
  verifyModelFile(chosen);
}

void App::verifyModelFile(const std::filesystem::path& chosen) {
  ModelInstall& installation = queue_.installation();
  if (installation.thread.joinable()) installation.thread.join();
  installation.installing = true;
  installation.cancel = false;
  installation.downloaded = 0;
  installation.chosenFile = chosen;
  setStatus(L"");
  // Hashing 574 MB takes seconds: on a worker, with the download's progress line, so that the
  // panel keeps answering.
  installation.thread = std::thread([this, &installation, chosen, identity = queue_.model()] {
    bool matches = false;
    try {
      matches = isValidModel(chosen, identity) &&
                hashWithProgress(chosen, installation.downloaded, installation.cancel) == identity.sha256;
    } catch (const std::exception&) {
    }
    {
      const std::lock_guard lock(installation.mutex);
      installation.error =
          matches || installation.cancel ? L"" : L"Выбранный файл не соответствует модели Turbo Q5.";
    }
    PostMessageW(window_.handle(), modelInstalledMessage, matches ? 1 : 0, 0);
  });
  layout();
}

void App::switchRecognition() {
  if (queue_.rules().active || queue_.installation().installing || recorder_.state().recordingOrResuming())
    return;
  settings_.modelDisabled = !settings_.modelDisabled;
  preference(L"ModelDisabled", settings_.modelDisabled ? L"1" : L"0");
  advance();
}

}  // namespace purrnote
