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

// The download's failures, each naming the model ("Q5", "Parakeet").
struct ModelWords {
  explicit ModelWords(const std::string& label)
      : notFetched("Не удалось скачать модель " + label + "."),
        notServed("Сервер не отдал модель " + label + "."),
        wrongSize("Неверный размер модели " + label + "."),
        incomplete("Не удалось сохранить модель " + label + ".") {}
  DownloadWords words() const {
    return {.badAddress = "Некорректный адрес модели.",
            .notFetched = notFetched.c_str(),
            .notServed = notServed.c_str(),
            .interrupted = "Загрузка модели прервалась.",
            .wrongSize = wrongSize.c_str(),
            .incomplete = incomplete.c_str()};
  }
  std::string notFetched, notServed, wrongSize, incomplete;
};

}  // namespace

void downloadModel(const std::filesystem::path& target, std::atomic<std::uint64_t>& counter,
                   const CancelCheck& cancel, const ModelIdentity& model, const std::wstring& url) {
  if (alreadyInstalled(target, cancel, model)) return;

  PartialFile staging(target.parent_path() / (L".purrnote-model-" + uniqueText() + L".partial"));
  const ModelWords words(model.label);
  const std::string digest = downloadInto(url, staging, model.size, counter, cancel, words.words());
  if (!staging.close()) fail(words.incomplete);
  if (digest != model.sha256) fail("SHA-256 модели " + model.label + " не совпал.");
  if (const unsigned long error = staging.installAs(target); error != ERROR_SUCCESS)
    fail("Не удалось установить модель " + model.label + ".", static_cast<long>(error));
}

}  // namespace purrnote
