// The stored forms of project names and terms, and term equality.
#include <windows.h>

#include <climits>
#include <string>
#include <vector>

#include "library/glossary.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr char badTerm[] = "Укажите однострочный термин длиной до 200 байт без служебных символов.";

bool lowerOrDigit(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9');
}

// Drops control characters by refusing them, trims white space and collapses inner runs to
// one U+0020.
std::wstring collapsedSpaces(std::wstring_view text) {
  if (text.empty()) fail(badTerm);
  if (text.size() > INT_MAX) fail(badTerm);
  std::vector<WORD> types(text.size());
  if (!GetStringTypeW(CT_CTYPE1, text.data(), static_cast<int>(text.size()), types.data())) fail(badTerm);
  std::wstring result;
  bool pendingSpace = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (types[i] & C1_CNTRL) fail(badTerm);
    if (types[i] & C1_SPACE) {
      pendingSpace = !result.empty();
      continue;
    }
    if (pendingSpace) result.push_back(L' ');
    pendingSpace = false;
    result.push_back(text[i]);
  }
  return result;
}

std::wstring composed(const std::wstring& text) {
  const int estimate =
      NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (estimate <= 0) fail(badTerm);
  std::wstring result(static_cast<size_t>(estimate), L'\0');
  const int length =
      NormalizeString(NormalizationC, text.data(), static_cast<int>(text.size()), result.data(), estimate);
  if (length <= 0) fail(badTerm);
  result.resize(static_cast<size_t>(length));
  return result;
}

}  // namespace

std::string projectName(std::wstring_view text) {
  std::string name;
  bool valid = !text.empty() && text.size() <= 48;
  for (wchar_t c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (lowerOrDigit(c) || c == L'-' || c == L'_')
      name.push_back(static_cast<char>(c));
    else
      valid = false;
  }
  if (!valid || name == "off" || !lowerOrDigit(static_cast<wchar_t>(name[0])))
    fail("Укажите проект: до 48 латинских букв, цифр, дефисов и подчёркиваний.");
  return name;
}

std::string glossaryTerm(std::wstring_view text) {
  const std::wstring collapsed = collapsedSpaces(text);
  if (collapsed.empty() || collapsed.size() > 600) fail(badTerm);
  const std::string term = utf8(composed(collapsed));
  if (term.empty() || term.size() > 200) fail(badTerm);
  if (term.find("<|") != std::string::npos || term.find("|>") != std::string::npos) fail(badTerm);
  return term;
}

bool sameTerm(const std::string& left, const std::string& right) {
  const std::wstring a = utf16(left);
  const std::wstring b = utf16(right);
  return CompareStringEx(LOCALE_NAME_INVARIANT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                         b.data(), static_cast<int>(b.size()), nullptr, nullptr, 0) == CSTR_EQUAL;
}

}  // namespace purrnote
