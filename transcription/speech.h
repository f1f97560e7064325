// The speech engine: one loaded model that turns 16 kHz mono chunks into segments, on a
// Vulkan GPU when asked and available, falling back to the CPU when the GPU fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "storage/settings.h"
#include "storage/transcript.h"
#include "transcription/speech_engine.h"

namespace purrnote {

// Reported while a failed GPU run is repeated on the CPU.
enum class CpuFallback { switching = 0, decodingAgain = 1 };

class Speech {
 public:
  struct Context {
    std::unique_ptr<SpeechModel> model;
    bool gpu = false;
    std::vector<std::int32_t> promptTokens;  // at most 64, from the glossary terms
  };

  // Loads the model with whisper.cpp; fails with "Не удалось загрузить модель Q5." when it
  // cannot be loaded on the GPU nor on the CPU.
  Speech(const std::filesystem::path& modelPath, SpeechDevice device, std::vector<std::string> terms);
  // The same over another library (tests).
  Speech(const std::filesystem::path& modelPath, SpeechDevice device, std::vector<std::string> terms,
         SpeechLibrary& library);
  Speech(const Speech&) = delete;
  Speech& operator=(const Speech&) = delete;

  bool usesGPU() const;
  // The device the current context runs on, e.g. "GPU Radeon RX 6600" or "CPU haswell".
  std::string deviceName() const;
  // Why the engine runs on the CPU although the GPU was asked for (one Russian sentence);
  // empty when it runs on the GPU or the CPU was chosen.
  const std::string& cpuReason() const { return cpuReason_; }
  // The language the last decode recognised in, found by the model under the automatic
  // setting; empty when that decode did not reach the model or the model does not tell.
  const std::string& language() const { return language_; }
  // Benchmarks compare thread counts; the program keeps the rule of speechThreads.
  void setThreads(int threads) { threads_ = threads; }

  // Recognises one chunk and appends its segments. offset is the time of the first sample
  // within the source; language is "ru", "en" or empty for automatic detection. Returns
  // without segments when cancel is set before, during or after the run. Every callback
  // may be empty.
  void decode(std::span<const float> samples, double offset, const std::string& source,
              const std::string& language, const std::function<bool()>& cancel,
              std::vector<Segment>& segments, const std::function<void(int)>& progress,
              const std::function<void(CpuFallback)>& fallback);

 private:
  void load(bool gpu);
  bool run(std::span<const float> sound, const std::string& language, const std::function<bool()>& cancel,
           const std::function<void(int)>& progress);

  SpeechLibrary& library_;
  std::filesystem::path modelPath_;
  std::vector<std::string> terms_;
  std::unique_ptr<Context> context_;
  std::string cpuReason_;
  std::string language_;
  int threads_;
};

}  // namespace purrnote
