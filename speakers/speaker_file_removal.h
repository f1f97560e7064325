// Taking away a stored speaker file that cannot be used, so that its recording can be analysed
// again.
#pragma once

#include <filesystem>

#include "storage/transcript.h"

namespace purrnote {

// Removes the result folder of the transcript's content (Speakers / digest beside the audio):
// it is renamed to a hidden staging name first, so that readers find the whole folder or none,
// then its "diarization.json" and the folder itself go. Nothing else in "Speakers" is touched;
// without a result nothing happens.
void removeSavedSpeakers(const std::filesystem::path& audio, const TranscriptContent& content);

}  // namespace purrnote
