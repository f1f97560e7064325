// Copying, comparing, retiring and publishing for moves; every file call goes through moveCalls().
#include "library/move_steps.h"

#include <algorithm>
#include <string>

#include "library/listing.h"
#include "library/move_calls.h"
#include "storage/access.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr wchar_t workPrefix[] = L".purrnote-move-";
// Inside a staging folder: what lies beside it are copies, never originals to put back.
constexpr wchar_t stagingMark[] = L".purrnote-staging";
constexpr DWORD copyBufferBytes = 262144;
constexpr char renameFailed[] = "Файл уже существует, занят или недоступен.";

// The folder's entry names, read to the end before anything in it changes.
std::vector<std::wstring> entryNames(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  if (!eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) { names.emplace_back(entry.cFileName); }))
    fail("Не удалось проверить файл или папку записи.");
  return names;
}

File openForStaging(const std::filesystem::path& path, bool deletable) {
  if (!deletable) return lockForMove(path);
  File file(moveCalls().createFile(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
  if (!file) failWithLastError(fileUnavailable);
  return file;
}

File newCopy(const std::filesystem::path& path) {
  Access access;
  File file(moveCalls().createFile(path.c_str(), GENERIC_WRITE, 0, access.attributes(), CREATE_NEW,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) failWithLastError("Не удалось создать новый файл Purrnote.");
  return file;
}

void copyFile(const File& source, const BY_HANDLE_FILE_INFORMATION& information,
              const std::filesystem::path& target) {
  const File copy = newCopy(target);
  std::vector<char> buffer(copyBufferBytes);
  for (;;) {
    DWORD read = 0;
    if (!moveCalls().readFile(source.get(), buffer.data(), copyBufferBytes, &read, nullptr))
      failWithLastError("Не удалось прочитать файл для переноса.");
    if (read == 0) break;
    DWORD written = 0;
    if (!moveCalls().writeFile(copy.get(), buffer.data(), read, &written, nullptr))
      failWithLastError("Не удалось скопировать файл записи.");
    if (written != read) fail("Не удалось скопировать файл записи.");
  }
  // The lists show and filter recordings by these times, so the copy keeps them.
  if (!moveCalls().setFileTime(copy.get(), &information.ftCreationTime, nullptr,
                               &information.ftLastWriteTime) ||
      !moveCalls().flushFileBuffers(copy.get()))
    failWithLastError("Не удалось сохранить копию файла записи.");
}

// A recording's own item in a retired folder: its WAV, or its whole recording folder.
bool recordingItem(const std::filesystem::path& path) {
  const std::optional<DWORD> attributes = examined(path);
  return attributes && ((*attributes & FILE_ATTRIBUTE_DIRECTORY) ||
                        CompareStringOrdinal(path.extension().c_str(), -1, L".wav", -1, TRUE) == CSTR_EQUAL);
}

void restoreFrom(const std::filesystem::path& retired, const std::filesystem::path& folder,
                 const std::filesystem::path& other) {
  if (examined(retired / stagingMark)) return;
  std::vector<std::wstring> names = entryNames(retired);
  bool original = false;
  for (const std::wstring& name : names) {
    if (!recordingItem(retired / name)) continue;
    // It arrived: what stayed here is a hidden copy, and putting it back would show it twice.
    if (examined(other / name)) return;
    original = true;
  }
  if (!original) return;
  // The WAV or the folder last, so that the list shows the recording only with its title back.
  std::stable_partition(names.begin(), names.end(),
                        [&](const std::wstring& name) { return !recordingItem(retired / name); });
  for (const std::wstring& name : names) {
    if (examined(folder / name) || renameForMove(retired / name, folder / name) != ERROR_SUCCESS) continue;
    // A title file published just before the move ended is a copy of the one put back, and
    // would refuse the recording's next move to that folder.
    const std::filesystem::path copy = other / name;
    if (!recordingItem(folder / name) && examined(copy) && !(*examined(copy) & FILE_ATTRIBUTE_DIRECTORY) &&
        equalTree(folder / name, copy, true))
      moveCalls().deleteFile(copy.c_str());
  }
  moveCalls().removeDirectory(retired.c_str());
}

void removeTree(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    const std::filesystem::path path = folder / entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      names.emplace_back(entry.cFileName);
    else
      moveCalls().deleteFile(path.c_str());
  });
  for (const std::wstring& name : names) removeTree(folder / name);
  moveCalls().removeDirectory(folder.c_str());
}

}  // namespace

std::wstring hiddenWorkName() {
  return workPrefix + uniqueText();
}

bool hiddenWorkFolder(const std::filesystem::path& path) {
  return path.filename().wstring().starts_with(workPrefix);
}

Staging::Staging(const std::filesystem::path& folder) : path_(folder / hiddenWorkName()) {
  privateMoveDirectory(path_);
  try {
    newCopy(path_ / stagingMark);
  } catch (const std::exception&) {
    moveCalls().removeDirectory(path_.c_str());
    throw;
  }
}

Staging::~Staging() {
  removeTree(path_);
}

bool sameFile(const HeldIdentity& a, const HeldIdentity& b) {
  return a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow &&
         a.sizeHigh == b.sizeHigh && a.sizeLow == b.sizeLow &&
         CompareFileTime(&a.lastWrite, &b.lastWrite) == 0;
}

HeldIdentity heldIdentity(const File& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    fail(fileUnavailable);
  return {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
          information.nFileSizeHigh,        information.nFileSizeLow,   information.ftLastWriteTime};
}

File lockForMove(const std::filesystem::path& path) {
  File file(moveCalls().createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) failWithLastError(fileUnavailable);
  return file;
}

std::optional<DWORD> examined(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (notFound(error)) return std::nullopt;
    fail("Не удалось проверить файл или папку записи.", static_cast<long>(error));
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) fail("Файл или папка записи является ссылкой.");
  return attributes;
}

void privateMoveDirectory(const std::filesystem::path& path) {
  Access access;
  if (!moveCalls().createDirectory(path.c_str(), access.attributes()))
    failWithLastError("Не удалось создать отдельную папку Purrnote.");
}

DWORD renameForMove(const std::filesystem::path& from, const std::filesystem::path& to) {
  return publishByRename(from, to, Replacing::no, moveCalls().moveFile);
}

std::uint32_t directoryVolume(const std::filesystem::path& folder) {
  const File handle(moveCalls().createFile(
      folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle) failWithLastError(fileUnavailable);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(handle.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || listedAsLink(folder))
    fail(fileUnavailable);
  return information.dwVolumeSerialNumber;
}

void stageTree(const std::filesystem::path& source, const std::filesystem::path& target, LockList& locks,
               DirectoryList* directories) {
  const std::optional<DWORD> attributes = examined(source);
  if (!attributes) fail("Файл или папка записи исчезли.");
  if (*attributes & FILE_ATTRIBUTE_DIRECTORY) {
    const std::filesystem::path folder = checkedDirectory(source);
    if (directories) directories->push_back(folder);
    if (!target.empty()) privateMoveDirectory(target);
    for (const std::wstring& name : entryNames(folder))
      stageTree(folder / name, target.empty() ? target : target / name, locks, directories);
    return;
  }
  File file = openForStaging(source, directories != nullptr);
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    fail(fileUnavailable);
  if (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) fail("Файл записи изменился.");
  if (!target.empty()) copyFile(file, information, target);
  locks.push_back(std::move(file));
}

bool equalTree(const std::filesystem::path& a, const std::filesystem::path& b, bool compareContent) {
  const std::optional<DWORD> first = examined(a);
  const std::optional<DWORD> second = examined(b);
  if (!first || !second) return false;
  const bool folder = *first & FILE_ATTRIBUTE_DIRECTORY;
  if (folder != static_cast<bool>(*second & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (!folder) return !compareContent || hashFile(a, {}) == hashFile(b, {});
  const std::filesystem::path left = checkedDirectory(a);
  const std::filesystem::path right = checkedDirectory(b);
  const std::vector<std::wstring> names = entryNames(left);
  for (const std::wstring& name : names)
    if (!equalTree(left / name, right / name, compareContent)) return false;
  return entryNames(right).size() == names.size();
}

bool retireForMove(const std::vector<std::filesystem::path>& paths, const RetireCallback& callback) {
  const std::filesystem::path retired = paths.front().parent_path() / hiddenWorkName();
  privateMoveDirectory(retired);
  LockList locks;
  DirectoryList directories;
  size_t moved = 0;
  try {
    for (const std::filesystem::path& path : paths) {
      const DWORD error = renameForMove(path, retired / path.filename());
      if (error != ERROR_SUCCESS) fail(renameFailed, static_cast<long>(error));
      ++moved;
    }
    callback(retired, locks, directories);
  } catch (const std::exception&) {
    locks.clear();
    bool undone = true;
    while (moved > 0) {
      --moved;
      undone = renameForMove(retired / paths[moved].filename(), paths[moved]) == ERROR_SUCCESS && undone;
    }
    undone = moveCalls().removeDirectory(retired.c_str()) && undone;
    if (undone) throw;
    fail("Перенос прерван. Исходные файлы сохранены, проверьте скрытую папку .purrnote-move-.");
  }
  // Only what the callback held open is deleted: a file that someone put into the retired folder
  // meanwhile stays, and so does the folder.
  bool leftBehind = false;
  for (File& lock : locks) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!moveCalls().setFileInformation(lock.get(), FileDispositionInfo, &disposition, sizeof disposition))
      leftBehind = true;
    lock.reset();
  }
  for (auto folder = directories.rbegin(); folder != directories.rend(); ++folder)
    if (!moveCalls().removeDirectory(folder->c_str())) leftBehind = true;
  if (!moveCalls().removeDirectory(retired.c_str())) leftBehind = true;
  return leftBehind;
}

void publishMove(const PublishList& pairs) {
  for (size_t published = 0; published < pairs.size(); ++published) {
    const DWORD error = renameForMove(pairs[published].first, pairs[published].second);
    if (error == ERROR_SUCCESS) continue;
    bool undone = true;
    while (published > 0) {
      --published;
      undone = renameForMove(pairs[published].second, pairs[published].first) == ERROR_SUCCESS && undone;
    }
    if (!undone)
      fail("Перенос прерван. Проверьте обе папки и скрытые файлы .purrnote-move-.", static_cast<long>(error));
    fail(renameFailed, static_cast<long>(error));
  }
}

void restoreRetired(const std::filesystem::path& folder, const std::filesystem::path& other) {
  std::vector<std::filesystem::path> hidden;
  eachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && hiddenWorkFolder(entry.cFileName))
      hidden.push_back(folder / entry.cFileName);
  });
  for (const std::filesystem::path& retired : hidden) {
    try {
      restoreFrom(retired, folder, other);
    } catch (const std::exception&) {
      // A folder that cannot be examined stays as it is; the move the user asked for goes on.
    }
  }
}

}  // namespace purrnote
