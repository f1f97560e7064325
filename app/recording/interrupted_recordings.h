// Recordings cut short by a crash or a power loss: their ".recording.wav" is trimmed to the whole
// frames on disk, given a matching header and published under its final name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "storage/settings.h"

namespace purrnote {

// Publishes one in-progress file that no process holds open; returns its final path, or empty
// when it is left as it is (held open, not our format, no sound, final name taken).
std::filesystem::path publishInterruptedRecording(const std::filesystem::path& inProgress);

// Every interrupted recording in the recording folders of both destinations; the final paths
// of those published.
std::vector<std::filesystem::path> publishInterruptedRecordings(const Destinations& destinations);

// "Восстановлена прерванная запись: <name>." or, for several, "Восстановлены прерванные записи: N.";
// empty for none.
std::wstring interruptedRecordingsStatus(const std::vector<std::filesystem::path>& published);

}  // namespace purrnote
