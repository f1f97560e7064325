// Moving a recording, with its title, transcripts and speaker files, from one recording folder to
// the other so that it is complete in exactly one of them whatever fails.
#pragma once

#include <filesystem>

namespace purrnote {

struct MovedRecording {
  std::filesystem::path newPath;  // the WAV in the target, with the long-path prefix
  bool hiddenCopy = false;        // part of the hidden retired folder stayed in the source
};

// `recording` is the WAV; `ownFolder` when it lives alone in its own recording folder, which
// then moves as a whole. Fails with one Russian sentence and leaves the source as it was.
MovedRecording moveRecording(const std::filesystem::path& recording, const std::filesystem::path& source,
                             const std::filesystem::path& target, bool ownFolder);

// Puts back the recordings that a move ended midway (a crash, the power gone) left only in a
// hidden folder of either recording folder. Never fails: what cannot be examined stays as it is.
// Must not run while a move between these folders does.
void restoreInterruptedMoves(const std::filesystem::path& first, const std::filesystem::path& second);

}  // namespace purrnote
