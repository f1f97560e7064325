// What the programs of the tests that run speaker packages of their own share: the package table
// read from "speaker-table.txt" (lines "name size sha256", as TestPackage::writeTable and the
// build's test package write it), and owner checks that Wine can pass.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "speakers/engine_package.h"

namespace purrnote::testing {

// A table with the texts it points into (so it is neither copied nor moved).
class SpeakerTableFile {
 public:
  SpeakerTableFile() = default;
  SpeakerTableFile(const SpeakerTableFile&) = delete;
  SpeakerTableFile& operator=(const SpeakerTableFile&) = delete;

  // Reads folder / "speaker-table.txt" into `storage`; nothing when it is missing or not four
  // whole lines. The table points into `storage`.
  static std::optional<SpeakerPackage> read(const std::filesystem::path& folder, SpeakerTableFile& storage);

 private:
  std::array<std::wstring, 4> names_;
  std::array<std::string, 4> digests_;
};

// Under Wine, whose files never show an owner-only descriptor, owner checks read the facts of
// an owner-only object instead (the decision is tested on its own); elsewhere the real ones.
void useOwnerFactsOfThisSystem();

}  // namespace purrnote::testing
