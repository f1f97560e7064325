#include "update/package.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "storage/build.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "update/base64.h"
#include "update/deployment.h"
#include "update/ed25519.h"

namespace purrnote {

namespace {

std::uint32_t little32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return value;
}

std::uint16_t little16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

bool signedByPublisher(std::string_view bytes) {
  const std::optional<std::string> key = strictBase64(packagePublisherKey());
  if (!key || key->size() != 32) return false;
  const auto* signature = reinterpret_cast<const std::uint8_t*>(bytes.data() + signatureOffset);
  const std::string_view message = bytes.substr(signedOffset);
  return crypto_ed25519_check(signature, reinterpret_cast<const std::uint8_t*>(key->data()),
                              reinterpret_cast<const std::uint8_t*>(message.data()), message.size()) == 0;
}

// An x64 PE file: "MZ", a header offset that leaves room for the header, "PE\0\0" and the
// AMD64 machine field.
bool windowsX64(std::string_view executable) {
  const std::uint64_t header = little32(executable, 60);
  if (header < 64 || header + 6 > executable.size()) return false;
  return executable.substr(header, 4) == std::string_view("PE\0\0", 4) &&
         little16(executable, header + 4) == 0x8664;
}

// The private folder in the temporary folder that holds the executable whose version resource
// is read; it and the file inside are gone when this ends, whatever happened.
class VersionProbe {
 public:
  explicit VersionProbe(std::string_view executable)
      : folder_(checkedDirectory(std::filesystem::temp_directory_path()) /
                (L"Purrnote-feed-" + uniqueText())) {
    privateDirectory(folder_);
    try {
      save(path(), executable);
    } catch (...) {
      remove();
      throw;
    }
  }
  ~VersionProbe() { remove(); }
  VersionProbe(const VersionProbe&) = delete;
  VersionProbe& operator=(const VersionProbe&) = delete;

  std::filesystem::path path() const { return folder_ / L"Purrnote.exe"; }

 private:
  void remove() {
    DeleteFileW(path().c_str());
    RemoveDirectoryW(folder_.c_str());
  }
  std::filesystem::path folder_;
};

}  // namespace

std::uint32_t packageBuild(std::string_view bytes) {
  return little32(bytes, buildOffset);
}

std::string_view packageExecutable(std::string_view bytes) {
  return bytes.substr(executableOffset);
}

std::string readPackage(const std::filesystem::path& path, bool olderAllowed) {
  constexpr char unavailable[] = "Файл обновления недоступен или повреждён.";
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  LARGE_INTEGER size{};
  if (!file || !GetFileInformationByHandle(file.get(), &information) || !GetFileSizeEx(file.get(), &size) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      size.QuadPart < static_cast<LONGLONG>(smallestPackage) ||
      size.QuadPart > static_cast<LONGLONG>(largestPackage))
    fail(unavailable);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD read = 0;
  if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size())
    fail("Не удалось прочитать файл обновления.");
  validatePackage(bytes, olderAllowed, nullptr);
  return bytes;
}

void validatePackage(std::string_view bytes, bool olderAllowed, const UpdateTarget* target) {
  if (bytes.size() < smallestPackage || bytes.size() > largestPackage)
    fail("Некорректный размер пакета Purrnote.");
  if (bytes.substr(0, packageMagic.size()) != packageMagic ||
      bytes.substr(signedOffset, packagePlatform.size()) != packagePlatform)
    fail("Нужен подписанный пакет Purrnote для Windows x64.");
  if (!signedByPublisher(bytes)) fail("Подпись издателя Purrnote не прошла проверку.");
  const std::uint32_t build = packageBuild(bytes);
  if (target &&
      (bytes.size() != target->size || build != target->build || hashBytes(bytes) != target->sha256))
    fail("Пакет Purrnote не соответствует выбранному обновлению.");
  if (!olderAllowed && build <= buildNumber) fail("Установлена эта или более новая сборка Purrnote.");
  const std::string_view executable = packageExecutable(bytes);
  if (!executable.starts_with("MZ")) fail("В пакете отсутствует Windows-приложение.");
  if (!windowsX64(executable)) fail("Исполняемый файл не предназначен для Windows x64.");
}

void checkVersionResource(const std::filesystem::path& executable, const UpdateTarget& target) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeExW(FILE_VER_GET_NEUTRAL, executable.c_str(), &ignored);
  if (size < 1 || size > 1024 * 1024) fail("В пакете отсутствуют сведения о версии Purrnote.");
  constexpr char unreadable[] = "Не удалось прочитать версию приложения в пакете Purrnote.";
  std::vector<std::byte> data(size);
  if (!GetFileVersionInfoExW(FILE_VER_GET_NEUTRAL, executable.c_str(), 0, size, data.data()))
    fail(unreadable);
  void* fixedData = nullptr;
  UINT fixedSize = 0;
  if (!VerQueryValueW(data.data(), L"\\", &fixedData, &fixedSize) || fixedSize != sizeof(VS_FIXEDFILEINFO))
    fail(unreadable);
  void* textData = nullptr;
  UINT textSize = 0;
  if (!VerQueryValueW(data.data(), L"\\StringFileInfo\\040904B0\\ProductVersion", &textData, &textSize) ||
      textSize == 0)
    fail(unreadable);
  std::wstring_view text(static_cast<const wchar_t*>(textData), textSize);
  if (text.ends_with(L'\0')) text.remove_suffix(1);
  if (text.empty()) fail(unreadable);

  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, fixedData, sizeof(fixed));
  if (fixed.dwSignature != 0xFEEF04BD || LOWORD(fixed.dwProductVersionLS) != target.build ||
      LOWORD(fixed.dwFileVersionLS) != target.build || text != utf16(target.version))
    fail("Версия приложения в пакете не совпадает с манифестом Purrnote.");
}

void verifyFeedPackage(std::string_view bytes, const UpdateTarget& target) {
  validatePackage(bytes, false, &target);
  const VersionProbe probe(packageExecutable(bytes));
  checkVersionResource(probe.path(), target);
}

void verifyUpdate(const std::filesystem::path& path) {
  readPackage(path, false);
}

void save(const std::filesystem::path& path, std::string_view bytes) {
  constexpr char notSaved[] = "Не удалось сохранить файлы обновления.";
  File file;
  try {
    file = newPrivateFile(path, 0);
  } catch (const std::exception& error) {
    fail(notSaved, failureCode(error));
  }
  DWORD written = 0;
  if (bytes.size() > MAXDWORD ||
      !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size() || !FlushFileBuffers(file.get()))
    fail(notSaved);
}

}  // namespace purrnote
