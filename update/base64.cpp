#include "update/base64.h"

#include <windows.h>
#include <wincrypt.h>

#include "foundation/errors.h"

namespace purrnote {

namespace {

std::optional<std::string> encode(std::string_view bytes) {
  constexpr DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  const auto length = static_cast<DWORD>(bytes.size());
  DWORD size = 0;
  if (!CryptBinaryToStringA(data, length, flags, nullptr, &size)) return std::nullopt;
  std::string text(size, '\0');
  if (!CryptBinaryToStringA(data, length, flags, text.data(), &size)) return std::nullopt;
  // The second call reports the length without the terminating zero.
  text.resize(size);
  return text;
}

}  // namespace

std::optional<std::string> strictBase64(std::string_view text) {
  if (text.empty() || text.size() > 65536 || text.size() % 4 != 0) return std::nullopt;
  const auto length = static_cast<DWORD>(text.size());
  DWORD size = 0;
  if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr))
    return std::nullopt;
  std::string bytes(size, '\0');
  if (!CryptStringToBinaryA(text.data(), length, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(bytes.data()),
                            &size, nullptr, nullptr))
    return std::nullopt;
  bytes.resize(size);
  // The decoder skips stray characters and ignores unused bits: only a text that is exactly
  // the encoding of what came out is canonical.
  if (bytes.empty() || encode(bytes) != text) return std::nullopt;
  return bytes;
}

std::string base64(std::string_view bytes) {
  if (bytes.empty()) return {};
  std::optional<std::string> text = encode(bytes);
  if (!text) failWithLastError("Не удалось закодировать данные.");
  return std::move(*text);
}

}  // namespace purrnote
