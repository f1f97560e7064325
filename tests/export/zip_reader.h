// A strict reader of the zip archives the export writes, for tests: every entry's local header
// must agree with the central directory, its data must inflate to the stated size and CRC.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace purrnote::testing {

struct ReadZip {
  std::vector<std::string> names;  // in central-directory order
  std::map<std::string, std::string> files;
  std::string fault;  // empty when the archive is sound
};

ReadZip readZip(std::string_view archive);

}  // namespace purrnote::testing
