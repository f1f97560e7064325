// Which file an open handle is: its volume's serial number and its index there. Stable only while
// some handle keeps the file open.
#pragma once

#include <cstdint>

namespace purrnote {

struct FileIdentity {
  std::uint32_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const FileIdentity&) const = default;
};

}  // namespace purrnote
