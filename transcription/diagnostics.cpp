#include "transcription/diagnostics.h"

#include <cstdio>
#include <locale>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "storage/build.h"
#include "storage/diagnostics_log.h"
#include "transcription/engine_log.h"

namespace purrnote {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string utcText(const SYSTEMTIME& utc) {
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.wYear, utc.wMonth, utc.wDay,
                utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds);
  return time;
}

std::string fixed(double value) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(6);
  out << value;
  return out.str();
}

std::string seconds(SteadyClock::duration span) {
  return fixed(std::chrono::duration<double>(span).count());
}

// Seconds from `from` to `to`, or null when either is missing or `to` lies before `from`.
std::string delay(const std::optional<SteadyClock::time_point>& from,
                  const std::optional<SteadyClock::time_point>& to) {
  if (!from || !to || *to < *from) return "null";
  return seconds(*to - *from);
}

const char* deviceText(SpeechDevice device) {
  switch (device) {
    case SpeechDevice::cpu: return "cpu";
    case SpeechDevice::automatic: return "auto";
    case SpeechDevice::gpu: return "gpu";
  }
  return "cpu";
}

const char* glossaryText(GlossaryUse use) {
  switch (use) {
    case GlossaryUse::prompt: return "prompt";
    case GlossaryUse::unused: return "unused";
    case GlossaryUse::none: break;
  }
  return "none";
}

}  // namespace

std::string diagnosticsRecord(const SYSTEMTIME& utc, SpeechDevice requested,
                              const std::optional<RecordingTimes>& recording, TranscriptionOutcome outcome,
                              const TranscriptionMetrics& metrics) {
  std::optional<SteadyClock::time_point> start, stop;
  if (recording) {
    start = recording->start;
    if (recording->userStopped) stop = recording->stop;
  }
  const bool measured = metrics.audioSeconds > 0 && metrics.processingSeconds > 0;
  std::string line = "{\"event\":\"transcription_finished\",\"time\":\"";
  line += utcText(utc);
  line += "\",\"build\":" + std::to_string(buildNumber);
  line += ",\"input\":\"";
  line += recording ? "recording" : "file";
  line += "\",\"outcome\":\"";
  line += outcomeText(outcome);
  line += "\",\"device_requested\":\"";
  line += deviceText(requested);
  line += "\",\"device_used\":\"";
  line += deviceUsedText(metrics);
  line += "\",\"channels\":" + std::to_string(metrics.channels);
  line += ",\"audio_seconds\":" + fixed(metrics.audioSeconds);
  line += ",\"speech_seconds\":" + (metrics.speechSeconds ? fixed(*metrics.speechSeconds) : "null");
  line += ",\"processing_seconds\":" + fixed(metrics.processingSeconds);
  line += ",\"speed_x\":" + (measured ? fixed(metrics.audioSeconds / metrics.processingSeconds) : "null");
  line += ",\"start_to_first_decode_seconds\":" + delay(start, metrics.firstDecodeTime);
  line += ",\"start_to_first_chunk_seconds\":" + delay(start, metrics.firstChunkTime);
  line += ",\"start_to_stop_seconds\":" + delay(start, stop);
  line += ",\"audio_seconds_at_stop\":" + (stop ? fixed(metrics.audioSecondsAtStop) : "null");
  line += ",\"stop_to_export_seconds\":" + delay(stop, metrics.exportTime);
  line += ",\"model\":";
  line += metrics.model.empty()
              ? "null"
              : nlohmann::json(metrics.model).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // Whether the glossary steered recognition: Parakeet takes no prompt.
  line += ",\"glossary\":\"";
  line += glossaryText(metrics.glossary);
  line += "\"";
  // Which CPU variant or GPU ran tells speed figures apart; null when no engine was loaded.
  line += ",\"device_name\":";
  line += metrics.device.empty()
              ? "null"
              : nlohmann::json(metrics.device).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  line += ",\"gpu_requested_cpu_used\":";
  line += !metrics.device.empty() && endedOnTheCPU(requested, metrics.endedOnGPU, metrics) ? "true" : "false";
  line += "}\n";
  return line;
}

void logTranscription(const std::filesystem::path& folder, SpeechDevice requested,
                      const std::shared_ptr<Recording>& recording, TranscriptionOutcome outcome,
                      const TranscriptionMetrics& metrics) {
  std::optional<RecordingTimes> times;
  if (recording) {
    const std::lock_guard lock(recording->mutex);
    times = RecordingTimes{recording->startTime, recording->stopTime, recording->userStopped};
  }
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  appendDiagnostics(folder, diagnosticsRecord(utc, requested, times, outcome, metrics));
}

void logEngineMessages(const std::filesystem::path& folder) {
  std::string messages = engineLog();
  if (messages.empty()) return;
  if (!messages.ends_with('\n')) messages += '\n';
  SYSTEMTIME utc{};
  GetSystemTime(&utc);
  appendLog(folder, engineLogFileName,
            "--- " + utcText(utc) + " build " + std::to_string(buildNumber) + " ---\n" + messages);
}

}  // namespace purrnote
