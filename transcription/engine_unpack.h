// The speech engine the executable carries: unpacking its compressed DLLs into a private folder
// of their own under the application data, and checking them against their digests before any
// is loaded, on every start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "storage/sha256.h"
#include "transcription/engine_source.h"

namespace purrnote {

// One engine file as the executable carries it: gzip-compressed, with the length and SHA-256 of
// the file it unpacks to.
struct PackedEngineFile {
  std::wstring name;
  std::span<const std::byte> packed;
  std::uint64_t size = 0;
  Digest digest{};
};

// The verified files, held open (others may read them, nobody may change, rename or delete them)
// for as long as this object lives.
struct UnpackedEngine {
  EngineFiles files;
  std::vector<File> held;
};

// Makes root / name hold exactly the packed files and verifies each. A missing folder is unpacked
// into a private folder beside it and published by renaming it; a missing or changed file is
// unpacked again and put in place by renaming. Holds the engine mutex meanwhile, so that two
// processes never unpack at once. Fails with "Модуль распознавания повреждён." when the packed
// bytes do not give the announced file, with "Не удалось подготовить модуль распознавания."
// when the folder cannot be written or a file cannot be put in place.
UnpackedEngine unpackEngine(const std::filesystem::path& root, const std::wstring& name,
                            std::span<const PackedEngineFile> files);

// Removes every other engine folder under root (earlier builds, interrupted unpacks) whose files
// are not in use; never fails.
void discardOtherEngines(const std::filesystem::path& root, const std::wstring& keep);

}  // namespace purrnote
