// The diagnostics record written after every transcription: outcome, device and timings only.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/recording.h"
#include "storage/settings.h"
#include "transcription/pipeline.h"

namespace purrnote {

// What a live recording adds to a record, read under its mutex.
struct RecordingTimes {
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point stop;
  bool userStopped = false;
};

// One JSON line ending in LF, keys in their fixed order, numbers with six decimals; the last
// four name the model, what became of the glossary ("prompt", "unused" by a model without a
// prompt, or "none"), the device that ran last and whether a GPU request ended on the CPU.
// recording is empty for a file that was not recorded live.
std::string diagnosticsRecord(const SYSTEMTIME& utc, SpeechDevice requested,
                              const std::optional<RecordingTimes>& recording, TranscriptionOutcome outcome,
                              const TranscriptionMetrics& metrics);

// Builds the record for now and appends it to the log in folder (the checked "Logs" folder).
void logTranscription(const std::filesystem::path& folder, SpeechDevice requested,
                      const std::shared_ptr<Recording>& recording, TranscriptionOutcome outcome,
                      const TranscriptionMetrics& metrics);

// After a failed run: appends the speech library's messages of that run, under a line with
// the time and the build, to "speech-engine.log" in folder. Nothing when there are none.
void logEngineMessages(const std::filesystem::path& folder);

}  // namespace purrnote
