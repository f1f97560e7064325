#include "transcription/diagnostics.h"

#include <gtest/gtest.h>

#include "storage/diagnostics_log.h"
#include "transcription/engine_log.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const SYSTEMTIME writtenAt{2026, 12, 1, 14, 9, 5, 7, 42};

TEST(DiagnosticsRecord, LiveRecordingStoppedByTheUser) {
  const Clock::time_point start = Clock::now();
  TranscriptionMetrics metrics;
  metrics.audioSeconds = 56;
  metrics.speechSeconds = 61.25;  // two channels of 56 s, more than half of each spoken
  metrics.processingSeconds = 28;
  metrics.channels = 2;
  metrics.usedCPU = true;
  metrics.device = "CPU haswell";
  metrics.model = "ggml-parakeet-tdt-0.6b-v3";
  metrics.glossary = GlossaryUse::unused;
  metrics.audioSecondsAtStop = 28;
  metrics.firstDecodeTime = start + 1500ms;
  metrics.firstChunkTime = start + 30s;
  metrics.exportTime = start + 62250ms;
  const RecordingTimes times{start, start + 60s, true};
  EXPECT_EQ(
      diagnosticsRecord(writtenAt, SpeechDevice::automatic, times, TranscriptionOutcome::completed, metrics),
      "{\"event\":\"transcription_finished\",\"time\":\"2026-12-14T09:05:07.042Z\",\"build\":67,"
      "\"input\":\"recording\",\"outcome\":\"completed\",\"device_requested\":\"auto\","
      "\"device_used\":\"cpu\",\"channels\":2,\"audio_seconds\":56.000000,"
      "\"speech_seconds\":61.250000,\"processing_seconds\":28.000000,\"speed_x\":2.000000,"
      "\"start_to_first_decode_seconds\":1.500000,\"start_to_first_chunk_seconds\":30.000000,"
      "\"start_to_stop_seconds\":60.000000,\"audio_seconds_at_stop\":28.000000,"
      "\"stop_to_export_seconds\":2.250000,\"model\":\"ggml-parakeet-tdt-0.6b-v3\","
      "\"glossary\":\"unused\",\"device_name\":\"CPU "
      "haswell\",\"gpu_requested_cpu_used\":false}\n");
}

TEST(DiagnosticsRecord, LeavesOutWhatDidNotHappen) {
  const Clock::time_point start = Clock::now();
  struct Case {
    const char* name;
    std::optional<RecordingTimes> recording;
    TranscriptionMetrics metrics;
    TranscriptionOutcome outcome;
    const char* expectedTail;  // from "device_used" on
  };
  TranscriptionMetrics never;
  TranscriptionMetrics mixed;
  mixed.usedGPU = mixed.usedCPU = true;
  mixed.channels = 1;
  mixed.audioSeconds = 28;
  mixed.device = "CPU skylakex";
  TranscriptionMetrics early;  // a time point before the recording's start counts as missing
  early.usedGPU = true;
  early.channels = 2;
  early.firstDecodeTime = start - 1s;
  early.firstChunkTime = start + 2s;
  early.exportTime = start + 3s;
  early.device = "GPU Radeon \"Pro\"";
  early.endedOnGPU = true;
  TranscriptionMetrics noDevice;  // asked for the GPU, none there: the CPU ran throughout
  noDevice.usedCPU = true;
  noDevice.channels = 1;
  noDevice.device = "CPU x64";
  const Case cases[] = {
      {"cancelled file", std::nullopt, never, TranscriptionOutcome::cancelled,
       "\"device_used\":\"none\",\"channels\":0,\"audio_seconds\":0.000000,\"speech_seconds\":null,"
       "\"processing_seconds\":0.000000,"
       "\"speed_x\":null,\"start_to_first_decode_seconds\":null,\"start_to_first_chunk_seconds\":null,"
       "\"start_to_stop_seconds\":null,\"audio_seconds_at_stop\":null,\"stop_to_export_seconds\":null,"
       "\"model\":null,\"glossary\":\"none\",\"device_name\":null,\"gpu_requested_cpu_used\":false}\n"},
      {"GPU fell back in the second chunk", std::nullopt, mixed, TranscriptionOutcome::failed,
       "\"device_used\":\"mixed\",\"channels\":1,\"audio_seconds\":28.000000,\"speech_seconds\":null,"
       "\"processing_seconds\":0.000000,"
       "\"speed_x\":null,\"start_to_first_decode_seconds\":null,\"start_to_first_chunk_seconds\":null,"
       "\"start_to_stop_seconds\":null,\"audio_seconds_at_stop\":null,\"stop_to_export_seconds\":null,"
       "\"model\":null,\"glossary\":\"none\",\"device_name\":\"CPU "
       "skylakex\",\"gpu_requested_cpu_used\":true}\n"},
      {"GPU requested, none found", std::nullopt, noDevice, TranscriptionOutcome::completed,
       "\"device_used\":\"cpu\",\"channels\":1,\"audio_seconds\":0.000000,\"speech_seconds\":null,"
       "\"processing_seconds\":0.000000,"
       "\"speed_x\":null,\"start_to_first_decode_seconds\":null,\"start_to_first_chunk_seconds\":null,"
       "\"start_to_stop_seconds\":null,\"audio_seconds_at_stop\":null,\"stop_to_export_seconds\":null,"
       "\"model\":null,\"glossary\":\"none\",\"device_name\":\"CPU x64\",\"gpu_requested_cpu_used\":true}\n"},
      {"recording that ended by itself", RecordingTimes{start, start + 5s, false}, early,
       TranscriptionOutcome::completed,
       "\"device_used\":\"gpu\",\"channels\":2,\"audio_seconds\":0.000000,\"speech_seconds\":null,"
       "\"processing_seconds\":0.000000,"
       "\"speed_x\":null,\"start_to_first_decode_seconds\":null,\"start_to_first_chunk_seconds\":2.000000,"
       "\"start_to_stop_seconds\":null,\"audio_seconds_at_stop\":null,\"stop_to_export_seconds\":null,"
       "\"model\":null,\"glossary\":\"none\",\"device_name\":\"GPU Radeon "
       "\\\"Pro\\\"\",\"gpu_requested_cpu_used\":false}\n"},
      {"export before the stop", RecordingTimes{start, start + 5s, true}, early,
       TranscriptionOutcome::completed,
       "\"device_used\":\"gpu\",\"channels\":2,\"audio_seconds\":0.000000,\"speech_seconds\":null,"
       "\"processing_seconds\":0.000000,"
       "\"speed_x\":null,\"start_to_first_decode_seconds\":null,\"start_to_first_chunk_seconds\":2.000000,"
       "\"start_to_stop_seconds\":5.000000,\"audio_seconds_at_stop\":0.000000,\"stop_to_export_seconds\":"
       "null,\"model\":null,\"glossary\":\"none\",\"device_name\":\"GPU Radeon "
       "\\\"Pro\\\"\",\"gpu_requested_cpu_used\":false}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string line =
        diagnosticsRecord(writtenAt, SpeechDevice::gpu, c.recording, c.outcome, c.metrics);
    const std::string head = std::string("\"input\":\"") + (c.recording ? "recording" : "file") +
                             "\",\"outcome\":\"" + outcomeText(c.outcome) +
                             "\",\"device_requested\":\"gpu\",";
    EXPECT_NE(line.find(head), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(c.expectedTail)) << line;
  }
}

TEST(LogTranscription, AppendsOneLineForARecordingItReadsUnderItsMutex) {
  const testing::ScratchFolder folder;
  auto recording = std::make_shared<Recording>();
  recording->noteUserStop();
  TranscriptionMetrics metrics;
  logTranscription(folder.path(), SpeechDevice::cpu, recording, TranscriptionOutcome::cancelled, metrics);
  logTranscription(folder.path(), SpeechDevice::cpu, nullptr, TranscriptionOutcome::failed, metrics);
  const std::string content = testing::readAll(folder / diagnosticsFileName);
  const std::size_t firstEnd = content.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
  EXPECT_EQ(content.find('\n', firstEnd + 1), content.size() - 1);
  EXPECT_NE(content.find("\"input\":\"recording\",\"outcome\":\"cancelled\""), std::string::npos);
  EXPECT_NE(content.find("\"start_to_stop_seconds\":0."), std::string::npos);
  EXPECT_NE(content.find("\"input\":\"file\",\"outcome\":\"failed\""), std::string::npos);
}

TEST(EngineLog, KeepsTheLatestWholeLinesOfARunForItsFailureLog) {
  const testing::ScratchFolder folder;
  clearEngineLog();
  logEngineMessages(folder.path());
  EXPECT_FALSE(std::filesystem::exists(folder / engineLogFileName));

  noteEngineLog("first line to be dropped\n");
  const std::string line = std::string(99, 'm') + "\n";
  for (int i = 0; i < 700; ++i) noteEngineLog(line.c_str());
  noteEngineLog("whisper_init: last");
  const std::string kept = engineLog();
  EXPECT_LE(kept.size(), 64u * 1024);
  EXPECT_TRUE(kept.starts_with(line));
  EXPECT_TRUE(kept.ends_with("whisper_init: last"));

  logEngineMessages(folder.path());
  const std::string written = testing::readAll(folder / engineLogFileName);
  EXPECT_TRUE(written.starts_with("--- 20")) << written.substr(0, 80);
  EXPECT_NE(written.find(" build 67 ---\n" + line), std::string::npos);
  EXPECT_TRUE(written.ends_with("whisper_init: last\n"));
  clearEngineLog();
  EXPECT_EQ(engineLog(), "");
}

}  // namespace
}  // namespace purrnote
