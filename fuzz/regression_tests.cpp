// Inputs the fuzz targets run against that must keep their answers; each case says what it pins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library/recording_details.h"
#include "storage/result_json.h"

namespace purrnote {
namespace {

ReadAt readerOf(const std::string& bytes) {
  return [&bytes](std::uint64_t offset, void* buffer, std::uint32_t size) {
    if (offset > bytes.size() || size > bytes.size() - offset) return false;
    std::memcpy(buffer, bytes.data() + offset, size);
    return true;
  };
}

// A RIFF size that claims more than the file holds is refused before any chunk is read.
TEST(FuzzRegressions, RiffSizeBeyondTheFileIsRefused) {
  const std::string bytes = std::string("RIFF\xff\xff\xff\x7fWAVE", 12);
  EXPECT_THROW(wavLayout(readerOf(bytes), bytes.size()), std::exception);
}

// Deeply nested JSON is refused by depth instead of recursing until the stack runs out.
TEST(FuzzRegressions, DeepJsonIsRefusedWithoutExhaustingTheStack) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(parseResult(deep), std::exception);
}

}  // namespace
}  // namespace purrnote
