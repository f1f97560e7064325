#include "storage/access.h"

#include <sddl.h>

#include <vector>

#include "foundation/errors.h"
#include "foundation/handles.h"

namespace purrnote {

std::wstring currentUserSid() {
  constexpr const char* message = "Не удалось определить владельца файла.";
  HANDLE rawToken = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) fail(message);
  const File token(rawToken);
  DWORD size = 0;
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) fail(message);
  std::vector<unsigned char> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) fail(message);
  const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.data());
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(user->User.Sid, &text)) fail(message);
  std::wstring result(text);
  LocalFree(text);
  return result;
}

Access::Access() {
  const std::wstring sid = currentUserSid();
  text_ = L"O:" + sid + L"D:P(A;OICI;GA;;;" + sid + L")";
  attributes_.nLength = sizeof(attributes_);
  attributes_.bInheritHandle = FALSE;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text_.c_str(), SDDL_REVISION_1,
                                                            &attributes_.lpSecurityDescriptor, nullptr))
    fail("Не удалось ограничить доступ к файлу.");
}

Access::~Access() { LocalFree(attributes_.lpSecurityDescriptor); }

}  // namespace purrnote
