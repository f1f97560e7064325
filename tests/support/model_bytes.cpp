#include "tests/support/model_bytes.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "foundation/errors.h"

namespace purrnote::testing {

void putMelFilters(std::string& out, std::int32_t mels, std::int32_t bins) {
  put(out, mels);
  put(out, bins);
  const float width = static_cast<float>(bins) / static_cast<float>(mels + 1);
  for (std::int32_t mel = 0; mel < mels; ++mel) {
    const float centre = width * static_cast<float>(mel + 1);
    for (std::int32_t bin = 0; bin < bins; ++bin)
      put(out, std::max(0.0f, 1.0f - std::abs(static_cast<float>(bin) - centre) / width));
  }
}

std::filesystem::path writeModelFile(const std::filesystem::path& folder, const ModelIdentity& identity,
                                     const std::string& bytes) {
  const std::filesystem::path path = folder / identity.fileName;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) fail("Не удалось записать тестовую модель.");
  return path;
}

}  // namespace purrnote::testing
