// The strict RIFF/WAVE walk of a finished recording.
#include <cstring>

#include "foundation/errors.h"
#include "library/recording_details.h"

namespace purrnote {

namespace {

constexpr char badWav[] = "WAV обрезан или содержит неподдерживаемый PCM.";

std::uint32_t le32(const unsigned char* bytes) {
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

std::uint16_t le16(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// KSDATAFORMAT_SUBTYPE_* share these last twelve bytes; the first two carry the format tag.
constexpr unsigned char standardSubFormat[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

WavLayout formatChunk(const ReadAt& read, std::uint64_t offset, std::uint32_t size) {
  if (size < 16) fail(badWav);
  unsigned char bytes[40]{};
  const std::uint32_t length = size < 40 ? size : 40;
  if (!read(offset, bytes, length)) fail(badWav);
  WavLayout layout;
  std::uint32_t tag = le16(bytes);
  if (tag == 0xFFFE) {
    if (length < 40 || le16(bytes + 16) < 22 || std::memcmp(bytes + 28, standardSubFormat, 12) != 0)
      fail(badWav);
    tag = le16(bytes + 24);
  }
  if (tag != 1 && tag != 3) fail(badWav);
  layout.format = tag;
  layout.channels = le16(bytes + 2);
  layout.sampleRate = le32(bytes + 4);
  layout.blockAlign = le16(bytes + 12);
  layout.bitsPerSample = le16(bytes + 14);
  if (layout.channels < 1 || layout.channels > 2) fail(badWav);
  if (layout.sampleRate < 8000 || layout.sampleRate > 192000) fail(badWav);
  if (layout.bitsPerSample == 0 || layout.blockAlign != (layout.bitsPerSample + 7) / 8 * layout.channels)
    fail(badWav);
  return layout;
}

}  // namespace

WavLayout wavLayout(const ReadAt& read, std::uint64_t fileSize) {
  unsigned char header[12];
  if (fileSize < 12 || !read(0, header, 12)) fail(badWav);
  const std::uint32_t riffSize = le32(header + 4);
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0 || riffSize <= 4 ||
      static_cast<std::uint64_t>(riffSize) + 8 != fileSize)
    fail(badWav);

  WavLayout layout;
  bool format = false, data = false;
  std::uint64_t offset = 12;
  while (fileSize - offset >= 8) {
    unsigned char chunk[8];
    if (!read(offset, chunk, 8)) fail(badWav);
    const std::uint32_t size = le32(chunk + 4);
    const std::uint64_t next = offset + 8 + size + (size & 1);
    if (offset + 8 + size > fileSize) fail(badWav);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (format) fail(badWav);
      const std::uint64_t dataSize = layout.dataSize;
      layout = formatChunk(read, offset + 8, size);
      layout.dataSize = dataSize;
      format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (data) fail(badWav);
      layout.dataSize = size;
      data = true;
    }
    // A last chunk of odd size may lack its pad byte.
    offset = next < fileSize ? next : fileSize;
  }
  if (offset != fileSize) fail(badWav);
  if (!format || !data || layout.dataSize == 0 || layout.dataSize % layout.blockAlign != 0) fail(badWav);
  return layout;
}

}  // namespace purrnote
