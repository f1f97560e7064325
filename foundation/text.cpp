/*
 * Converts text both ways by asking Windows for the needed length, then filling a buffer of
 * exactly that size. Empty text and text longer than INT_MAX units give an empty result, because
 * the Windows calls take an int length. Identifiers come from a new GUID in its text form.
 */
#include "foundation/text.h"

#include <windows.h>
#include <objbase.h>

#include <climits>

#include "foundation/errors.h"

namespace purrnote {

std::wstring utf16(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(), length);
  return result;
}

std::string utf8(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int size = static_cast<int>(text.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(length), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(), length, nullptr, nullptr);
  return result;
}

std::wstring uniqueText() {
  GUID guid{};
  require(CoCreateGuid(&guid), "Не удалось создать идентификатор.");
  wchar_t text[40]{};
  // The count includes the terminating zero: 38 characters with both braces, plus one, is 39.
  if (StringFromGUID2(guid, text, 40) != 39) fail("Не удалось создать идентификатор.");
  // StringFromGUID2 gives "{XXXXXXXX-...}" in upper case; drop the braces.
  return std::wstring(text + 1, 36);
}

}  // namespace purrnote
