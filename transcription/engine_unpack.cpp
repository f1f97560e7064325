// Unpacking the engine's DLLs from the executable's own copy and verifying them in place.
#include "transcription/engine_unpack.h"

#include <windows.h>

#include <zlib.h>

#include <limits>
#include <optional>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr char engineDamaged[] = "Модуль распознавания повреждён.";
constexpr char notPrepared[] = "Не удалось подготовить модуль распознавания.";
constexpr wchar_t engineMutexName[] = L"Local\\Purrnote.Engine";

// The engine mutex: held while an engine folder is written, checked or removed.
class EngineLock {
 public:
  // Nothing when the mutex could not be taken within the time.
  static std::optional<EngineLock> take(DWORD milliseconds) {
    File mutex(CreateMutexW(nullptr, FALSE, engineMutexName));
    if (!mutex) return std::nullopt;
    const DWORD result = WaitForSingleObject(mutex.get(), milliseconds);
    // An owner that died left nothing half-published: every file is checked anyway.
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) return std::nullopt;
    return EngineLock(std::move(mutex));
  }
  ~EngineLock() {
    if (mutex_) ReleaseMutex(mutex_.get());
  }
  EngineLock(EngineLock&&) noexcept = default;
  EngineLock& operator=(EngineLock&&) = delete;
  EngineLock(const EngineLock&) = delete;
  EngineLock& operator=(const EngineLock&) = delete;

 private:
  explicit EngineLock(File mutex) : mutex_(std::move(mutex)) {}
  File mutex_;
};

// Ends the inflater on every path.
struct Inflater {
  z_stream stream{};
  bool started = false;
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
};

// Writes the unpacked bytes of file to a new private file at path, checking them on the way.
void unpackFile(const PackedEngineFile& file, const std::filesystem::path& path) {
  if (file.packed.size() > std::numeric_limits<uInt>::max()) fail(engineDamaged);
  File output = newPrivateFile(path, 0);
  Inflater inflater;
  // 16 + window bits: the gzip wrapper, whose own length and CRC zlib checks too.
  if (inflateInit2(&inflater.stream, 16 + MAX_WBITS) != Z_OK) fail(notPrepared);
  inflater.started = true;
  inflater.stream.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(file.packed.data()));
  inflater.stream.avail_in = static_cast<uInt>(file.packed.size());
  std::vector<char> buffer(1 << 20);
  SHA256 hash;
  std::uint64_t total = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    inflater.stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    inflater.stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&inflater.stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) fail(engineDamaged);
    const std::string_view produced(buffer.data(), buffer.size() - inflater.stream.avail_out);
    total += produced.size();
    if (total > file.size) fail(engineDamaged);
    hash.update(produced);
    writeAll(output.get(), produced);
  }
  if (inflater.stream.avail_in != 0 || total != file.size || hash.finish() != file.digest)
    fail(engineDamaged);
  if (!FlushFileBuffers(output.get())) failWithLastError(notPrepared);
}

// The file at path opened so that it can be read and loaded but not changed, renamed or deleted,
// when it is a plain file of the announced length and digest; otherwise nothing.
std::optional<File> openVerified(const std::filesystem::path& path, const PackedEngineFile& expected) {
  File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (!file || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !GetFileSizeEx(file.get(), &size) || static_cast<std::uint64_t>(size.QuadPart) != expected.size)
    return std::nullopt;
  try {
    if (hashHandle(file.get(), {}, nullptr) != hexDigest(expected.digest)) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return file;
}

// Deletes the plain files directly in folder, then the folder; errors are ignored.
void removeFlatFolder(const std::filesystem::path& folder) {
  WIN32_FIND_DATAW found{};
  const FindHandle search(FindFirstFileW((folder / L"*").c_str(), &found));
  if (search) {
    do {
      if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
      DeleteFileW((folder / found.cFileName).c_str());
    } while (FindNextFileW(search.get(), &found));
  }
  RemoveDirectoryW(folder.c_str());
}

// Unpacks every file into a private folder beside target and renames it to target.
void publishFolder(const std::filesystem::path& root, const std::filesystem::path& target,
                   std::span<const PackedEngineFile> files) {
  const std::filesystem::path partial = root / (target.filename().wstring() + L".partial-" + uniqueText());
  privateDirectory(partial);
  try {
    for (const PackedEngineFile& file : files) unpackFile(file, partial / file.name);
    if (!MoveFileExW(partial.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) failWithLastError(notPrepared);
  } catch (...) {
    removeFlatFolder(partial);
    throw;
  }
}

// Puts a fresh copy of file in place of whatever is at target / name.
void replaceFile(const std::filesystem::path& target, const PackedEngineFile& file) {
  const std::filesystem::path fresh = target / (file.name + L".new-" + uniqueText());
  try {
    unpackFile(file, fresh);
    if (!MoveFileExW(fresh.c_str(), (target / file.name).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      failWithLastError(notPrepared);
  } catch (...) {
    DeleteFileW(fresh.c_str());
    throw;
  }
}

}  // namespace

UnpackedEngine unpackEngine(const std::filesystem::path& root, const std::wstring& name,
                            std::span<const PackedEngineFile> files) {
  // Another process of this build may be unpacking the same folder: a few seconds at most.
  const auto lock = EngineLock::take(120000);
  if (!lock) fail(notPrepared);
  const std::filesystem::path folder = ensurePrivateDirectory(root);
  std::filesystem::path target = folder / name;
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (!notFound(error)) fail(notPrepared, static_cast<long>(error));
    publishFolder(folder, target, files);
  }
  target = checkedDirectory(target);
  UnpackedEngine engine;
  // The loader gets the ordinary form of the path (C:\..., not \\?\C:\...).
  engine.files.folder = displayPath(target);
  for (const PackedEngineFile& file : files) {
    std::optional<File> held = openVerified(target / file.name, file);
    if (!held) {
      replaceFile(target, file);
      held = openVerified(target / file.name, file);
      if (!held) fail(notPrepared);
    }
    engine.held.push_back(std::move(*held));
    engine.files.names.push_back(file.name);
  }
  return engine;
}

void discardOtherEngines(const std::filesystem::path& root, const std::wstring& keep) {
  try {
    const auto lock = EngineLock::take(3000);
    if (!lock) return;
    const std::filesystem::path folder = checkedDirectory(root);
    WIN32_FIND_DATAW found{};
    const FindHandle search(FindFirstFileW((folder / L"*").c_str(), &found));
    if (!search) return;
    do {
      const std::wstring entry = found.cFileName;
      if (entry == L"." || entry == L".." || _wcsicmp(entry.c_str(), keep.c_str()) == 0) continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        removeFlatFolder(folder / entry);
    } while (FindNextFileW(search.get(), &found));
  } catch (const std::exception&) {
    // What cannot be removed now is removed after the next update.
  }
}

}  // namespace purrnote
