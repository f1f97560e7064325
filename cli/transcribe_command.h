// The `transcribe` command: recognises one audio file without a window and prints where its
// transcript package is.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "cli/command_arguments.h"
#include "storage/model.h"
#include "storage/settings.h"
#include "transcription/pipeline.h"

namespace purrnote {

// The package folder and a one-line summary with the model and the device that ran, or a JSON
// document, each ending with a line feed. requested is the device that was asked for.
std::string transcribeSummary(const TranscriptionResult& result, const TranscriptionMetrics& metrics,
                              SpeechDevice requested, bool json);

// The line shown on standard error once the engine is loaded when a GPU was asked for: the
// device and, when the CPU runs instead, why.
std::string deviceLine(const std::string& device, const std::string& cpuReason);

// Runs the command: the live caption on standard error, the summary on standard output.
// Returns the process exit code: 0 on success, 1 on any failure (its message on standard error).
// Only model files of the given identities are accepted (the program passes the ones it offers):
// a file named by --model is recognised among them by its identity, otherwise the chosen model
// of the settings runs.
int transcribeCommand(std::span<const std::wstring> arguments, std::span<const ModelIdentity> models);

}  // namespace purrnote
