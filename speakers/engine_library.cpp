// Loading the speaker engine's libraries by full path from the verified folder, never by search.
#include "speakers/engine_library.h"

#include <string>

#include "speakers/engine_install.h"
#include "storage/files.h"
#include "foundation/text.h"

namespace purrnote {

Module loadEngineLibrary(const std::filesystem::path& path) {
  if (const HMODULE loaded = GetModuleHandleW(path.filename().c_str())) {
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(loaded, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length > 32767 || !sameFile(std::filesystem::path(name.substr(0, length)), path))
      fail("Загружена несовместимая версия локального движка голосов.");
  }
  // Only System32 besides the full path: the engine's own dependency on the runtime is met by
  // the runtime library already loaded from the same verified folder.
  Module module(LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (!module) fail("Не удалось открыть локальный движок голосов.");
  return module;
}

SpeakerEngine::SpeakerEngine(const std::filesystem::path& folder, const SpeakerPackage& table)
    : locks_(lockModels(folder, table)),
      runtime_(loadEngineLibrary(folder / table[0].name)),
      engine_(loadEngineLibrary(folder / table[1].name)),
      segmentation_(utf8((folder / table[2].name).wstring())),
      embedding_(utf8((folder / table[3].name).wstring())) {}

}  // namespace purrnote
