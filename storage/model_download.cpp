#include "storage/model_download.h"

#include <windows.h>

#include "foundation/errors.h"
#include "foundation/text.h"
#include "storage/files.h"
#include "storage/https_download.h"

namespace purrnote {

namespace {

bool cancelled(const CancelCheck& cancel) {
  return cancel && cancel();
}

// True when target already holds the model; fails when it holds anything else.
bool alreadyInstalled(const std::filesystem::path& target, const CancelCheck& cancel,
                      const ModelIdentity& model) {
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (isValidModel(target, model)) {
    std::string digest;
    try {
      digest = hashFile(target, cancel);
    } catch (const std::exception&) {
      if (cancelled(cancel)) fail("Загрузка отменена.");
      throw;
    }
    if (digest == model.sha256) return true;
  }
  fail("Файл модели уже существует и не прошёл проверку. Выберите другой путь или уберите файл вручную.");
}

constexpr DownloadWords modelWords = {
    .badAddress = "Некорректный адрес модели.",
    .notFetched = "Не удалось скачать модель Q5.",
    .notServed = "Сервер не отдал модель Q5.",
    .interrupted = "Загрузка модели прервалась.",
    .wrongSize = "Неверный размер модели Q5.",
    .incomplete = "Не удалось сохранить модель Q5.",
};

}  // namespace

std::wstring builtInModelUrl() {
  return L"" PURRNOTE_MODEL_URL;
}

void downloadModel(const std::filesystem::path& target, std::atomic<std::uint64_t>& counter,
                   const CancelCheck& cancel, const ModelIdentity& model, const std::wstring& url) {
  if (alreadyInstalled(target, cancel, model)) return;

  PartialFile staging(target.parent_path() / (L".purrnote-model-" + uniqueText() + L".partial"));
  const std::string digest = downloadInto(url, staging, model.size, counter, cancel, modelWords);
  if (!staging.close()) fail("Не удалось сохранить модель Q5.");
  if (digest != model.sha256) fail("SHA-256 модели Q5 не совпал.");
  if (const unsigned long error = staging.installAs(target); error != ERROR_SUCCESS)
    fail("Не удалось установить модель Q5.", static_cast<long>(error));
}

}  // namespace purrnote
