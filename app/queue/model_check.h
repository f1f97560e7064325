// The configured model's quick check, remembered between paints so that drawing the panel does
// not touch the disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <utility>

namespace purrnote {

class ModelCheck {
 public:
  using Probe = std::function<bool(const std::filesystem::path&)>;

  // A model deleted or replaced by another program is noticed within this time.
  static constexpr std::uint64_t lifetimeMs = 1000;

  explicit ModelCheck(Probe probe) : probe_(std::move(probe)) {}

  // The remembered answer for `path`; the file is probed again for another path, after
  // forget(), and once the answer is older than lifetimeMs.
  bool usable(const std::filesystem::path& path, std::uint64_t now);

  // Probes again when the answer has expired; true when it differs from the one last given for
  // this path, or none was.
  bool changed(const std::filesystem::path& path, std::uint64_t now);

  // The program itself wrote or chose the file: the next question probes it.
  void forget() { known_ = false; }

 private:
  bool fresh(const std::filesystem::path& path, std::uint64_t now) const;

  Probe probe_;
  std::filesystem::path path_;
  bool known_ = false;
  bool answer_ = false;
  std::uint64_t checkedAt_ = 0;
};

}  // namespace purrnote
