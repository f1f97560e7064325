#include "tests/support/wav_fixtures.h"

#include <nlohmann/json.hpp>

namespace purrnote::testing {

namespace {

std::string le32(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}
std::string le16(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

}  // namespace

std::string wavBytes(std::uint32_t channels, std::uint32_t sampleRate, std::uint32_t bits,
                     std::uint32_t dataBytes, char fill) {
  const std::uint32_t align = (bits + 7) / 8 * channels;
  return "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) + le32(sampleRate) +
         le32(sampleRate * align) + le16(align) + le16(bits) + "data" + le32(dataBytes) +
         std::string(dataBytes, fill);
}

void setFileTime(const std::filesystem::path& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                 WORD second) {
  const SYSTEMTIME utc{year, month, 0, day, hour, minute, second, 0};
  FILETIME time{};
  SystemTimeToFileTime(&utc, &time);
  const HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  SetFileTime(file, &time, nullptr, &time);
  CloseHandle(file);
}

std::string jsonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false);
}

}  // namespace purrnote::testing
