// The update stages an installed program's folder holds, as the update tests look for them.
#pragma once

#include <filesystem>
#include <vector>

#include "update/staging.h"

namespace purrnote::testing {

inline std::vector<std::filesystem::path> stages(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (hasStageName(entry.path().filename().wstring())) found.push_back(entry.path());
  return found;
}

}  // namespace purrnote::testing
