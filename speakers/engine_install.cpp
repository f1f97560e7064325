#include "speakers/engine_install.h"

#include <windows.h>

#include <string>

#include "speakers/path_locks.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

std::uint64_t sizeOf(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return UINT64_MAX;
  return static_cast<std::uint64_t>(size.QuadPart);
}

// Reads exactly `size` bytes from the file's position; false on a failed or short read.
bool readExactly(HANDLE file, std::string& bytes, std::uint64_t size) {
  bytes.resize(static_cast<std::size_t>(size));
  std::uint64_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(size - done, 1u << 24));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

void writePart(const std::filesystem::path& path, const std::string& bytes) {
  constexpr char notInstalled[] = "Не удалось установить пакет голосов.";
  try {
    const File file = newPrivateFile(path, 0);
    writeAll(file.get(), bytes);
    if (!FlushFileBuffers(file.get())) fail(notInstalled);
  } catch (const std::exception&) {
    fail(notInstalled);
  }
}

}  // namespace

std::vector<File> lockModels(const std::filesystem::path& folder, const SpeakerPackage& table) {
  std::vector<File> locks;
  locks.push_back(lockPath(folder, PathKind::directory, OwnerCheck::no));
  for (const PackagePart& part : table) {
    constexpr char damaged[] = "Локальный пакет голосов не прошёл проверку SHA-256.";
    try {
      File file = lockPath(folder / part.name, PathKind::file, OwnerCheck::no);
      if (sizeOf(file.get()) != part.size || hashHandle(file.get(), {}, nullptr) != part.sha256) fail(damaged);
      locks.push_back(std::move(file));
    } catch (const std::exception&) {
      fail(damaged);
    }
  }
  return locks;
}

namespace {

void removeStage(const std::filesystem::path& stage, const SpeakerPackage& table) {
  for (const PackagePart& part : table) DeleteFileW((stage / part.name).c_str());
  RemoveDirectoryW(stage.c_str());
}

// Unpacks the package into a new hidden folder in root, checking every part against the table;
// the folder is removed again when anything fails.
std::filesystem::path unpackPackage(const std::filesystem::path& package, const std::filesystem::path& root,
                                    const SpeakerPackage& table) {
  const File source = lockPath(package, PathKind::file, OwnerCheck::no);
  if (sizeOf(source.get()) != packageSize(table)) fail("Размер пакета голосов не совпадает.");

  const std::filesystem::path stage = root / (L".speakers-" + uniqueText());
  privateDirectory(stage);
  try {
    std::string bytes;
    for (const PackagePart& part : table) {
      if (!readExactly(source.get(), bytes, part.size) || hashBytes(bytes) != part.sha256)
        fail("Подлинность пакета голосов не подтверждена.");
      writePart(stage / part.name, bytes);
    }
  } catch (...) {
    removeStage(stage, table);
    throw;
  }
  return stage;
}

}  // namespace

void installSpeakerModels(const std::filesystem::path& package, const std::filesystem::path& root,
                          const SpeakerPackage& table) {
  const File heldRoot = lockPath(root, PathKind::directory, OwnerCheck::no);
  const std::filesystem::path target = root / speakerModelsFolder;
  if (!missing(target)) {
    lockModels(target, table);
    return;
  }
  const std::filesystem::path stage = unpackPackage(package, root, table);
  if (!MoveFileExW(stage.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    removeStage(stage, table);
    fail("Не удалось завершить установку голосов.", static_cast<long>(error));
  }
}

void replaceSpeakerModels(const std::filesystem::path& package, const std::filesystem::path& root,
                          const SpeakerPackage& table) {
  const File heldRoot = lockPath(root, PathKind::directory, OwnerCheck::no);
  const std::filesystem::path target = root / speakerModelsFolder;
  const std::filesystem::path stage = unpackPackage(package, root, table);
  // The old folder steps aside under a hidden name that is never read; a folder whose files a
  // worker holds cannot be moved, and then nothing changes.
  const std::filesystem::path old = root / (L".speakers-" + uniqueText());
  const bool replacing = !missing(target);
  if (replacing && !MoveFileExW(target.c_str(), old.c_str(), MOVEFILE_WRITE_THROUGH)) {
    removeStage(stage, table);
    fail("Пакет голосов сейчас используется. Закройте анализ и повторите.");
  }
  if (!MoveFileExW(stage.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    if (replacing) MoveFileExW(old.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    removeStage(stage, table);
    fail("Не удалось завершить установку голосов.", static_cast<long>(error));
  }
  if (replacing) removeStage(old, table);
}

}  // namespace purrnote
