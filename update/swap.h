// The updater's changes to the installed Purrnote.exe and its stage: the marker, the replacement,
// the backup, the one rename that swaps the program and the one that puts it back. Every change
// goes through SwapFiles, so that tests can stop the updater after any one of them as a kill would.
#pragma once

#include <filesystem>
#include <string_view>

namespace purrnote {

// The file operations of a swap; each reports whether it took effect.
class SwapFiles {
 public:
  virtual ~SwapFiles() = default;
  // A new private file holding the bytes, flushed.
  virtual bool create(const std::filesystem::path& path, std::string_view bytes) = 0;
  // A flushed copy; an existing target is never overwritten.
  virtual bool copy(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // One rename with write-through, over an existing target only when replace is set.
  virtual bool move(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) = 0;
  virtual bool remove(const std::filesystem::path& path) = 0;
};

// The system's own operations.
SwapFiles& systemSwapFiles();

// Names inside a stage.
inline constexpr wchar_t markerName[] = L"awaiting-start";
inline constexpr wchar_t replacementName[] = L"replacement.exe";
inline constexpr wchar_t previousName[] = L"previous.exe";
// The backup while it is being made: only a complete one is ever named previous.exe.
inline constexpr wchar_t partialPreviousName[] = L"previous.partial";

// The marker and the new executable in the stage.
void prepareSwap(SwapFiles& files, const std::filesystem::path& stage, std::string_view executable);
// Keeps the installed program as the stage's previous.exe, a flushed copy (a hard link would be
// the running program itself at the next start, which then could not remove it), then replaces
// it by the replacement in one rename: at no instant is there no program installed. A failure
// leaves the installed program in place.
void swapInstalled(SwapFiles& files, const std::filesystem::path& installed,
                   const std::filesystem::path& stage);
// The new build confirmed: the marker goes.
void finishSwap(SwapFiles& files, const std::filesystem::path& stage);
// The previous program back in place by one rename, then the marker goes.
void restorePrevious(SwapFiles& files, const std::filesystem::path& installed,
                     const std::filesystem::path& stage);

}  // namespace purrnote
