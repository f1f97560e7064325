#include "storage/sha256.h"

#include <bcrypt.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/errors.h"
#include "foundation/handles.h"

namespace purrnote {

namespace {

constexpr const char* unavailable = "SHA-256 недоступен.";
constexpr const char* notComputed = "Не удалось вычислить SHA-256.";
constexpr const char* unreadable = "Не удалось прочитать файл для проверки SHA-256.";
constexpr DWORD readSize = 262144;
constexpr ULONGLONG wavHeaderSize = 44;

}  // namespace

SHA256::SHA256() {
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
    fail(unavailable);
  provider_ = provider;
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (!BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0))) {
    close();
    fail(unavailable);
  }
  hash_ = hash;
}

SHA256::~SHA256() { close(); }

SHA256::SHA256(SHA256&& other) noexcept
    : provider_(std::exchange(other.provider_, nullptr)), hash_(std::exchange(other.hash_, nullptr)) {}

SHA256& SHA256::operator=(SHA256&& other) noexcept {
  if (this != &other) {
    close();
    provider_ = std::exchange(other.provider_, nullptr);
    hash_ = std::exchange(other.hash_, nullptr);
  }
  return *this;
}

void SHA256::close() {
  if (hash_) BCryptDestroyHash(std::exchange(hash_, nullptr));
  if (provider_) BCryptCloseAlgorithmProvider(std::exchange(provider_, nullptr), 0);
}

void SHA256::update(std::span<const std::byte> bytes) {
  if (!hash_) fail(notComputed);
  while (!bytes.empty()) {
    const ULONG part = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
    auto* data = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data()));
    if (!BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(hash_), data, part, 0)))
      fail(notComputed);
    bytes = bytes.subspan(part);
  }
}

Digest SHA256::finish() {
  Digest digest{};
  if (!hash_ || !BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(hash_), digest.data(),
                                                 static_cast<ULONG>(digest.size()), 0)))
    fail(notComputed);
  close();
  return digest;
}

std::string hexDigest(const Digest& digest) {
  static constexpr char alphabet[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (const unsigned char byte : digest) {
    text.push_back(alphabet[byte >> 4]);
    text.push_back(alphabet[byte & 15]);
  }
  return text;
}

std::string hashBytes(std::span<const std::byte> bytes) {
  SHA256 hash;
  hash.update(bytes);
  return hexDigest(hash.finish());
}

std::string hashBytes(std::string_view bytes) { return hashBytes(std::as_bytes(std::span(bytes.data(), bytes.size()))); }

std::string hashFile(const std::filesystem::path& path, const CancelCheck& cancel) {
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr));
  if (!file) fail(unreadable);
  return hashHandle(file.get(), cancel, nullptr);
}

std::string hashHandle(HANDLE file, const CancelCheck& cancel, SHA256* runningAudioHash) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      !SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN))
    fail(unreadable);

  SHA256 whole;
  std::optional<SHA256> audio;
  if (runningAudioHash) audio.emplace();

  std::vector<std::byte> buffer(readSize);
  ULONGLONG offset = 0;
  for (;;) {
    if (cancel && cancel()) fail("Операция отменена.");
    DWORD got = 0;
    if (!ReadFile(file, buffer.data(), readSize, &got, nullptr)) fail("Не удалось прочитать файл.");
    if (got == 0) break;
    const std::span<const std::byte> chunk(buffer.data(), got);
    whole.update(chunk);
    if (audio) {
      const ULONGLONG skip = offset >= wavHeaderSize ? 0 : std::min<ULONGLONG>(wavHeaderSize - offset, got);
      audio->update(chunk.subspan(static_cast<size_t>(skip)));
    }
    offset += got;
  }

  if (audio && audio->finish() != runningAudioHash->finish())
    fail(sourceWavChanged);
  return hexDigest(whole.finish());
}

}  // namespace purrnote
