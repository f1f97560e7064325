// What the speech engine needs of a recognition library: whisper.cpp or its parakeet library in
// the product, a scripted fake in the tests of the fallback rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "transcription/speech_audio.h"

namespace purrnote {

// The per-run choices handed to the library; everything else keeps the library's defaults.
struct DecodeRequest {
  std::string language;  // "ru", "en" or "auto" (found on this run, at the cost of a second encoder pass)
  int threads = 1;
  std::span<const std::int32_t> promptTokens;
  std::function<bool()> abort;        // asked by the library between steps
  std::function<void(int)> progress;  // empty when nobody listens
};

// One loaded model with its decoding state.
class SpeechModel {
 public:
  virtual ~SpeechModel() = default;
  // The glossary as the model's prompt; empty for a model that takes none.
  virtual std::vector<std::int32_t> prompt(const std::vector<std::string>& terms) = 0;
  // Greedy recognition of 16 kHz mono samples; false when the library reports a failure.
  // May throw when the library does.
  virtual bool run(std::span<const float> samples, const DecodeRequest& request) = 0;
  // The segments of the last run.
  virtual std::vector<RecognisedText> recognised() const = 0;
  // The language the last run recognised in ("ru"), found by the model when it was asked to;
  // empty for a model that does not tell.
  virtual std::string language() const { return {}; }
};

class SpeechLibrary {
 public:
  virtual ~SpeechLibrary() = default;
  // True when a GPU backend with at least one device is registered (decided once).
  virtual bool gpuAvailable() = 0;
  // Why no GPU is available: one Russian sentence.
  virtual std::string gpuMissingReason() = 0;
  // The device a model on the GPU or the CPU runs on, e.g. "GPU Radeon RX 6600" or "CPU haswell".
  virtual std::string deviceName(bool gpu) = 0;
  // The model's short name in messages, e.g. "Q5" in "Не удалось загрузить модель Q5.".
  virtual std::string modelLabel() const = 0;
  // The model loaded on the GPU or the CPU, or null when the library could not create it.
  // Fails with "Не удалось открыть модель " + modelLabel() + "." when the file cannot be opened.
  virtual std::unique_ptr<SpeechModel> load(const std::filesystem::path& path, bool gpu) = 0;
};

// whisper.cpp over ggml, shared by the whole process.
SpeechLibrary& whisperLibrary();
// The same with flash attention off: the GPU tests' software Vulkan device under Wine crashes
// in the masked flash-attention shader. The program always keeps the library's defaults.
std::unique_ptr<SpeechLibrary> whisperLibraryWithoutFlashAttention();
// whisper.cpp's parakeet library over the same ggml, shared by the whole process.
SpeechLibrary& parakeetLibrary();

}  // namespace purrnote
