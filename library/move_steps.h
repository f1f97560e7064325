// The steps a move between recording folders is made of: hidden work folders, copying while
// holding the originals, comparing trees, retiring the originals and publishing the copies.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/handles.h"

namespace purrnote {

// Each handle holds one file open until the list is destroyed.
using LockList = std::vector<File>;
// Folders in the order they were entered: a parent before its children.
using DirectoryList = std::vector<std::filesystem::path>;
// Staged copy, final place; published in this order.
using PublishList = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// ".purrnote-move-" + a GUID: the name of the hidden staging and retired folders.
std::wstring hiddenWorkName();
bool hiddenWorkFolder(const std::filesystem::path& path);

// Owns one hidden staging folder inside a destination, marked as holding copies; removes it and
// everything in it on destruction, whatever fails.
class Staging {
 public:
  explicit Staging(const std::filesystem::path& folder);
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Which file a handle is, and its size and last write: any difference means a change.
struct HeldIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0, indexLow = 0;
  DWORD sizeHigh = 0, sizeLow = 0;
  FILETIME lastWrite{};
};
bool sameFile(const HeldIdentity& a, const HeldIdentity& b);

// The identity of an open disk file that is no link; fails as a busy file otherwise.
HeldIdentity heldIdentity(const File& file);

// Opens a file so that others may only read it, as long as the handle lives.
File lockForMove(const std::filesystem::path& path);

// The attributes of what is at the path, or none when nothing is; a link fails.
std::optional<DWORD> examined(const std::filesystem::path& path);

// A new owner-only folder; an existing one is a failure.
void privateMoveDirectory(const std::filesystem::path& path);

// A rename that never replaces, riding out scanners' short holds; ERROR_SUCCESS or the error.
DWORD renameForMove(const std::filesystem::path& from, const std::filesystem::path& to);

// The serial number of the volume that holds the folder.
std::uint32_t directoryVolume(const std::filesystem::path& folder);

// Copies a file or folder tree to `target` (which must not exist), or with an empty target only
// locks it. Every source file stays held in `locks`. With `directories`, files are opened with
// delete access and every folder is listed, for deleting them through the same handles later.
void stageTree(const std::filesystem::path& source, const std::filesystem::path& target, LockList& locks,
               DirectoryList* directories);

// The same names and kinds at every level; with compareContent, files also hash the same.
bool equalTree(const std::filesystem::path& a, const std::filesystem::path& b, bool compareContent);

using RetireCallback =
    std::function<void(const std::filesystem::path& retired, LockList& locks, DirectoryList& directories)>;

// Renames the paths into a hidden folder beside the first one and calls back. On success deletes
// exactly the files the callback locked and the folders it listed; returns true when something
// stayed behind. On failure renames everything back and passes the error on.
bool retireForMove(const std::vector<std::filesystem::path>& paths, const RetireCallback& callback);

// Renames each staged copy into its place; on failure renames the published ones back.
void publishMove(const PublishList& pairs);

// A move ended midway (the process killed, the power gone) can leave a recording only in a hidden
// retired folder of `folder`. Puts it back when nothing of it arrived in `other`; leaves staging
// folders, the hidden copies of recordings that did arrive, and whatever it cannot put back.
void restoreRetired(const std::filesystem::path& folder, const std::filesystem::path& other);

}  // namespace purrnote
