#include "tests/support/wine.h"

#include <fstream>
#include <iterator>

#include "storage/text.h"

namespace purrnote::testing {

ScratchFolder::ScratchFolder()
    : path_(std::filesystem::temp_directory_path() / (L"purrnote-test-" + uniqueText())) {
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace purrnote::testing
