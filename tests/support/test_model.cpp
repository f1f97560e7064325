#include "tests/support/test_model.h"

#include <cstdint>

#include "storage/sha256.h"
#include "tests/support/model_bytes.h"

namespace purrnote::testing {

namespace {

constexpr std::int32_t vocabularySize = 51866;  // large-v3: multilingual, 100 languages
constexpr std::int32_t audioContext = 1500;
constexpr std::int32_t fftBins = 201;        // 400-point FFT
constexpr std::uint32_t magic = 0x67676d6c;  // "ggml"

struct Layout {
  std::int32_t textContext, state, heads, audioLayers, textLayers, mels, type;
};
// The large-v3 vocabulary with tiny layers, so that a run takes well under a second.
constexpr Layout tiny{64, 384, 6, 1, 1, 80, 1};
// Large V3 Turbo's shapes and Q5_0 weights: the encoder costs what the real model's does.
constexpr Layout production{448, 1280, 20, 32, 4, 128, 8};

std::string modelBytes(const Layout& layout) {
  std::string out;
  put(out, magic);
  for (std::int32_t value :
       {vocabularySize, audioContext, layout.state, layout.heads, layout.audioLayers, layout.textContext,
        layout.state, layout.heads, layout.textLayers, layout.mels, layout.type})
    put(out, value);

  putMelFilters(out, layout.mels, fftBins);

  // Every byte is a token, so any UTF-8 text tokenizes to one token per byte.
  put(out, std::int32_t{256});
  for (int byte = 0; byte < 256; ++byte) {
    put(out, std::uint32_t{1});
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

}  // namespace

std::string testModelBytes() {
  return modelBytes(tiny);
}

ModelIdentity testModelIdentity() {
  const std::string bytes = testModelBytes();
  return {"purrnote-test-model", L"purrnote-test-model.bin", bytes.size(), hashBytes(bytes),
          "Тестовая модель",     SpeechModelKind::whisper,   "Q5",         {}};
}

std::filesystem::path writeTestModel(const std::filesystem::path& folder) {
  return writeModelFile(folder, testModelIdentity(), testModelBytes());
}

ModelIdentity productionShapedModelIdentity() {
  const std::string bytes = modelBytes(production);
  return {"purrnote-production-shaped-model",
          L"purrnote-production-shaped-model.bin",
          bytes.size(),
          hashBytes(bytes),
          "Модель без весов с формами рабочей",
          SpeechModelKind::whisper,
          "Q5",
          {}};
}

std::filesystem::path writeProductionShapedModel(const std::filesystem::path& folder) {
  return writeModelFile(folder, productionShapedModelIdentity(), modelBytes(production));
}

}  // namespace purrnote::testing
