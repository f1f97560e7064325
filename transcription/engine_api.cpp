// Loading the speech engine's DLLs by full path and resolving the entry points the program uses.
#include "transcription/engine_api.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "foundation/errors.h"
#include "transcription/engine_source.h"

namespace purrnote {

namespace {

constexpr char engineDamaged[] = "Модуль распознавания повреждён.";

EngineApi loadEngine() {
  const EngineFiles& files = engineFiles();
  // Dependencies first: when the speech libraries ask for ggml.dll and ggml-base.dll, the loader
  // finds them already loaded from this folder.
  std::vector<Module> modules;
  for (const wchar_t* name : {L"ggml-base.dll", L"ggml.dll", L"libwhisper.dll", L"libparakeet.dll"}) {
    if (std::find(files.names.begin(), files.names.end(), name) == files.names.end()) fail(engineDamaged);
    Module module = loadEngineModule(files.folder / name);
    if (!module) fail(engineDamaged);
    modules.push_back(std::move(module));
  }
  const auto find = [&](const char* name) -> FARPROC {
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
      if (const FARPROC address = GetProcAddress(it->get(), name)) return address;
    fail(engineDamaged);
  };
  EngineApi api;
#define PURRNOTE_ENGINE_RESOLVE(name) \
  api.name = reinterpret_cast<decltype(api.name)>(reinterpret_cast<void*>(find(#name)));
  PURRNOTE_ENGINE_FUNCTIONS(PURRNOTE_ENGINE_RESOLVE)
#undef PURRNOTE_ENGINE_RESOLVE
  // ggml keeps pointers into its DLLs for the rest of the process.
  for (Module& module : modules) module.release();
  return api;
}

}  // namespace

Module loadEngineModule(const std::filesystem::path& path) {
  DWORD previous = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous);
  Module module(
      LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
  SetThreadErrorMode(previous, nullptr);
  return module;
}

const EngineApi& engine() {
  static std::mutex mutex;
  static std::optional<EngineApi> api;
  const std::lock_guard lock(mutex);
  if (!api) api = loadEngine();
  return *api;
}

}  // namespace purrnote
