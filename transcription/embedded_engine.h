// The engine Purrnote.exe carries (embedded_engine.cpp, linked only into programs that carry
// it): where it is unpacked and the packed files themselves.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "transcription/engine_unpack.h"

namespace purrnote {

// The folder that holds one folder per unpacked engine: the application data's "Engine", or in
// an isolated update trial the trial folder's own.
std::filesystem::path engineRoot();

// This build's engine folder within engineRoot(): the build number and the engine's identity,
// so that another build, or the same number with another engine, never shares it.
std::wstring engineFolderName();

// The packed files, read from the executable's resources; fails with "Модуль распознавания
// повреждён." when one is missing.
std::vector<PackedEngineFile> packedEngine();

}  // namespace purrnote
