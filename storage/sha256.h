// SHA-256 over BCrypt, and digests of byte strings, files and open handles.
#pragma once

#include <windows.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace purrnote {

// The recording under recognition was rewritten, moved or replaced while being read.
inline constexpr char sourceWavChanged[] = "Исходный WAV изменился во время распознавания.";

using Digest = std::array<unsigned char, 32>;

// Returns true when the caller wants the operation to stop; may be empty.
using CancelCheck = std::function<bool()>;

class SHA256 {
 public:
  SHA256();
  ~SHA256();
  SHA256(SHA256&& other) noexcept;
  SHA256& operator=(SHA256&& other) noexcept;
  SHA256(const SHA256&) = delete;
  SHA256& operator=(const SHA256&) = delete;

  void update(std::span<const std::byte> bytes);
  void update(std::string_view bytes) { update(std::as_bytes(std::span(bytes.data(), bytes.size()))); }
  // Finishes the computation; the object cannot be fed afterwards.
  Digest finish();

 private:
  void close();
  void* provider_ = nullptr;
  void* hash_ = nullptr;
};

// 64 lower-case hexadecimal characters.
std::string hexDigest(const Digest& digest);

std::string hashBytes(std::string_view bytes);
std::string hashBytes(std::span<const std::byte> bytes);
std::string hashFile(const std::filesystem::path& path, const CancelCheck& cancel);

// Digest of the whole file behind the handle. With runningAudioHash (the digest the caller
// fed with the audio data it consumed), also proves that the bytes after the 44-byte WAV
// header are still exactly those; runningAudioHash is finished by this call.
std::string hashHandle(HANDLE file, const CancelCheck& cancel, SHA256* runningAudioHash);

}  // namespace purrnote
