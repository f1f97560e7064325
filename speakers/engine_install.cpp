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

void installSpeakerModels(const std::filesystem::path& package, const std::filesystem::path& root,
                          const SpeakerPackage& table) {
  const File heldRoot = lockPath(root, PathKind::directory, OwnerCheck::no);
  const std::filesystem::path target = root / speakerModelsFolder;
  if (!missing(target)) {
    lockModels(target, table);
    return;
  }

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
    if (!MoveFileExW(stage.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
      failWithLastError("Не удалось завершить установку голосов.");
  } catch (...) {
    for (const PackagePart& part : table) DeleteFileW((stage / part.name).c_str());
    RemoveDirectoryW(stage.c_str());
    throw;
  }
}

}  // namespace purrnote
