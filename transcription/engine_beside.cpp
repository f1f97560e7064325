// Test programs and benchmarks: the engine's DLLs that the build puts beside the program
// (cmake/SpeechRuntime.cmake), loaded from there as they are. Never linked into Purrnote.exe.
#include <windows.h>

#include "storage/files.h"
#include "foundation/handles.h"
#include "transcription/engine_source.h"

namespace purrnote {

namespace {

EngineFiles besideProgram() {
  EngineFiles files;
  files.folder = std::filesystem::path(executablePath()).parent_path();
  for (const wchar_t* pattern : {L"libwhisper.dll", L"libparakeet.dll", L"ggml*.dll"}) {
    WIN32_FIND_DATAW found{};
    const FindHandle search(FindFirstFileW((files.folder / pattern).c_str(), &found));
    if (!search) continue;
    do {
      if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        files.names.push_back(found.cFileName);
    } while (FindNextFileW(search.get(), &found));
  }
  return files;
}

[[maybe_unused]] const bool chosen = (useEngineSource({besideProgram, nullptr}), true);

}  // namespace

}  // namespace purrnote
