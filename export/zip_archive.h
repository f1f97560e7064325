// A zip archive in memory, as Office documents are packaged: deflated entries, CRC-32, one
// central directory, no ZIP64.
#pragma once

#include <string>
#include <vector>

namespace purrnote {

struct ZipEntry {
  std::string name;  // ASCII path with "/" separators
  std::string bytes;
};

// The archive bytes. Entries keep their order and a fixed time (1 January 1980), so the same
// entries always give the same archive. Fails with "Транскрипт слишком велик для документа."
// when an entry or the archive would pass the 4 GiB limits of a plain zip.
std::string zipArchive(const std::vector<ZipEntry>& entries);

}  // namespace purrnote
