#include "speakers/path_checks.h"

namespace purrnote {

bool pathAccepted(bool reparsePoint, bool isDirectory, bool directoryWanted) {
  return !reparsePoint && isDirectory == directoryWanted;
}

std::string ownerRefusal(const OwnerFacts& facts) {
  // A second link would let another name of the file outlive the owner's rights.
  if (!facts.userRead || !facts.ownerIsUser || (!facts.directory && facts.links != 1) || !facts.daclPresent ||
      facts.entries.empty())
    return "Владелец или права голосовых профилей изменились.";
  for (const AccessEntry& entry : facts.entries) {
    if (!entry.read) return "Не удалось проверить права голосовых профилей.";
    if (!entry.allowed || !entry.ownerSid) return "Голосовые профили должны быть доступны только владельцу.";
  }
  return "";
}

}  // namespace purrnote
