// Walking the end record, the central directory and each local header, inflating with zlib.
#include "tests/export/zip_reader.h"

#include <zlib.h>

#include <cstdint>

namespace purrnote::testing {

namespace {

// A read position in the archive that checks every read. Once a read passes the end, `ok` turns
// false and nothing here sets it back, so a caller may read a whole header and look at `ok` once.
// A failed take or text returns 0 or an empty string and stays where it was.
struct Cursor {
  std::string_view bytes;
  std::size_t at = 0;
  bool ok = true;
  std::uint32_t take(int size) {  // up to 4 bytes, little-endian
    if (at + static_cast<std::size_t>(size) > bytes.size()) {
      ok = false;
      return 0;
    }
    std::uint32_t value = 0;
    // The first byte is the lowest: 50 4B 05 06 becomes 0x06054B50. Without the cast to unsigned
    // char, a byte from 0x80 up could be sign-extended and fill the higher bits.
    for (int i = 0; i < size; ++i)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    at += static_cast<std::size_t>(size);
    return value;
  }
  void skip(std::size_t size) {
    if (at + size > bytes.size()) ok = false;
    at += size;
  }
  std::string text(std::size_t size) {
    if (at + size > bytes.size()) {
      ok = false;
      return {};
    }
    std::string out(bytes.substr(at, size));
    at += size;
    return out;
  }
};

std::string inflated(std::string_view packed, std::size_t size, bool& ok) {
  std::string out(size, '\0');
  z_stream stream{};
  // Negative window bits select raw deflate data, which is how zip stores it, without zlib's own
  // header and checksum.
  inflateInit2(&stream, -MAX_WBITS);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&stream, Z_FINISH);
  // The stated size is right only if the stream ended with both buffers used up: spare output
  // means too little data, spare input means bytes after the stream.
  ok = status == Z_STREAM_END && stream.avail_out == 0 && stream.avail_in == 0;
  inflateEnd(&stream);
  return out;
}

}  // namespace

ReadZip readZip(std::string_view archive) {
  ReadZip zip;
  // An end record without a comment takes 22 bytes. Checking this first keeps `size() - 22` below
  // from wrapping around. The comma operator sets the fault and returns `zip` with whatever
  // entries were read by then.
  if (archive.size() < 22) return zip.fault = "too short", zip;
  Cursor end{archive, archive.size() - 22};
  if (end.take(4) != 0x06054B50) return zip.fault = "no end record without a comment at the end", zip;
  end.take(4);
  const std::uint32_t count = end.take(2);
  if (end.take(2) != count) return zip.fault = "entry counts differ", zip;
  const std::uint32_t directorySize = end.take(4), directoryOffset = end.take(4);
  // The directory must reach exactly to the end record: in a 122-byte archive, offset 60 and size
  // 40 give 100, which is 122 - 22.
  if (directoryOffset + directorySize != archive.size() - 22) return zip.fault = "directory misplaced", zip;
  Cursor central{archive, directoryOffset};
  for (std::uint32_t i = 0; i < count; ++i) {
    if (central.take(4) != 0x02014B50) return zip.fault = "bad central header", zip;
    central.take(2);
    const std::uint32_t version = central.take(2), flags = central.take(2), method = central.take(2);
    central.take(4);
    const std::uint32_t crc = central.take(4), packedSize = central.take(4), size = central.take(4);
    const std::uint32_t nameLength = central.take(2), extra = central.take(2), comment = central.take(2);
    central.skip(8);  // disk, internal and external attributes
    const std::uint32_t offset = central.take(4);
    const std::string name = central.text(nameLength);
    central.text(extra + comment);
    // Reads that ran past the end inside this entry show up here, before any of its fields are
    // used.
    if (!central.ok || version > 20 || flags != 0 || method != 8)
      return zip.fault = "unexpected central entry", zip;
    Cursor local{archive, offset};
    // The takes run left to right and advance the cursor, so these comparisons must stay in the
    // order of the header's fields.
    if (local.take(4) != 0x04034B50 || local.take(2) != version || local.take(2) != flags ||
        local.take(2) != method)
      return zip.fault = "local header of " + name + " differs", zip;
    local.take(4);
    if (local.take(4) != crc || local.take(4) != packedSize || local.take(4) != size)
      return zip.fault = "sizes of " + name + " differ", zip;
    const std::uint32_t localName = local.take(2), localExtra = local.take(2);
    if (local.text(localName) != name) return zip.fault = "name of " + name + " differs", zip;
    local.text(localExtra);
    if (!local.ok || local.at + packedSize > directoryOffset) return zip.fault = name + " overruns", zip;
    bool ok = false;
    std::string data = inflated(archive.substr(local.at, packedSize), size, ok);
    if (!ok) return zip.fault = name + " does not inflate to its size", zip;
    if (crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())) != crc)
      return zip.fault = "CRC of " + name + " differs", zip;
    // A repeated name is listed twice here, while `files` keeps the data of the last one.
    zip.names.push_back(name);
    zip.files[name] = std::move(data);
  }
  if (central.at != directoryOffset + directorySize) return zip.fault = "directory size differs", zip;
  return zip;
}

}  // namespace purrnote::testing
