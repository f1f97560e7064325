// The identities of the speech models this build accepts; their addresses, sizes and digests
// come from the build.
#include "storage/model.h"

namespace purrnote {

// Fields are filled by position, so their order must follow ModelIdentity. The extern declaration
// in the header gives this const external linkage.
const ModelIdentity speechModel{
    "ggml-large-v3-turbo-q5_0",
    L"ggml-large-v3-turbo-q5_0.bin",
    PURRNOTE_MODEL_SIZE,
    PURRNOTE_MODEL_SHA256,
    "Whisper Large V3 Turbo Q5 · 574 МБ",
    SpeechModelKind::whisper,
    "Q5",
    PURRNOTE_MODEL_URL,
};

std::optional<ModelIdentity> parakeetModel() {
  constexpr std::uint64_t size = PURRNOTE_PARAKEET_MODEL_SIZE;
  const std::string url = PURRNOTE_PARAKEET_MODEL_URL;
  const std::string sha256 = PURRNOTE_PARAKEET_MODEL_SHA256;
  if (size == 0 || url.empty() || sha256.size() != 64) return std::nullopt;
  // The shown size is rounded to the nearest million bytes: 1,600,000 + 500,000 gives 2,100,000,
  // which divides down to 2.
  return ModelIdentity{
      "ggml-parakeet-tdt-0.6b-v3",
      L"ggml-parakeet-tdt-0.6b-v3.bin",
      size,
      sha256,
      "Parakeet TDT 0.6B v3 · " + std::to_string((size + 500000) / 1000000) + " МБ",
      SpeechModelKind::parakeet,
      "Parakeet",
      url,
  };
}

std::vector<ModelIdentity> offeredModels() {
  // speechModel is added unconditionally, so the list is never empty and chosenModel can fall back
  // on its first entry.
  std::vector<ModelIdentity> models{speechModel};
  if (std::optional<ModelIdentity> parakeet = parakeetModel()) models.push_back(std::move(*parakeet));
  return models;
}

}  // namespace purrnote
