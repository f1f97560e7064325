#include "storage/model.h"

#include <windows.h>

namespace purrnote {

const ModelIdentity speechModel{
    "ggml-large-v3-turbo-q5_0", L"ggml-large-v3-turbo-q5_0.bin",      PURRNOTE_MODEL_SIZE,
    PURRNOTE_MODEL_SHA256,      "Whisper Large V3 Turbo Q5 · 574 МБ",
};

bool isValidModel(const std::filesystem::path& path, const ModelIdentity& model) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  const std::uint64_t size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return size == model.size;
}

}  // namespace purrnote
