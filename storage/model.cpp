#include "storage/model.h"

#include <windows.h>

#include "foundation/errors.h"
#include "storage/sha256.h"

namespace purrnote {

bool isValidModel(const std::filesystem::path& path, const ModelIdentity& model) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return size == model.size;
}

ModelIdentity identifyModel(const std::filesystem::path& path, std::span<const ModelIdentity> models) {
  std::optional<std::string> digest;
  for (const ModelIdentity& model : models) {
    if (!isValidModel(path, model)) continue;
    if (!digest) digest = hashFile(path, {});
    if (*digest == model.sha256) return model;
  }
  fail("Файл не является моделью распознавания, которую знает Purrnote.");
}

}  // namespace purrnote
