// A link to a folder for the tests of link refusals: a symbolic link on Windows, a link of the
// host's file system under Wine (whose own calls create none). Removed, never its target, when
// the object goes.
#pragma once

#include <filesystem>

namespace purrnote::testing {

class DirectoryLink {
 public:
  DirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target);
  ~DirectoryLink();
  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;
  // False where the system refused (Windows without the privilege or developer mode).
  bool made() const { return made_; }

 private:
  std::filesystem::path link_;
  bool made_ = false;
};

}  // namespace purrnote::testing
