// One build offered by the update feed.
#pragma once

#include <cstdint>
#include <string>

namespace purrnote {

struct UpdateTarget {
  std::string version;  // major.minor.patch, optionally "-preview." and a number
  std::string minOS;    // lowest Windows version, major.minor.build
  std::string sha256;   // of the whole package file, lower-case hex
  std::uint32_t build = 0;
  std::uint32_t size = 0;  // package bytes

  bool operator==(const UpdateTarget&) const = default;
};

}  // namespace purrnote
