#include "speakers/package_download.h"

#include "foundation/errors.h"
#include "foundation/text.h"
#include "speakers/engine_install.h"
#include "speakers/path_locks.h"
#include "storage/https_download.h"

namespace purrnote {

namespace {

constexpr DownloadWords packageWords = {
    .badAddress = "Некорректный адрес сервера пакета голосов.",
    .notFetched = "Не удалось скачать пакет голосов: сервер недоступен.",
    .notServed = "Сервер не отдал пакет голосов.",
    .interrupted = "Загрузка пакета голосов прервалась.",
    .wrongSize = "Сервер отдал пакет голосов неверного размера.",
    .incomplete = "Пакет голосов скачан не полностью.",
};

}  // namespace

std::string speakerPackageName(const SpeakerPackage& table) {
  std::string digests;
  for (const PackagePart& part : table) digests += part.sha256;
  return hashBytes(digests);
}

std::string speakerPackagePath(const SpeakerPackage& table) {
  return "/v1/speakers/" + speakerPackageName(table) + ".purrnotespeakers";
}

void downloadSpeakerPackage(const std::string& origin, const std::filesystem::path& appData,
                            std::atomic<std::uint64_t>& counter, const CancelCheck& cancel,
                            const SpeakerPackage& table) {
  if (!missing(appData / speakerModelsFolder)) {
    lockModels(appData / speakerModelsFolder, table);
    return;
  }
  PartialFile partial(appData / (L".purrnote-speakers-" + uniqueText() + L".partial"));
  downloadInto(utf16(origin + speakerPackagePath(table)), partial, packageSize(table), counter, cancel,
               packageWords);
  if (!partial.close()) fail("Не удалось сохранить пакет голосов.");
  installSpeakerModels(partial.path(), appData, table);
}

std::string speakerDownloadProgress(std::uint64_t received, const SpeakerPackage& table) {
  return "Загрузка пакета голосов · " + std::to_string(received / 1000000) + " / " +
         std::to_string((packageSize(table) + 500000) / 1000000) + " МБ";
}

}  // namespace purrnote
