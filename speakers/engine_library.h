// The speaker engine loaded from its verified folder: the two libraries by full path only, the
// file locks that keep them unchanged while loaded, and the lookup of engine functions.
#pragma once

#include <windows.h>

#include <filesystem>
#include <vector>

#include "speakers/engine_package.h"
#include "foundation/errors.h"
#include "foundation/handles.h"

namespace purrnote {

// Loads one library by its full path. A library of the same file name already loaded from
// elsewhere is refused: the engine would otherwise run on code that was never verified.
Module loadEngineLibrary(const std::filesystem::path& path);

// The installed engine, verified and locked, with both libraries loaded; everything is released
// in reverse order when it ends.
class SpeakerEngine {
 public:
  explicit SpeakerEngine(const std::filesystem::path& folder, const SpeakerPackage& table = shippedSpeakerPackage);
  SpeakerEngine(const SpeakerEngine&) = delete;
  SpeakerEngine& operator=(const SpeakerEngine&) = delete;

  // The UTF-8 paths of the segmentation and embedding models.
  const std::string& segmentationModel() const { return segmentation_; }
  const std::string& embeddingModel() const { return embedding_; }

  // An export of the sherpa-onnx library; a missing one fails with `missingMessage`.
  template <class Function>
  Function function(const char* name, const char* missingMessage = "Несовместимая версия движка голосов.") const {
    const FARPROC address = GetProcAddress(engine_.get(), name);
    if (!address) fail(missingMessage);
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
  }

 private:
  std::vector<File> locks_;
  Module runtime_;
  Module engine_;
  std::string segmentation_, embedding_;
};

}  // namespace purrnote
