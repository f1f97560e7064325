/*
 * Answers device questions from the GPU and CPU backend records, and opens a model file once so
 * that a subclass's create() can stream it through a ModelReader.
 */
#include "transcription/ggml_library.h"

#include "foundation/errors.h"
#include "foundation/handles.h"
#include "transcription/speech_backends.h"

namespace purrnote {

bool GgmlLibrary::gpuAvailable() {
  return gpuBackend().available;
}

std::string GgmlLibrary::gpuMissingReason() {
  return gpuBackend().reason;
}

std::string GgmlLibrary::deviceName(bool gpu) {
  return gpu ? "GPU " + gpuBackend().device : "CPU " + cpuBackend().variant;
}

std::unique_ptr<SpeechModel> GgmlLibrary::loadWith(
    const std::filesystem::path& path,
    const std::function<std::unique_ptr<SpeechModel>(ModelReader&)>& create) {
  // No context can exist without a CPU backend; failing here names the reason.
  cpuBackend();
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) fail("Не удалось открыть модель " + modelLabel() + ".");
  // The reader only borrows the handle, which closes when this function returns, so create() must
  // finish reading before it returns.
  ModelReader reader{file.get()};
  try {
    return create(reader);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace purrnote
