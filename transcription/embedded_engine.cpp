// Purrnote.exe's speech engine: the DLLs it carries as resources, unpacked into a folder of this
// build under the application data, verified on every start and loaded from there only. An
// update or a rollback of the executable thus always brings its own engine.
#include "transcription/embedded_engine.h"

#include <windows.h>

#include <algorithm>
#include <optional>

#include "embedded_engine_table.h"
#include "storage/build.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "transcription/engine_source.h"
#include "update/staging.h"

namespace purrnote {

namespace {

std::span<const std::byte> resourceBytes(int id) {
  const HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  const HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) fail("Модуль распознавания повреждён.");
  return {static_cast<const std::byte*>(bytes), SizeofResource(nullptr, found)};
}

EngineFiles unpackedEngine() {
  // The handles keep the verified files unchanged until the process ends.
  static std::optional<UnpackedEngine> engine;
  engine = unpackEngine(engineRoot(), engineFolderName(), packedEngine());
  return engine->files;
}

void discardEarlierEngines() {
  try {
    discardOtherEngines(engineRoot(), engineFolderName());
  } catch (const std::exception&) {
    // No application data folder: nothing was ever unpacked.
  }
}

[[maybe_unused]] const bool chosen = (useEngineSource({unpackedEngine, discardEarlierEngines}), true);

}  // namespace

std::filesystem::path engineRoot() {
  // An update trial keeps its engines in its own folder, apart from the user's installation, so
  // that its builds unpack and clear them as an installation would.
  if (isolatedUpdateTrial())
    return checkedDirectory(std::filesystem::path(executablePath()).parent_path()) / L"Engine";
  return applicationData() / L"Engine";
}

std::wstring engineFolderName() {
  return std::to_wstring(buildNumber) + L"-" + embeddedEngineIdentity;
}

std::vector<PackedEngineFile> packedEngine() {
  std::vector<PackedEngineFile> files;
  for (const EmbeddedEngineFile& file : embeddedEngineFiles) {
    PackedEngineFile packed{file.name, resourceBytes(file.resource), file.size, {}};
    std::copy(std::begin(file.digest), std::end(file.digest), packed.digest.begin());
    files.push_back(std::move(packed));
  }
  return files;
}

}  // namespace purrnote
