#include "storage/files.h"

#include <shlobj.h>

#include <vector>

#include "storage/access.h"
#include "foundation/errors.h"
#include "storage/model.h"

namespace purrnote {

FileIdentity fileIdentity(const BY_HANDLE_FILE_INFORMATION& information) {
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto open = [](const std::filesystem::path& path) {
    return File(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  // Both stay open while they are compared, so that neither index can be reused meanwhile.
  const File first = open(a);
  const File second = open(b);
  BY_HANDLE_FILE_INFORMATION one{}, other{};
  return first && second && GetFileInformationByHandle(first.get(), &one) &&
         GetFileInformationByHandle(second.get(), &other) && fileIdentity(one) == fileIdentity(other);
}

File newPrivateFile(const std::filesystem::path& path, DWORD shareMode) {
  Access access;
  File file(CreateFileW(path.c_str(), GENERIC_WRITE, shareMode, access.attributes(), CREATE_NEW,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) failWithLastError("Не удалось создать новый файл Purrnote.");
  return file;
}

void writeAll(HANDLE file, std::string_view bytes) {
  constexpr char notWritten[] = "Не удалось записать файл.";
  if (bytes.size() > MAXDWORD) fail(notWritten);
  DWORD written = 0;
  if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    failWithLastError(notWritten);
  if (written != bytes.size()) fail(notWritten);
}

void writeText(const std::filesystem::path& path, std::string_view bytes) {
  File file = newPrivateFile(path, 0);
  writeAll(file.get(), bytes);
  if (!FlushFileBuffers(file.get())) failWithLastError("Не удалось сохранить транскрипт.");
}

void privateDirectory(const std::filesystem::path& path) {
  Access access;
  if (!CreateDirectoryW(path.c_str(), access.attributes()))
    failWithLastError("Не удалось создать отдельную папку Purrnote.");
}

bool listedAsLink(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
  // FindFirstFileW reads the entry in its parent's listing: without the trailing separators, and
  // never for a drive, which no listing holds ("C:" would name that drive's current folder).
  std::wstring entry = path.native();
  while (entry.size() > 1 && (entry.back() == L'\\' || entry.back() == L'/')) entry.pop_back();
  if (entry.empty() || entry.back() == L':') return false;
  WIN32_FIND_DATAW found{};
  const FindHandle find(FindFirstFileW(entry.c_str(), &found));
  return find && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

File realDirectory(const std::filesystem::path& path) {
  File folder(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!folder || !GetFileInformationByHandle(folder.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || listedAsLink(path))
    fail("Папка недоступна или является ссылкой.");
  return folder;
}

std::filesystem::path checkedDirectory(const std::filesystem::path& path) {
  const File folder = realDirectory(path);
  std::vector<wchar_t> buffer(32768);
  const DWORD length =
      GetFinalPathNameByHandleW(folder.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length < 1 || length > 32766) fail("Не удалось открыть папку.");
  return std::filesystem::path(std::wstring(buffer.data(), length));
}

std::filesystem::path applicationDataPath() {
  CoTaskMem<wchar_t> folder;
  require(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, folder.put()),
          "Не удалось открыть локальные данные Purrnote.");
  return std::filesystem::path(folder.get()) / L"Purrnote";
}

// Another thread or process may create the folder between the look and the creation:
// that is success, as long as the folder exists afterwards.
std::filesystem::path ensurePrivateDirectory(const std::filesystem::path& path) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    try {
      privateDirectory(path);
    } catch (const std::exception&) {
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) throw;
    }
  }
  return checkedDirectory(path);
}

std::filesystem::path applicationData() {
  return ensurePrivateDirectory(applicationDataPath());
}

std::filesystem::path diagnosticsDirectory() {
  return ensurePrivateDirectory(applicationData() / L"Logs");
}

std::filesystem::path modelLocation(const ModelIdentity& model) {
  return applicationData() / model.fileName;
}

std::wstring executablePath() {
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (length == 0 || length > 32767 || length >= buffer.size())
    fail("Не удалось определить путь приложения.");
  return std::wstring(buffer.data(), length);
}

File lockRecording(const std::filesystem::path& path) {
  File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) {
    // Opening a folder this way fails; tell the user what was expected instead.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      fail("Ожидался файл записи.");
    fail(fileUnavailable);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) fail(fileUnavailable);
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) fail("Ожидался файл записи.");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || GetFileType(file.get()) != FILE_TYPE_DISK)
    fail(fileUnavailable);
  return file;
}

std::wstring displayPath(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.size() > 8 && text.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + text.substr(8);
  if (text.starts_with(L"\\\\?\\")) return text.substr(4);
  return text;
}

std::wstring normalPath(const std::filesystem::path& path) {
  return displayPath(path);
}

bool plain(const std::filesystem::path& path, bool directory) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  return ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == directory;
}

std::filesystem::path longPathForm(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return path;
  if (text.size() > 2 && text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  if (text.size() > 2 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
  return path;
}

}  // namespace purrnote
