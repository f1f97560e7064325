#include "storage/model_download.h"

#include <windows.h>
#include <winhttp.h>

#include <cwchar>
#include <span>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/internet.h"
#include "storage/publish.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr DWORD blockSize = 256 * 1024;
constexpr int resolveTimeout = 10000;
constexpr int connectTimeout = 10000;
constexpr int sendTimeout = 15000;
constexpr int receiveTimeout = 15000;

// The staging file: removed on destruction unless it was moved into place.
class Staging {
 public:
  explicit Staging(std::filesystem::path path) : path_(std::move(path)), file_(newPrivateFile(path_, 0)) {}
  ~Staging() {
    file_.reset();
    if (!installed_) DeleteFileW(path_.c_str());
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  void write(const char* bytes, DWORD size) { writeAll(file_.get(), std::string_view(bytes, size)); }
  // Flushes and closes; false when the data did not reach the disk.
  bool close() {
    const bool flushed = FlushFileBuffers(file_.get());
    file_.reset();
    return flushed;
  }
  void installAs(const std::filesystem::path& target) {
    if (const DWORD error = publishByRename(path_, target, Replacing::no); error != ERROR_SUCCESS)
      fail("Не удалось установить модель Q5.", static_cast<long>(error));
    installed_ = true;
  }

 private:
  std::filesystem::path path_;
  File file_;
  bool installed_ = false;
};

bool cancelled(const CancelCheck& cancel) {
  return cancel && cancel();
}

// True when target already holds the model; fails when it holds anything else.
bool alreadyInstalled(const std::filesystem::path& target, const CancelCheck& cancel,
                      const ModelIdentity& model) {
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
  if (isValidModel(target, model)) {
    std::string digest;
    try {
      digest = hashFile(target, cancel);
    } catch (const std::exception&) {
      if (cancelled(cancel)) fail("Загрузка отменена.");
      throw;
    }
    if (digest == model.sha256) return true;
  }
  fail("Файл модели уже существует и не прошёл проверку. Выберите другой путь или уберите файл вручную.");
}

struct Address {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // with the query
};

Address crackUrl(const std::wstring& url) {
  constexpr const char* invalid = "Некорректный адрес модели.";
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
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

// Receives the body into staging while hashing it; returns its digest.
std::string receive(HINTERNET request, Staging& staging, std::atomic<std::uint64_t>& counter,
                    const CancelCheck& cancel, const ModelIdentity& model) {
  constexpr const char* wrongSize = "Неверный размер модели Q5.";
  // A server that announces another length is refused before anything is read.
  wchar_t announced[32]{};
  DWORD announcedSize = sizeof(announced);
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, announced,
                          &announcedSize, WINHTTP_NO_HEADER_INDEX) &&
      std::wcstoull(announced, nullptr, 10) != model.size)
    fail(wrongSize);

  SHA256 hash;
  std::vector<char> block(blockSize);
  std::uint64_t total = 0;
  while (!cancelled(cancel)) {
    DWORD got = 0;
    if (!WinHttpReadData(request, block.data(), blockSize, &got)) fail("Загрузка модели прервалась.");
    // A body that ends early looks like a normal end: the total decides below.
    if (got == 0) break;
    if (got > model.size - total) fail(wrongSize);
    staging.write(block.data(), got);
    hash.update(std::as_bytes(std::span(block.data(), got)));
    total += got;
    counter += got;
  }
  if (cancelled(cancel)) fail("Загрузка отменена.");
  if (total != model.size) fail("Не удалось сохранить модель Q5.");
  return hexDigest(hash.finish());
}

}  // namespace

std::wstring builtInModelUrl() {
  return L"" PURRNOTE_MODEL_URL;
}

void downloadModel(const std::filesystem::path& target, std::atomic<std::uint64_t>& counter,
                   const CancelCheck& cancel, const ModelIdentity& model, const std::wstring& url) {
  if (alreadyInstalled(target, cancel, model)) return;

  const std::wstring guid = uniqueText();
  Staging staging(target.parent_path() / (L".purrnote-model-" + guid + L".partial"));

  const Address address = crackUrl(url);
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
    fail("Не удалось скачать модель Q5.");
  DWORD status = 0;
  DWORD statusSize = sizeof(status);
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize, WINHTTP_NO_HEADER_INDEX) ||
      status != 200)
    fail("Сервер не отдал модель Q5.");

  const std::string digest = receive(request.get(), staging, counter, cancel, model);
  if (!staging.close()) fail("Не удалось сохранить модель Q5.");
  if (digest != model.sha256) fail("SHA-256 модели Q5 не совпал.");
  staging.installAs(target);
}

}  // namespace purrnote
