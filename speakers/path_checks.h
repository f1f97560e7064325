// The decisions of the path locks: which opened object may be used, and whether a profile's
// file or folder belongs to its owner alone. Pure functions of what Windows reported, so that
// they are tested where Windows cannot show such objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace purrnote {

inline constexpr char speakerPathUnavailable[] = "Файл или папка голосов недоступны.";

// An opened path is refused when it is a link or junction, or a folder where a file was asked
// for and the other way round.
bool pathAccepted(bool reparsePoint, bool isDirectory, bool directoryWanted);

struct AccessEntry {
  bool read = true;           // GetAce succeeded
  bool allowed = true;        // an access-allowed entry (type 0)
  bool ownerSid = true;       // its SID is the owner's
};

struct OwnerFacts {
  bool userRead = false;      // the token's user SID was read
  bool ownerIsUser = false;   // the owner SID equals it
  bool directory = false;
  std::uint32_t links = 1;    // folders are exempt from the link count
  bool daclPresent = false;
  std::vector<AccessEntry> entries;
};

// "" when the object belongs to the user alone, else the sentence it is refused with.
std::string ownerRefusal(const OwnerFacts& facts);

}  // namespace purrnote
