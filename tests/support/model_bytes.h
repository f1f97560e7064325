// What the test model writers share: little-endian values, triangular mel filters and the file
// itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "storage/model.h"

namespace purrnote::testing {

template <class Value>
void put(std::string& out, Value value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof(Value));
}

// The filter count and bin count, then mels triangular filters spread evenly over bins.
void putMelFilters(std::string& out, std::int32_t mels, std::int32_t bins);

// Writes bytes into folder under the identity's file name and returns the path.
std::filesystem::path writeModelFile(const std::filesystem::path& folder, const ModelIdentity& identity,
                                     const std::string& bytes);

}  // namespace purrnote::testing
