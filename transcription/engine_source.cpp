// The process-wide choice of where the speech engine's DLLs come from.
#include "transcription/engine_source.h"

#include <mutex>
#include <optional>

#include "foundation/errors.h"

namespace purrnote {

namespace {

// Constant-initialised: a source named from another file's static initialiser is kept.
EngineSource chosenSource;

}  // namespace

void useEngineSource(EngineSource source) {
  chosenSource = source;
}

const EngineFiles& engineFiles() {
  static std::mutex mutex;
  static std::optional<EngineFiles> files;
  const std::lock_guard lock(mutex);
  if (!files) {
    if (!chosenSource.files) fail("Модуль распознавания не найден.");
    files = chosenSource.files();
  }
  return *files;
}

void discardOtherEngines() {
  if (chosenSource.discardOthers) chosenSource.discardOthers();
}

}  // namespace purrnote
