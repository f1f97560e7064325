/*
 * Loads the four-row package table from text and, under Wine, swaps the reader of owner facts. The
 * table holds raw pointers into the storage object, which must therefore outlive it.
 */
#include "tests/speakers/test_speaker_table.h"

#include <fstream>

#include "speakers/path_locks.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

std::optional<SpeakerPackage> SpeakerTableFile::read(const std::filesystem::path& folder,
                                                     SpeakerTableFile& storage) {
  std::ifstream file(folder / L"speaker-table.txt");
  if (!file) return std::nullopt;
  SpeakerPackage table{};
  for (std::size_t i = 0; i < 4; ++i) {
    std::string name;
    if (!(file >> name >> table[i].size >> storage.digests_[i])) return std::nullopt;
    // Widens byte by byte, which suits ASCII names only.
    storage.names_[i] = std::wstring(name.begin(), name.end());
    table[i].name = storage.names_[i].c_str();
    table[i].sha256 = storage.digests_[i].c_str();
  }
  return table;
}

void useOwnerFactsOfThisSystem() {
  if (!runningUnderWine()) return;
  // Directory flag and link count pass through unchanged.
  readOwnerFacts = [](HANDLE, bool directory, DWORD links) {
    return OwnerFacts{true, true, directory, links, true, {AccessEntry{}}};
  };
}

}  // namespace purrnote::testing
