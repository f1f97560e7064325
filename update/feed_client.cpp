// The feed's HTTPS client: one GET with strict checks of status, type, encoding and length.
#include <windows.h>
#include <winhttp.h>

#include <chrono>
#include <cwctype>

#include "foundation/errors.h"
#include "storage/internet.h"
#include "foundation/text.h"
#include "update/feed.h"

namespace purrnote::feed {

namespace {

constexpr int networkTimeout = 5000;
constexpr DWORD pieceSize = 32768;
constexpr char unreachable[] = "Сервер обновлений Purrnote недоступен.";
constexpr char noConnection[] = "Не удалось открыть сетевое соединение.";
constexpr char unsupported[] = "Сервер обновлений Purrnote вернул неподдерживаемый ответ.";
constexpr char badLength[] = "Некорректный размер ответа Purrnote.";

class Deadline {
 public:
  Deadline(const CancelCheck& cancel, std::chrono::steady_clock::duration allowed)
      : cancel_(cancel), end_(std::chrono::steady_clock::now() + allowed) {}
  void check() const {
    if (cancel_ && cancel_()) fail("Обновление отменено.");
    if (std::chrono::steady_clock::now() > end_) fail("Истекло время загрузки обновления.");
  }

 private:
  const CancelCheck& cancel_;
  std::chrono::steady_clock::time_point end_;
};

// A header as text; an absent header is empty.
std::wstring header(HINTERNET request, DWORD query) {
  DWORD size = 0;
  if (WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                          WINHTTP_NO_HEADER_INDEX))
    return {};
  const DWORD error = GetLastError();
  if (error == ERROR_WINHTTP_HEADER_NOT_FOUND) return {};
  if (error != ERROR_INSUFFICIENT_BUFFER || size == 0 || size > 65536)
    fail("Некорректный заголовок ответа сервера обновлений.", static_cast<long>(error));
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    failWithLastError("Некорректный заголовок ответа сервера обновлений.");
  text.resize(size / sizeof(wchar_t));
  return text;
}

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// The announced length, when the server announced one.
std::optional<std::uint32_t> announcedLength(HINTERNET request, bool package, std::uint32_t limit) {
  const std::wstring text = header(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (text.empty()) {
    if (package && limit != 0) fail("Размер пакета не совпадает с манифестом.");
    return std::nullopt;
  }
  std::uint64_t length = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') fail(badLength);
    length = length * 10 + static_cast<unsigned>(c - L'0');
    if (length > limit) fail(badLength);
  }
  if (length < 1) fail(badLength);
  if (package && length != limit) fail("Размер пакета не совпадает с манифестом.");
  return static_cast<std::uint32_t>(length);
}

}  // namespace

std::string get(const std::string& origin, const std::string& path, bool package, std::uint32_t limit,
                const CancelCheck& cancel, std::chrono::steady_clock::duration allowed) {
  const Deadline deadline(cancel, allowed);
  deadline.check();
  const std::wstring url = utf16(origin);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS || !parts.lpszHostName || parts.dwHostNameLength == 0)
    fail("Некорректный адрес канала Purrnote.");
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);

  const Internet session(WinHttpOpen(L"Purrnote", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) failWithLastError(noConnection);
  // Wine's receive timeout does not cover a server that never sends its headers; the response
  // timeout does.
  DWORD responseTimeout = networkTimeout;
  if (!WinHttpSetTimeouts(session.get(), networkTimeout, networkTimeout, networkTimeout, networkTimeout) ||
      !WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                        sizeof(responseTimeout)))
    failWithLastError("Не удалось настроить соединение.");
  const Internet connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) failWithLastError(noConnection);
  const wchar_t* accepted = package ? L"application/octet-stream" : L"application/json";
  const wchar_t* acceptTypes[] = {accepted, nullptr};
  const Internet request(WinHttpOpenRequest(connection.get(), L"GET", utf16(path).c_str(), nullptr,
                                            WINHTTP_NO_REFERER, acceptTypes,
                                            WINHTTP_FLAG_SECURE | WINHTTP_FLAG_REFRESH));
  if (!request) failWithLastError(noConnection);

  DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_AUTHENTICATION;
  constexpr wchar_t extraHeaders[] = L"Accept-Encoding: identity\r\nCache-Control: no-cache\r\n";
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled)) ||
      !WinHttpSendRequest(request.get(), extraHeaders, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    failWithLastError(unreachable);

  const std::wstring encoding = header(request.get(), WINHTTP_QUERY_CONTENT_ENCODING);
  std::wstring type = header(request.get(), WINHTTP_QUERY_CONTENT_TYPE);
  const std::wstring status = header(request.get(), WINHTTP_QUERY_STATUS_CODE);
  type = type.substr(0, type.find(L';'));
  if (status != L"200" || !sameIgnoringCase(type, accepted) ||
      (!encoding.empty() && !sameIgnoringCase(encoding, L"identity")))
    fail(unsupported);

  const std::optional<std::uint32_t> length = announcedLength(request.get(), package, limit);
  std::string body;
  if (length) body.reserve(*length);
  std::string piece(pieceSize, '\0');
  for (;;) {
    deadline.check();
    DWORD got = 0;
    if (!WinHttpReadData(request.get(), piece.data(), pieceSize, &got))
      failWithLastError("Загрузка обновления прервалась.");
    // Wine ends a body shorter than its announced length like a complete one: the total decides.
    if (got == 0) break;
    if (got > limit - body.size()) fail("Превышен размер ответа Purrnote.");
    body.append(piece, 0, got);
  }
  deadline.check();
  if (body.empty() || (length && body.size() != *length)) fail("Ответ сервера обновлений неполон.");
  return body;
}

}  // namespace purrnote::feed
