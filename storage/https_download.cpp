/*
 * Downloads one HTTPS resource into a private temporary file and returns the SHA-256 of its bytes
 * as hex. downloadInto splits the address, opens a WinHTTP session, connection and request in
 * turn, then passes the body block by block to the file, the hash and the shared counter, failing
 * unless exactly size bytes arrive. Judging the digest is left to the caller, as are close() and
 * then installAs() on the PartialFile. A PartialFile that was not installed deletes its file when
 * destroyed.
 */
#include "storage/https_download.h"

#include <windows.h>
#include <winhttp.h>

#include <cwchar>
#include <span>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/internet.h"
#include "storage/publish.h"

namespace purrnote {

namespace {

constexpr DWORD blockSize = 256 * 1024;
// WinHTTP takes these in milliseconds. They bound single network steps, not the whole transfer, so
// a slow but steady download may run longer.
constexpr int resolveTimeout = 10000;
constexpr int connectTimeout = 10000;
constexpr int sendTimeout = 15000;
constexpr int receiveTimeout = 15000;

// An empty CancelCheck means the download cannot be cancelled.
bool cancelled(const CancelCheck& cancel) {
  return cancel && cancel();
}

struct Address {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

Address crackUrl(const std::wstring& url, const char* invalid) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 with a null pointer asks for a pointer into url instead of a copy. The parts
  // are not null-terminated there, hence the explicit lengths below.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
      parts.nScheme != INTERNET_SCHEME_HTTPS || !parts.lpszHostName || parts.dwHostNameLength == 0)
    fail(invalid);
  Address address;
  address.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  address.port = parts.nPort;
  if (parts.lpszUrlPath) address.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo) address.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (address.path.empty()) address.path = L"/";
  return address;
}

}  // namespace

// If the creation throws, the destructor does not run, so a file that already stood at this path
// is not deleted.
PartialFile::PartialFile(std::filesystem::path path)
    : path_(std::move(path)), file_(newPrivateFile(path_, 0)) {}

PartialFile::~PartialFile() {
  // The handle was opened without sharing, so it must close before the delete can succeed.
  file_.reset();
  if (!installed_) DeleteFileW(path_.c_str());
}

void PartialFile::write(const char* bytes, std::uint32_t size) {
  writeAll(file_.get(), std::string_view(bytes, size));
}

// False means the data may not have reached the disk. The handle is gone either way, so no write
// may follow.
bool PartialFile::close() {
  const bool flushed = FlushFileBuffers(file_.get());
  file_.reset();
  return flushed;
}

// Call close() first, because the open handle shares nothing, not even the access a rename needs.
// On an error installed_ stays false, and the destructor removes the file.
unsigned long PartialFile::installAs(const std::filesystem::path& target) {
  const DWORD error = publishByRename(path_, target, Replacing::no);
  installed_ = error == ERROR_SUCCESS;
  return error;
}

std::string downloadInto(const std::wstring& url, PartialFile& into, std::uint64_t size,
                         std::atomic<std::uint64_t>& counter, const CancelCheck& cancel,
                         const DownloadWords& words) {
  const Address address = crackUrl(url, words.badAddress);
  constexpr const char* noConnection = "Не удалось открыть сетевое соединение.";
  const Internet session(WinHttpOpen(L"Purrnote", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session ||
      !WinHttpSetTimeouts(session.get(), resolveTimeout, connectTimeout, sendTimeout, receiveTimeout))
    fail(noConnection);
  // The receive timeout alone does not cover a server that never sends its headers.
  DWORD responseTimeout = receiveTimeout;
  if (!WinHttpSetOption(session.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &responseTimeout,
                        sizeof(responseTimeout)))
    fail(noConnection);
  const Internet connection(WinHttpConnect(session.get(), address.host.c_str(), address.port, 0));
  if (!connection) fail(noConnection);
  const Internet request(WinHttpOpenRequest(connection.get(), L"GET", address.path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            WINHTTP_FLAG_SECURE));
  if (!request) fail(noConnection);

  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                          0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    fail(words.notFetched);
  DWORD status = 0;
  DWORD statusSize = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) ||
      status != 200)
    fail(words.notServed);

  // A server that announces another length is refused before anything is read.
  wchar_t announced[32]{};
  DWORD announcedSize = sizeof(announced);
  // A response without Content-Length is accepted; the counting below then checks the size alone.
  if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX,
                          announced, &announcedSize, WINHTTP_NO_HEADER_INDEX) &&
      std::wcstoull(announced, nullptr, 10) != size)
    fail(words.wrongSize);

  SHA256 hash;
  std::vector<char> block(blockSize);
  std::uint64_t total = 0;
  while (!cancelled(cancel)) {
    DWORD got = 0;
    if (!WinHttpReadData(request.get(), block.data(), blockSize, &got)) fail(words.interrupted);
    // A body that ends early looks like a normal end: the total decides below.
    if (got == 0) break;
    // total never exceeds size, so the subtraction cannot wrap. With size 1000 and total 900, a
    // block of 150 is refused before any of it is written.
    if (got > size - total) fail(words.wrongSize);
    into.write(block.data(), got);
    hash.update(std::as_bytes(std::span(block.data(), got)));
    total += got;
    // Only added to, never reset here, so the caller sets the starting value and can let several
    // downloads share one counter.
    counter += got;
  }
  // Asked again after the loop, so that a cancelled download is reported as cancelled and not as
  // incomplete.
  if (cancelled(cancel)) fail("Загрузка отменена.");
  if (total != size) fail(words.incomplete);
  return hexDigest(hash.finish());
}

}  // namespace purrnote
