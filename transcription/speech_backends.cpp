#include "transcription/speech_backends.h"

#include <windows.h>

#include <ggml-backend.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "foundation/errors.h"
#include "foundation/handles.h"
#include "transcription/engine_api.h"
#include "transcription/engine_source.h"

namespace purrnote {

namespace {

using ScoreFunction = int (*)();
using InitFunction = ggml_backend_reg_t (*)();
using FeaturesFunction = ggml_backend_feature* (*)(ggml_backend_reg_t);

template <class Function>
Function symbol(const Module& module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module.get(), name)));
}

// The backend's registry, registered with ggml; its DLL stays loaded for the rest of the
// process because ggml keeps pointers into it.
ggml_backend_reg_t registerModule(Module& module) {
  const auto init = symbol<InitFunction>(module, "ggml_backend_init");
  if (!init) return nullptr;
  ggml_backend_reg_t reg = init();
  if (!reg) return nullptr;
  engine().ggml_backend_register(reg);
  module.release();
  return reg;
}

std::optional<CpuBackend> loadCpuBackend() {
  const EngineFiles& files = engineFiles();
  // The variants register with ggml, which libwhisper.dll brings.
  const EngineApi& api = engine();
  // Every variant says how well it fits this processor (0: it cannot run here); the best wins,
  // as ggml's own loader decides. Only the source's own files are candidates.
  std::wstring bestFile;
  Module best;
  int bestScore = 0;
  for (const std::wstring& name : files.names) {
    if (!name.starts_with(L"ggml-cpu-") || !name.ends_with(L".dll")) continue;
    Module candidate = loadEngineModule(files.folder / name);
    if (!candidate) continue;
    const auto score = symbol<ScoreFunction>(candidate, "ggml_backend_score");
    const int value = score ? score() : 0;
    if (value > bestScore) {
      bestScore = value;
      bestFile = name;
      best = std::move(candidate);
    }
  }
  if (!best) return std::nullopt;

  ggml_backend_reg_t reg = registerModule(best);
  if (!reg) return std::nullopt;
  CpuBackend backend;
  backend.file = bestFile;
  // "ggml-cpu-haswell.dll" → "haswell".
  const std::wstring stem = std::filesystem::path(bestFile).stem().wstring();
  for (wchar_t c : stem.substr(std::wstring(L"ggml-cpu-").size())) backend.variant += static_cast<char>(c);
  if (const auto features = reinterpret_cast<FeaturesFunction>(
          api.ggml_backend_reg_get_proc_address(reg, "ggml_backend_get_features"))) {
    for (ggml_backend_feature* feature = features(reg); feature && feature->name; ++feature)
      backend.features.push_back(feature->name);
  }
  return backend;
}

GpuBackend loadGpuBackend() {
  GpuBackend backend;
  // Without the engine there is no GPU to offer either; the reason is the engine's own.
  const EngineFiles* source = nullptr;
  const EngineApi* entries = nullptr;
  try {
    source = &engineFiles();
    entries = &engine();
  } catch (const std::exception& error) {
    backend.reason = error.what();
    return backend;
  }
  const EngineFiles& files = *source;
  const EngineApi& api = *entries;
  const std::filesystem::path file = files.folder / L"ggml-vulkan.dll";
  if (std::find(files.names.begin(), files.names.end(), L"ggml-vulkan.dll") == files.names.end()) {
    backend.reason = "Модуль Vulkan (ggml-vulkan.dll) не найден рядом с программой.";
    return backend;
  }
  // The system's Vulkan loader comes with the graphics driver, from System32 only; without it
  // the backend's DLL cannot load at all. Loaded first, it is the one the backend's import finds.
  const Module loader(LoadLibraryExW(L"vulkan-1.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!loader) {
    backend.reason = "Загрузчик Vulkan (vulkan-1.dll) не установлен.";
    return backend;
  }
  Module module = loadEngineModule(file);
  if (!module) {
    backend.reason = "Не удалось загрузить модуль Vulkan.";
    return backend;
  }
  // Only through the registry: asking the Vulkan backend for its devices directly aborts the
  // process when there is no Vulkan driver. A CPU-type device (a software renderer) is not
  // counted by the backend.
  try {
    const auto init = symbol<InitFunction>(module, "ggml_backend_init");
    ggml_backend_reg_t reg = init ? init() : nullptr;
    // Once initialised, the backend's DLL is never unloaded: its Vulkan instance lives on.
    if (init) module.release();
    if (!reg) {
      backend.reason = "Драйвер Vulkan 1.2 не найден.";
      return backend;
    }
    if (api.ggml_backend_reg_dev_count(reg) == 0) {
      backend.reason = "Видеокарта с поддержкой Vulkan не найдена.";
      return backend;
    }
    api.ggml_backend_register(reg);
    backend.available = true;
    backend.device = api.ggml_backend_dev_description(api.ggml_backend_reg_dev_get(reg, 0));
  } catch (...) {
    backend = {};
    backend.reason = "Не удалось запустить Vulkan.";
  }
  return backend;
}

}  // namespace

std::filesystem::path backendFolder() {
  return engineFiles().folder;
}

const CpuBackend& cpuBackend() {
  static std::mutex mutex;
  static std::optional<CpuBackend> backend;
  const std::lock_guard lock(mutex);
  if (!backend) backend = loadCpuBackend();
  if (!backend) fail("Модуль распознавания для этого процессора не найден.");
  return *backend;
}

const GpuBackend& gpuBackend() {
  static const GpuBackend backend = loadGpuBackend();
  return backend;
}

}  // namespace purrnote
