#include "tests/support/wav_fixtures.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "foundation/handles.h"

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

std::string wavBytes(std::uint32_t channels, std::uint32_t sampleRate,
                     const std::vector<std::int16_t>& samples) {
  std::string wav = wavBytes(channels, sampleRate, 16, static_cast<std::uint32_t>(samples.size() * 2));
  std::memcpy(wav.data() + wav.size() - samples.size() * 2, samples.data(), samples.size() * 2);
  return wav;
}

std::vector<std::int16_t> numberedFrames(std::size_t frames, std::uint32_t channels) {
  std::vector<std::int16_t> samples(frames * channels);
  for (std::size_t i = 0; i < frames; ++i)
    for (std::uint32_t c = 0; c < channels; ++c)
      samples[i * channels + c] = static_cast<std::int16_t>(
          c == 0 ? static_cast<int>(i % 20000) - 10000 : static_cast<int>((i * 7 + c) % 30000) - 15000);
  return samples;
}

void setFileTime(const std::filesystem::path& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                 WORD second) {
  const SYSTEMTIME utc{year, month, 0, day, hour, minute, second, 0};
  FILETIME time{};
  SystemTimeToFileTime(&utc, &time);
  const File file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  SetFileTime(file.get(), &time, nullptr, &time);
}

std::string jsonString(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false);
}

}  // namespace purrnote::testing
