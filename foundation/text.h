// Text conversion between the UTF-8 of files and messages and the UTF-16 of Windows.
#pragma once

#include <string>
#include <string_view>

namespace purrnote {

// Invalid UTF-8 becomes U+FFFD; never fails.
std::wstring utf16(std::string_view text);
std::string utf8(std::wstring_view text);

// A fresh GUID as 36 upper-case characters without braces.
std::wstring uniqueText();

}  // namespace purrnote
