#include "cli/transcribe_command.h"

#include <windows.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "cli/console.h"
#include "cli/glossary.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/model.h"
#include "storage/recording_files.h"
#include "foundation/text.h"
#include "storage/transcript.h"

namespace purrnote {

namespace {

std::atomic<bool> interrupted = false;

BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // Cancelled through the pipeline's own flag, so that it cleans up and reports as usual.
  interrupted = true;
  return TRUE;
}

std::string elapsed(double seconds) {
  return utf8(elapsedText(static_cast<unsigned>(seconds)));
}

// One line on standard error that follows the work row's caption: rewritten in place on a
// console, one line per change when redirected.
class ProgressLine {
 public:
  ProgressLine() {
    DWORD mode = 0;
    console_ = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
  }
  void show(const TranscriptionProgress& progress) {
    const std::string caption =
        utf8(progressCaption(progress, progress.display(ProgressClock::now()), false));
    if (caption.empty() || caption == last_) return;
    const size_t previous = last_.size();
    last_ = caption;
    if (!console_) {
      writeStream(STD_ERROR_HANDLE, caption + "\n");
      return;
    }
    // Blanks clear what is left of a longer previous caption (byte count is an upper bound).
    writeStream(STD_ERROR_HANDLE,
                "\r" + caption + std::string(previous > caption.size() ? previous - caption.size() : 0, ' '));
    shown_ = true;
  }
  void end() {
    if (shown_) writeStream(STD_ERROR_HANDLE, "\n");
    shown_ = false;
  }

 private:
  bool console_ = false;
  bool shown_ = false;
  std::string last_;
};

}  // namespace

std::string transcribeSummary(const TranscriptionResult& result, const TranscriptionMetrics& metrics,
                              SpeechDevice requested, bool json) {
  const std::string directory = utf8(displayPath(result.directory));
  const TranscriptContent& content = result.content;
  const std::string device = metrics.device.empty() ? (result.usedGPU ? "GPU" : "CPU") : metrics.device;
  const bool gpuMissed = endedOnTheCPU(requested, result.usedGPU, metrics);
  if (json) {
    const std::filesystem::path folder(result.directory);
    nlohmann::json document = {
        {"schemaVersion", 1},
        {"directory", directory},
        {"txt", utf8(displayPath((folder / L"transcript.txt").wstring()))},
        {"srt", utf8(displayPath((folder / L"transcript.srt").wstring()))},
        {"json", utf8(displayPath((folder / L"transcript.json").wstring()))},
        {"sourceSHA256", content.sourceSHA256},
        {"duration", content.duration},
        {"layout", content.stereo ? "purrnote-stereo" : "mono"},
        {"segments", content.segments.size()},
        {"model", metrics.model.empty() ? nlohmann::json() : nlohmann::json(metrics.model)},
        {"speechSeconds", metrics.speechSeconds ? nlohmann::json(*metrics.speechSeconds) : nlohmann::json()},
        {"engineWindows", metrics.engineWindows},
        {"usedGPU", result.usedGPU},
        {"deviceUsed", deviceUsedText(metrics)},
        {"device", device},
        {"gpuRequestedButCPUUsed", gpuMissed},
        {"cpuReason", metrics.cpuReason.empty() ? nlohmann::json() : nlohmann::json(metrics.cpuReason)},
    };
    return document.dump(2, ' ', false) + "\n";
  }
  std::string summary = directory + "\nСегментов: " + std::to_string(content.segments.size()) + " · аудио " +
                        elapsed(content.duration);
  if (metrics.speechSeconds) summary += " · речь " + elapsed(*metrics.speechSeconds);
  if (!metrics.model.empty()) summary += " · " + metrics.model;
  summary += " · " + device;
  if (gpuMissed) summary += " · GPU не использован: " + metrics.cpuReason;
  return summary + "\n";
}

std::string deviceLine(const std::string& device, const std::string& cpuReason) {
  std::string line = "Устройство: " + device;
  if (!cpuReason.empty()) line += ". GPU не используется: " + cpuReason;
  return line + "\n";
}

int transcribeCommand(std::span<const std::wstring> arguments, std::span<const ModelIdentity> models) {
  attachConsole();
  ProgressLine line;
  try {
    const TranscribeOptions options = transcribeOptions(arguments);
    const Settings settings = readSettings();
    TranscriptionRequest request;
    request.source = std::filesystem::absolute(options.file);
    request.recordingFlag = compatibleFolder(request.source);
    if (options.model) {
      request.modelPath = *options.model;
      request.model = identifyModel(*options.model, models);
    } else {
      const ModelChoice chosen = chosenModel(settings, models);
      request.modelPath = chosen.path;
      request.model = chosen.identity;
    }
    request.language = options.language.value_or(settings.language);
    request.device = options.device.value_or(settings.speechDevice);
    request.voiceDetection = options.voiceDetector;
    // Like a queued job: the active glossary project becomes the prompt; an unreadable
    // glossary only means no prompt.
    try {
      request.terms = activeGlossary(applicationData());
    } catch (const std::exception&) {
    }
    request.cancel = [] { return interrupted.load(); };
    request.progress = [&line](const TranscriptionProgress& progress) { line.show(progress); };
    if (request.device != SpeechDevice::cpu) {
      request.engine = [&line](const std::string& device, const std::string& cpuReason) {
        line.end();
        writeStream(STD_ERROR_HANDLE, deviceLine(device, cpuReason));
      };
    }
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
    TranscriptionMetrics metrics;
    std::optional<TranscriptDraft> draft;
    const TranscriptionResult result = transcribe(request, metrics, draft);
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    line.end();
    return writeStream(STD_OUTPUT_HANDLE, transcribeSummary(result, metrics, request.device, options.json))
               ? 0
               : 1;
  } catch (const std::exception& error) {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    line.end();
    writeStream(STD_ERROR_HANDLE, std::string(error.what()) + "\n");
    return 1;
  }
}

}  // namespace purrnote
