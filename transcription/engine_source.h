// Where the speech engine's DLLs come from: the program names one source at start (the copy
// unpacked from the executable in the product, the build folder in test programs), and nothing
// of the engine is loaded from anywhere else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace purrnote {

// A folder and the engine files in it that may be loaded; each is in place and, where the
// source checks them, verified and held against change for the rest of the process.
struct EngineFiles {
  std::filesystem::path folder;
  std::vector<std::wstring> names;  // e.g. "libwhisper.dll", "ggml-cpu-haswell.dll"
};

struct EngineSource {
  // Returns the engine's files, preparing them; asked once per process. May throw with one
  // Russian sentence.
  EngineFiles (*files)() = nullptr;
  // Removes what earlier builds left of their engines; null where there is nothing to remove.
  // Never fails.
  void (*discardOthers)() = nullptr;
};

// Names the source; called once, before the engine is first used.
void useEngineSource(EngineSource source);

// The source's files, asked for once per process (a failure is asked again next time); fails
// with "Модуль распознавания не найден." when the program named no source.
const EngineFiles& engineFiles();

// The source's clean-up of earlier builds' engines, once the running build is confirmed as the
// installed one; never fails.
void discardOtherEngines();

}  // namespace purrnote
