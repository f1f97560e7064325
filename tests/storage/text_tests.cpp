#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "foundation/text.h"

namespace purrnote {
namespace {

TEST(Text, RoundTripsCyrillicAndEmpty) {
  EXPECT_EQ(utf16(""), L"");
  EXPECT_EQ(utf8(L""), "");
  EXPECT_EQ(utf16("Рабочие"), L"Рабочие");
  EXPECT_EQ(utf8(L"Личные ✓"), "Личные ✓");
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
  const std::wstring result = utf16(std::string("a\xff\xfe" "b", 4));
  ASSERT_GE(result.size(), 3u);
  EXPECT_EQ(result.front(), L'a');
  EXPECT_EQ(result.back(), L'b');
  EXPECT_NE(result.find(L'\xFFFD'), std::wstring::npos);
}

TEST(Text, UniqueTextIsAnUpperCaseGuidWithoutBraces) {
  std::set<std::wstring> seen;
  for (int i = 0; i < 50; ++i) {
    const std::wstring text = uniqueText();
    ASSERT_EQ(text.size(), 36u);
    for (size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[at], L'-') << utf8(text);
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](wchar_t c) {
      return c == L'-' || (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F');
    })) << utf8(text);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

}  // namespace
}  // namespace purrnote
