// When the model's quick check is asked of the disk again.
#include "app/queue/model_check.h"

namespace purrnote {

bool ModelCheck::fresh(const std::filesystem::path& path, std::uint64_t now) const {
  return known_ && path == path_ && now >= checkedAt_ && now - checkedAt_ < lifetimeMs;
}

bool ModelCheck::usable(const std::filesystem::path& path, std::uint64_t now) {
  if (!fresh(path, now)) {
    answer_ = probe_(path);
    path_ = path;
    checkedAt_ = now;
    known_ = true;
  }
  return answer_;
}

bool ModelCheck::changed(const std::filesystem::path& path, std::uint64_t now) {
  if (fresh(path, now)) return false;
  const bool had = known_ && path == path_;
  const bool before = answer_;
  return usable(path, now) != before || !had;
}

}  // namespace purrnote
