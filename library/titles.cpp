#include "library/titles.h"

#include <cwchar>

#include <nlohmann/json.hpp>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/publish.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr DWORD maximumTitleBytes = 16384;

bool titleSpace(wchar_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Attributes of the title file, or none when it does not exist.
std::optional<DWORD> titleAttributes(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (notFound(error)) return std::nullopt;
    fail("Не удалось проверить файл или папку записи.");
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) fail("Файл или папка записи является ссылкой.");
  return attributes;
}

BY_HANDLE_FILE_INFORMATION lockedInformation(const File& file) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file.get(), &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    fail(fileUnavailable);
  return information;
}

void storeTitle(const std::filesystem::path& folder, const std::filesystem::path& path,
                const std::string& text, bool replace) {
  const std::filesystem::path temporary = folder / (L".purrnote-title-" + uniqueText());
  const DWORD error = publishFile(temporary, path, text, replace ? Replacing::yes : Replacing::no);
  if (error != ERROR_SUCCESS) fail("Не удалось сохранить название записи.", static_cast<long>(error));
}

}  // namespace

std::filesystem::path titlePath(const std::filesystem::path& wav) {
  const std::string name = utf8(wav.filename().wstring());
  return wav.parent_path() / (L".purrnote-title-" + utf16(hashBytes(name)) + L".json");
}

std::wstring normalizedTitle(std::wstring_view title) {
  size_t first = 0, last = title.size();
  while (first < last && titleSpace(title[first])) ++first;
  while (last > first && titleSpace(title[last - 1])) --last;
  return std::wstring(title.substr(first, last - first));
}

std::wstring recordingTitle(const std::filesystem::path& wav) {
  const std::filesystem::path path = titlePath(wav);
  if (!titleAttributes(path)) return {};
  const File file = lockRecording(path);
  const BY_HANDLE_FILE_INFORMATION information = lockedInformation(file);
  // A damaged title never fails the caller: the recording just reads as untitled.
  if (information.nFileSizeHigh != 0 || information.nFileSizeLow == 0 ||
      information.nFileSizeLow > maximumTitleBytes)
    return {};
  std::string bytes(information.nFileSizeLow, '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    return {};
  const nlohmann::json value = nlohmann::json::parse(bytes, nullptr, false);
  if (!value.is_string()) return {};
  return normalizedTitle(utf16(value.get_ref<const std::string&>()));
}

void saveRecordingTitle(const std::filesystem::path& wav, std::wstring title,
                        const std::optional<FileIdentity>& identity) {
  // The folder is held real, never a link, while the title changes; the path needs no resolving.
  const std::filesystem::path recording = longPathForm(wav);
  const std::filesystem::path folder = recording.parent_path();
  const File folderLock = realDirectory(folder);
  const File lock = lockRecording(recording);
  const BY_HANDLE_FILE_INFORMATION information = lockedInformation(lock);
  if (identity && fileIdentity(information) != *identity)
    fail("Запись изменилась. Откройте её из списка ещё раз.");

  const std::filesystem::path path = titlePath(recording);
  const std::optional<DWORD> existing = titleAttributes(path);
  if (existing && (*existing & FILE_ATTRIBUTE_DIRECTORY)) fail("Файл названия записи недоступен.");

  const std::wstring normalized = normalizedTitle(title);
  if (normalized.empty()) {
    if (existing && !DeleteFileW(path.c_str())) fail("Не удалось удалить название записи.");
    return;
  }
  const std::string text =
      nlohmann::json(utf8(normalized)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > maximumTitleBytes) fail("Название записи слишком длинное.");
  storeTitle(folder, path, text, existing.has_value());
}

std::wstring recordingDateText(const FILETIME& lastWrite) {
  SYSTEMTIME utc{}, local{};
  if (!FileTimeToSystemTime(&lastWrite, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
    return {};
  wchar_t text[32];
  const int length = std::swprintf(text, 32, L"%02u.%02u.%04u %02u:%02u", local.wDay, local.wMonth,
                                   local.wYear, local.wHour, local.wMinute);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

}  // namespace purrnote
