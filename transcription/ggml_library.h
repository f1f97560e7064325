// What the two speech libraries over ggml share: the backends they run on and the way a model
// file reaches their loaders.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "transcription/model_reader.h"
#include "transcription/speech_engine.h"

namespace purrnote {

class GgmlLibrary : public SpeechLibrary {
 public:
  bool gpuAvailable() override;
  std::string gpuMissingReason() override;
  std::string deviceName(bool gpu) override;

 protected:
  // The model create() makes from the file read through our own handle. Fails with "Не удалось
  // открыть модель " + modelLabel() + "." when the file cannot be opened; null when create()
  // gives none or the library throws (a damaged file, no memory).
  std::unique_ptr<SpeechModel> loadWith(
      const std::filesystem::path& path,
      const std::function<std::unique_ptr<SpeechModel>(ModelReader&)>& create);
};

}  // namespace purrnote
