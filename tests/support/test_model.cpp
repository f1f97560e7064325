#include "tests/support/test_model.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

#include "storage/errors.h"
#include "storage/sha256.h"

namespace purrnote::testing {

namespace {

// The large-v3 vocabulary size and mel count (multilingual, 100 languages), with tiny
// layers so that a run takes well under a second.
constexpr std::int32_t vocabularySize = 51866;
constexpr std::int32_t audioContext = 1500;
constexpr std::int32_t textContext = 64;
constexpr std::int32_t state = 384;
constexpr std::int32_t heads = 6;
constexpr std::int32_t layers = 1;
constexpr std::int32_t mels = 80;
constexpr std::int32_t f16 = 1;
constexpr std::int32_t fftBins = 201;        // 400-point FFT
constexpr std::uint32_t magic = 0x67676d6c;  // "ggml"

template <class Value>
void put(std::string& out, Value value) {
  char bytes[sizeof(Value)];
  std::memcpy(bytes, &value, sizeof(Value));
  out.append(bytes, sizeof(Value));
}

}  // namespace

std::string testModelBytes() {
  std::string out;
  put(out, magic);
  for (std::int32_t value :
       {vocabularySize, audioContext, state, heads, layers, textContext, state, heads, layers, mels, f16})
    put(out, value);

  // Triangular filters spread evenly over the spectrum.
  put(out, mels);
  put(out, fftBins);
  const float width = static_cast<float>(fftBins) / static_cast<float>(mels + 1);
  for (std::int32_t mel = 0; mel < mels; ++mel) {
    const float centre = width * static_cast<float>(mel + 1);
    for (std::int32_t bin = 0; bin < fftBins; ++bin)
      put(out, std::max(0.0f, 1.0f - std::abs(static_cast<float>(bin) - centre) / width));
  }

  // Every byte is a token, so any UTF-8 text tokenizes to one token per byte.
  put(out, std::int32_t{256});
  for (int byte = 0; byte < 256; ++byte) {
    put(out, std::uint32_t{1});
    out.push_back(static_cast<char>(byte));
  }
  return out;
}

ModelIdentity testModelIdentity() {
  const std::string bytes = testModelBytes();
  return {"purrnote-test-model", L"purrnote-test-model.bin", bytes.size(), hashBytes(bytes),
          "Тестовая модель"};
}

std::filesystem::path writeTestModel(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / testModelIdentity().fileName;
  const std::string bytes = testModelBytes();
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) fail("Не удалось записать тестовую модель.");
  return path;
}

}  // namespace purrnote::testing
