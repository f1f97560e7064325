#include "tests/support/wine.h"

#include <fstream>
#include <cstdlib>
#include <iterator>

#include "foundation/text.h"

namespace purrnote::testing {

ScratchFolder::ScratchFolder()
    : path_(std::filesystem::temp_directory_path() / (L"purrnote-test-" + uniqueText())) {
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

FileIdentity identityOf(const std::filesystem::path& path) {
  const File file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION information{};
  if (!file || !GetFileInformationByHandle(file.get(), &information)) return {};
  return fileIdentity(information);
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path hostPath(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value) return {};
  std::wstring path = L"Z:" + utf16(value);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

}  // namespace purrnote::testing
