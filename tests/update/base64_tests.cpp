/*
 * Checks that the decoder takes exactly one spelling of each value and reports anything else as
 * nullopt, and that the encoder's text passes that same decoder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "update/base64.h"

namespace purrnote {
namespace {

TEST(StrictBase64, DecodesOnlyTheCanonicalText) {
  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  // 65536 characters give 65536 / 4 * 3 = 49152 bytes; 65540, the next multiple of four, is
  // already refused.
  const Case cases[] = {
      {"YQ==", "a"},
      {"YWJj", "abc"},
      {"AAAA", std::string(3, '\0')},
      {"YQ=", std::nullopt},       // wrong length
      {"YR==", std::nullopt},      // unused bits set
      {"YQ==YQ==", std::nullopt},  // padding inside
      {"Y Q==", std::nullopt},
      {"YQ==\r\n", std::nullopt},
      {"YW-j", std::nullopt},  // URL alphabet
      {"====", std::nullopt},
      {"", std::nullopt},
      {std::string(65536, 'A'), std::string(49152, '\0')},
      {std::string(65540, 'A'), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 16));
    EXPECT_EQ(strictBase64(c.text), c.bytes);
  }
}

TEST(StrictBase64, EncodesWithoutLineBreaks) {
  const std::string bytes(100, '\x7F');
  // 100 bytes become 136 characters, long enough for a line-wrapping encoder to show itself.
  const std::string text = base64(bytes);
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(strictBase64(text), bytes);
}

}  // namespace
}  // namespace purrnote
