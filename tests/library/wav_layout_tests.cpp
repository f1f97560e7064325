/*
 * WAV files are assembled in memory to check which of them wavLayout accepts and what it reports
 * about them. The helpers nest: fmt or extensible gives the body of a format chunk, chunk adds the
 * id, size and padding, and riff wraps the chunks in the outer header. layoutOf then serves the
 * bytes through a read callback, so nothing touches the disk. Each refusal is expected to carry
 * the same message, whatever the defect.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "library/recording_details.h"

namespace purrnote {
namespace {

constexpr char badWav[] = "WAV обрезан или содержит неподдерживаемый PCM.";

// Lowest byte first, as RIFF requires: 48000 is 0xBB80 and becomes 80 BB 00 00. The braces build
// the string from a list of characters, so zero bytes are kept.
std::string le32(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
          static_cast<char>(value >> 24)};
}
std::string le16(std::uint32_t value) {
  return {static_cast<char>(value), static_cast<char>(value >> 8)};
}

// The size field holds the body length without the pad byte. For "abc" it says 3 while the chunk
// takes 8 + 3 + 1 = 12 bytes.
std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
  std::string bytes = id + le32(static_cast<std::uint32_t>(body.size())) + body;
  if (pad && body.size() % 2) bytes.push_back('\0');
  return bytes;
}

std::string fmt(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits,
                std::uint32_t align = 0) {
  // Zero asks for the computed value, with bits rounded up to whole bytes: 24 bits in stereo give
  // 3 * 2 = 6. A test passes its own value to contradict the other fields, or to keep the align
  // nonzero when bits is 0.
  if (align == 0) align = (bits + 7) / 8 * channels;
  return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The body is 40 bytes: the 16 common ones, the extension size, then 22 bytes of valid bits,
// channel mask and GUID. The sub-format is the first two bytes of that GUID, and the explicit
// length 14 keeps the zero bytes of its tail.
std::string extensible(std::uint32_t subFormat, std::uint32_t extension = 22, bool standard = true) {
  std::string body = fmt(0xFFFE, 2, 48000, 32) + le16(extension) + le16(32) + le32(3) + le16(subFormat) +
                     std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  if (!standard) body[body.size() - 1] = 0x72;
  return body;
}

// The size counts "WAVE" and the chunks but not the first eight bytes. A sizeError of -1 wraps in
// the unsigned sum and still ends up one too small.
std::string riff(const std::string& chunks, int sizeError = 0) {
  return "RIFF" + le32(static_cast<std::uint32_t>(chunks.size() + 4 + sizeError)) + "WAVE" + chunks;
}

WavLayout layoutOf(const std::string& file) {
  return wavLayout(
      [&](std::uint64_t offset, void* buffer, std::uint32_t size) {
        // A read past the end fails as a whole, with no partial copy.
        if (offset + size > file.size()) return false;
        std::memcpy(buffer, file.data() + offset, size);
        return true;
      },
      file.size());
}

// Returns an empty string when the file is accepted, which then differs from the expected message.
// Other exception types pass through and fail the test.
std::string failureOf(const std::string& file) {
  try {
    layoutOf(file);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(WavLayout, AcceptsPcmFloatAndExtensibleLayouts) {
  const WavLayout mono =
      layoutOf(riff(chunk("fmt ", fmt(1, 1, 24000, 16)) + chunk("data", std::string(48000, 'x'))));
  EXPECT_EQ(mono.format, 1u);
  EXPECT_EQ(mono.channels, 1u);
  EXPECT_EQ(mono.sampleRate, 24000u);
  EXPECT_EQ(mono.blockAlign, 2u);
  EXPECT_EQ(mono.dataSize, 48000u);

  // Other chunks are skipped, also before "fmt ", and an odd chunk carries its pad byte.
  const WavLayout tagged = layoutOf(riff(chunk("LIST", "abc") + chunk("data", std::string(8, 'x')) +
                                         chunk("fmt ", extensible(3)) + chunk("junk", "")));
  // The format reported is the sub-format 3, not the outer tag 0xFFFE. The data chunk comes first
  // here, so its size can be checked against the block size only once both chunks are known.
  EXPECT_EQ(tagged.format, 3u);
  EXPECT_EQ(tagged.channels, 2u);
  EXPECT_EQ(tagged.dataSize, 8u);

  // 8-bit mono with an odd data size: the pad byte of the last chunk may be missing.
  const WavLayout odd = layoutOf(riff(chunk("fmt ", fmt(1, 1, 8000, 8)) + chunk("data", "abc", false)));
  EXPECT_EQ(odd.dataSize, 3u);
  // 192000 Hz is the highest rate accepted, as 8000 Hz above is the lowest; two blocks of six
  // bytes follow.
  const WavLayout edges =
      layoutOf(riff(chunk("fmt ", fmt(1, 2, 192000, 24)) + chunk("data", std::string(12, 'x'))));
  EXPECT_EQ(edges.blockAlign, 6u);
}

TEST(WavLayout, RefusesTruncatedOrUnsupportedFiles) {
  const std::string good = chunk("fmt ", fmt(1, 1, 24000, 16));
  // 48000 divides evenly into blocks of 2, 4, 6 and 8 bytes, so changing the format below does not
  // also break the whole-block rule.
  const std::string data = chunk("data", std::string(48000, 'x'));
  // The outer size is recomputed for each row, so apart from the first two it agrees with the
  // bytes present. In "chunk beyond the end" the cut at 40008 keeps the 8 header bytes and 40000
  // of the 48000 bytes promised. The three trailing bytes are too few for another chunk header.
  const std::pair<const char*, std::string> cases[] = {
      {"riff size too large", riff(good + data, 1)},
      {"riff size too small", riff(good + data, -1)},
      {"not RIFF", "RIFX" + riff(good + data).substr(4)},
      {"not WAVE", riff(good + data).replace(8, 4, "AVI ")},
      {"only the header", riff("")},
      {"data not whole blocks", riff(good + chunk("data", std::string(47999, 'x')))},
      {"three channels", riff(chunk("fmt ", fmt(1, 3, 24000, 16)) + data)},
      {"no channels", riff(chunk("fmt ", fmt(1, 0, 24000, 16)) + data)},
      {"7999 Hz", riff(chunk("fmt ", fmt(1, 1, 7999, 16)) + data)},
      {"192001 Hz", riff(chunk("fmt ", fmt(1, 1, 192001, 16)) + data)},
      {"zero bits", riff(chunk("fmt ", fmt(1, 1, 24000, 0, 2)) + data)},
      {"wrong block align", riff(chunk("fmt ", fmt(1, 1, 24000, 16, 4)) + data)},
      {"ADPCM", riff(chunk("fmt ", fmt(2, 1, 24000, 16)) + data)},
      {"short fmt", riff(chunk("fmt ", fmt(1, 1, 24000, 16).substr(0, 14)) + data)},
      {"second fmt", riff(good + good + data)},
      {"second data", riff(good + data + data)},
      {"no fmt", riff(data)},
      {"no data", riff(good)},
      {"empty data", riff(good + chunk("data", ""))},
      {"chunk beyond the end", riff(good + chunk("data", std::string(48000, 'x')).substr(0, 40008))},
      {"trailing bytes", riff(good + data + "abc")},
      {"extensible with a foreign GUID", riff(chunk("fmt ", extensible(1, 22, false)) + data)},
      {"extensible with a short extension", riff(chunk("fmt ", extensible(1, 21)) + data)},
      {"extensible of another format", riff(chunk("fmt ", extensible(2)) + data)},
      {"extensible in 16 bytes", riff(chunk("fmt ", fmt(0xFFFE, 1, 24000, 16)) + data)},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(failureOf(file), badWav);
  }
  EXPECT_EQ(failureOf(""), badWav);
}

}  // namespace
}  // namespace purrnote
