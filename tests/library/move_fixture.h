// Two recording folders on disk with a loose or a grouped recording in the first, snapshots of
// their trees, and a replaceable file-call table that counts calls and fails a chosen one.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "library/move_calls.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

// Relative path → bytes; folders hold "<folder>". Names of hidden work folders at the top level
// are left out with `skipWork`.
using Tree = std::map<std::wstring, std::string>;
Tree treeOf(const std::filesystem::path& root, bool skipWork = false);

// The hidden work folders directly in a folder.
std::vector<std::filesystem::path> workFolders(const std::filesystem::path& folder);

class MoveFolders {
 public:
  MoveFolders();
  std::filesystem::path work() const { return scratch_ / L"Рабочие"; }
  std::filesystem::path personal() const { return scratch_ / L"Личные"; }
  const ScratchFolder& scratch() const { return scratch_; }

  // "Встреча.wav" with a title, a transcript package, an older single-file transcript and a
  // speaker folder for its content, plus another recording's transcript that must stay put.
  std::filesystem::path looseRecording(const std::filesystem::path& destination,
                                       const std::string& audio) const;
  // A recording folder holding its WAV, title, transcript package and speaker folder.
  std::filesystem::path groupedRecording(const std::filesystem::path& destination) const;
  // The content hash that names a loose recording's exports.
  std::wstring contentName(const std::filesystem::path& wav) const;

 private:
  ScratchFolder scratch_;
};

// Replaces every entry of moveCalls() while it lives; each call is counted and logged, call
// number `failAt` (from 1) fails with `error`, and `before` sees every call first.
class InjectedCalls {
 public:
  InjectedCalls();
  ~InjectedCalls();
  InjectedCalls(const InjectedCalls&) = delete;
  InjectedCalls& operator=(const InjectedCalls&) = delete;

  int failAt = 0;
  DWORD error = ERROR_WRITE_FAULT;
  // A rename of a folder straight from one recording folder to the other fails as a move to
  // another volume, the way it does between two drives.
  bool otherVolume = false;
  std::function<void(const char* call)> before;
  std::vector<std::string> log;

  // True when the call about to be made must fail; sets the last error.
  bool fails(const char* call);
  bool crossesVolumes(LPCWSTR from, LPCWSTR to) const;

 private:
  MoveCalls saved_;
};

}  // namespace purrnote::testing
