#include "tests/support/parakeet_test_model.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "storage/sha256.h"
#include "tests/support/model_bytes.h"

namespace purrnote::testing {

namespace {

constexpr std::uint32_t magic = 0x67676d6c;  // "ggml"
constexpr double pi = 3.14159265358979323846;

struct Layout {
  std::int32_t vocabulary, audioContext, state, heads, layers, mels, type, fft, subsampling, channels, kernel,
      prediction, predictionLayers;
  std::vector<std::uint32_t> durations;
  std::int32_t maxTokens;
  bool weights;
};

// Small enough that a 28 s window takes a fraction of a second; the vocabulary has words,
// word pieces and sentence punctuation.
const Layout tiny{16, 3200, 8, 2, 1, 16, 0, 64, 8, 4, 3, 8, 1, {1, 2}, 2, true};
const Layout production{8192, 5000, 1024, 8, 24, 128, 8, 512, 8, 256, 9, 640, 2, {0, 1, 2, 3, 4}, 1, false};

const std::vector<std::string> tinyPieces = {
    "<unk>",
    "<s>",
    "</s>",
    "\xE2\x96\x81мяу",
    "р",
    ".",
    "\xE2\x96\x81кот",
    ",",
    "\xE2\x96\x81пёс",
    "?",
    "\xE2\x96\x81и",
    "ик",
    "\xE2\x96\x81"
    "cat",
    "s",
    "!",
    "\xE2\x96\x81да",
};

// Reproducible weights of about unit size: the standard fixes mt19937's sequence, not the
// distributions', so the values are made here.
class Weights {
 public:
  float next() {
    float sum = 0;
    for (int i = 0; i < 4; ++i) sum += static_cast<float>(generator_()) / 4294967296.0f - 0.5f;
    return sum * 1.7f;
  }

 private:
  std::mt19937 generator_{42};
};

// One F32 tensor; shape in row-major order (outermost first), as the converter writes it.
void tensor(std::string& out, const std::string& name, std::vector<std::int32_t> shape,
            const std::function<float(std::size_t)>& value) {
  put(out, static_cast<std::int32_t>(shape.size()));
  put(out, static_cast<std::int32_t>(name.size()));
  put(out, std::int32_t{0});
  std::size_t count = 1;
  for (auto it = shape.rbegin(); it != shape.rend(); ++it) {
    put(out, *it);
    count *= static_cast<std::size_t>(*it);
  }
  out += name;
  for (std::size_t i = 0; i < count; ++i) put(out, value(i));
}

void weights(std::string& out, const Layout& layout) {
  Weights random;
  const auto any = [&](std::size_t) { return random.next(); };
  const auto positive = [&](std::size_t) { return std::fabs(random.next()) + 0.5f; };
  const auto zero = [](std::size_t) { return 0.0f; };
  const std::int32_t state = layout.state, channels = layout.channels, predict = layout.prediction;
  const std::int32_t vocabulary = layout.vocabulary;
  tensor(out, "encoder.pre_encode.out.weight", {state, layout.mels / layout.subsampling * channels}, any);
  tensor(out, "encoder.pre_encode.out.bias", {state}, any);
  const auto convolution = [&](const std::string& index, std::int32_t inputs, std::int32_t size) {
    tensor(out, "encoder.pre_encode.conv." + index + ".weight", {channels, inputs, size, size}, any);
    tensor(out, "encoder.pre_encode.conv." + index + ".bias", {1, channels, 1, 1}, any);
  };
  convolution("0", 1, 3);
  convolution("2", 1, 3);         // depthwise
  convolution("3", channels, 1);  // pointwise
  convolution("5", 1, 3);
  convolution("6", channels, 1);
  for (std::int32_t layer = 0; layer < layout.layers; ++layer) {
    const std::string p = "encoder.layers." + std::to_string(layer);
    for (const char* ff : {"1", "2"}) {
      tensor(out, p + ".norm_feed_forward" + ff + ".weight", {state}, positive);
      tensor(out, p + ".norm_feed_forward" + ff + ".bias", {state}, any);
      tensor(out, p + ".feed_forward" + ff + ".linear1.weight", {4 * state, state}, any);
      tensor(out, p + ".feed_forward" + ff + ".linear2.weight", {state, 4 * state}, any);
    }
    tensor(out, p + ".norm_conv.weight", {state}, positive);
    tensor(out, p + ".norm_conv.bias", {state}, any);
    tensor(out, p + ".conv.pointwise_conv1.weight", {2 * state, state}, any);
    tensor(out, p + ".conv.depthwise_conv.weight", {state, layout.kernel}, any);
    tensor(out, p + ".conv.batch_norm.weight", {state}, positive);
    tensor(out, p + ".conv.batch_norm.bias", {state}, any);
    tensor(out, p + ".conv.batch_norm.running_mean", {state}, any);
    tensor(out, p + ".conv.batch_norm.running_var", {state}, positive);
    tensor(out, p + ".conv.batch_norm.num_batches_tracked", {1}, zero);
    tensor(out, p + ".conv.pointwise_conv2.weight", {state, state}, any);
    tensor(out, p + ".norm_self_att.weight", {state}, positive);
    tensor(out, p + ".norm_self_att.bias", {state}, any);
    tensor(out, p + ".self_attn.pos_bias_u", {layout.heads, state / layout.heads}, any);
    tensor(out, p + ".self_attn.pos_bias_v", {layout.heads, state / layout.heads}, any);
    for (const char* projection : {"q", "k", "v", "out", "pos"})
      tensor(out, p + ".self_attn.linear_" + projection + ".weight", {state, state}, any);
    tensor(out, p + ".norm_out.weight", {state}, positive);
    tensor(out, p + ".norm_out.bias", {state}, any);
  }
  tensor(out, "decoder.prediction.embed.weight", {vocabulary + 1, predict}, any);
  for (std::int32_t layer = 0; layer < layout.predictionLayers; ++layer) {
    const std::string base = "decoder.prediction.dec_rnn.lstm";
    const std::string n = std::to_string(layer);
    tensor(out, base + ".weight_ih_l" + n, {4 * predict, predict}, any);
    tensor(out, base + ".weight_hh_l" + n, {4 * predict, predict}, any);
    tensor(out, base + ".bias_h_l" + n, {4 * predict}, any);
  }
  tensor(out, "joint.pred.weight", {predict, predict}, any);
  tensor(out, "joint.pred.bias", {predict}, any);
  tensor(out, "joint.enc.weight", {predict, state}, any);
  tensor(out, "joint.enc.bias", {predict}, any);
  const std::int32_t outputs = vocabulary + 1 + static_cast<std::int32_t>(layout.durations.size());
  tensor(out, "joint.joint_net.2.weight", {outputs, predict}, any);
  // The blank (just after the vocabulary) never wins, so every frame the decoder visits emits
  // a token.
  tensor(out, "joint.joint_net.2.bias", {outputs},
         [&](std::size_t i) { return i == static_cast<std::size_t>(vocabulary) ? -1000.0f : random.next(); });
}

std::string modelBytes(const Layout& layout, const std::vector<std::string>& pieces) {
  std::string out;
  put(out, magic);
  for (std::int32_t value :
       {layout.vocabulary, layout.audioContext, layout.state, layout.heads, layout.layers, layout.mels,
        layout.type, layout.fft, layout.subsampling, layout.channels, layout.kernel, layout.prediction,
        layout.predictionLayers, static_cast<std::int32_t>(layout.durations.size()), layout.maxTokens})
    put(out, value);

  // Triangular filters, then a Hann window.
  putMelFilters(out, layout.mels, layout.fft / 2 + 1);
  const std::int32_t window = layout.fft < 400 ? layout.fft : 400;
  put(out, window);
  for (std::int32_t i = 0; i < window; ++i)
    put(out, static_cast<float>(0.5 - 0.5 * std::cos(2 * pi * i / window)));
  for (const std::uint32_t duration : layout.durations) put(out, duration);

  put(out, layout.vocabulary);
  for (std::int32_t i = 0; i < layout.vocabulary; ++i) {
    const std::string piece = i < static_cast<std::int32_t>(pieces.size())
                                  ? pieces[static_cast<std::size_t>(i)]
                                  : "\xE2\x96\x81p" + std::to_string(i);
    put(out, static_cast<std::uint32_t>(piece.size()));
    out += piece;
  }
  if (layout.weights) weights(out, layout);
  return out;
}

ModelIdentity parakeetIdentity(const std::string& name, const std::string& bytes, const std::string& shown) {
  return {name,         std::wstring(name.begin(), name.end()) + L".bin",
          bytes.size(), hashBytes(bytes),
          shown,        SpeechModelKind::parakeet,
          "Parakeet",   {}};
}

}  // namespace

std::string parakeetTestModelBytes() {
  return modelBytes(tiny, tinyPieces);
}

ModelIdentity parakeetTestModelIdentity() {
  return parakeetIdentity("purrnote-parakeet-test-model", parakeetTestModelBytes(),
                          "Тестовая модель Parakeet");
}

std::filesystem::path writeParakeetTestModel(const std::filesystem::path& folder) {
  return writeModelFile(folder, parakeetTestModelIdentity(), parakeetTestModelBytes());
}

ModelIdentity productionShapedParakeetIdentity() {
  return parakeetIdentity("purrnote-production-shaped-parakeet",
                          modelBytes(production, {"<unk>", "<s>", "</s>"}),
                          "Parakeet без весов с формами рабочей");
}

std::filesystem::path writeProductionShapedParakeet(const std::filesystem::path& folder) {
  return writeModelFile(folder, productionShapedParakeetIdentity(),
                        modelBytes(production, {"<unk>", "<s>", "</s>"}));
}

}  // namespace purrnote::testing
