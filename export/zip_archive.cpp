// Writing the zip container by hand over zlib's raw deflate and its CRC-32.
#include "export/zip_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "foundation/errors.h"

namespace purrnote {

namespace {

constexpr char tooLarge[] = "Транскрипт слишком велик для документа.";
constexpr std::uint16_t versionNeeded = 20;  // deflate
constexpr std::uint16_t methodDeflate = 8;
// A DOS date holds the day in the low five bits, the month from bit 5 and the years since 1980
// from bit 9, so this is 33; plain zero would name month 0 and day 0.
constexpr std::uint16_t dosTime = 0, dosDate = (1 << 5) | 1;  // 1980-01-01 00:00

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  // Low byte first, as zip fields require: 0x04034B50 comes out as 50 4B 03 04, which begins with
  // "PK".
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t size32(std::size_t size) {
  // The maximum itself is refused too, because a zip field of all ones says that the real value is
  // in a ZIP64 record.
  if (size >= std::numeric_limits<std::uint32_t>::max()) fail(tooLarge);
  return static_cast<std::uint32_t>(size);
}

std::uint32_t crcOf(const std::string& bytes) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib counts in 32-bit units: long input goes in pieces.
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(piece));
    at += piece;
  }
  return static_cast<std::uint32_t>(crc);
}

// Raw deflate, no zlib or gzip wrapper: the zip headers carry the length and the CRC.
std::string deflated(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    fail("Не хватает памяти для документа.");
  std::string out;
  char buffer[65536];
  std::size_t at = 0;
  int status = Z_OK;
  do {
    const std::size_t piece = std::min<std::size_t>(bytes.size() - at, 1u << 30);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    stream.avail_in = static_cast<uInt>(piece);
    at += piece;
    // Z_FINISH goes with the last piece only. An empty entry gets it on the first pass, which is
    // why the outer loop tests at the end: even no bytes need a complete deflate stream.
    const int flush = at == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
    // A full buffer means zlib may hold more output, so the same input step repeats until room is
    // left over; after Z_FINISH it also repeats until the status is no longer Z_OK.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status == Z_OK));
  } while (at < bytes.size());
  deflateEnd(&stream);
  if (status != Z_STREAM_END) fail("Не хватает памяти для документа.");
  return out;
}

}  // namespace

std::string zipArchive(const std::vector<ZipEntry>& entries) {
  // The end record counts entries in 16 bits and 0xFFFF is the ZIP64 marker, so 65534 entries are
  // the most that fit.
  if (entries.size() >= 0xFFFF) fail(tooLarge);
  std::string archive, directory;
  for (const ZipEntry& entry : entries) {
    const std::string packed = deflated(entry.bytes);
    const std::uint32_t crc = crcOf(entry.bytes);
    // Taken before the local header is appended, since the central record must point at that
    // header's first byte.
    const std::uint32_t offset = size32(archive.size());
    // One writer serves both the local header and the central record, so the CRC, sizes and name
    // cannot differ between them. The order of the calls is the field order of the format.
    const auto header = [&](std::string& out, bool central) {
      put32(out, central ? 0x02014B50 : 0x04034B50);
      if (central) put16(out, versionNeeded);  // made by: MS-DOS attributes
      put16(out, versionNeeded);
      put16(out, 0);  // no flags: names are ASCII, sizes are known up front
      put16(out, methodDeflate);
      put16(out, dosTime);
      put16(out, dosDate);
      put32(out, crc);
      put32(out, size32(packed.size()));
      put32(out, size32(entry.bytes.size()));
      put16(out, static_cast<std::uint16_t>(entry.name.size()));
      put16(out, 0);  // no extra field
      if (central) {
        put16(out, 0);  // no comment
        put16(out, 0);  // disk 0
        put16(out, 0);  // internal attributes
        put32(out, 0);  // external attributes
        put32(out, offset);
      }
      out += entry.name;
    };
    header(archive, false);
    archive += packed;
    header(directory, true);
  }
  // Must be read before the directory is appended, while the archive's end is still where the
  // directory will start.
  const std::uint32_t directoryOffset = size32(archive.size());
  archive += directory;
  // Called for its check alone: the end record written next takes 22 bytes (4 + 2 + 2 + 2 + 2 + 4
  // + 4 + 2), and the whole archive must stay under the limit.
  size32(archive.size() + 22);
  put32(archive, 0x06054B50);
  put16(archive, 0);
  put16(archive, 0);
  // Entries on this disk, then entries in total; they are equal because the archive is a single
  // disk, numbered 0 above.
  put16(archive, static_cast<std::uint16_t>(entries.size()));
  put16(archive, static_cast<std::uint16_t>(entries.size()));
  put32(archive, size32(directory.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);  // no comment
  return archive;
}

}  // namespace purrnote
