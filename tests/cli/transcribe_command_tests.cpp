#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "cli/transcribe_command.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::failureOf;

TEST(TranscribeOptions, ReadsFileAndOptionsInAnyOrder) {
  const std::vector<std::wstring> arguments = {L"--device",         L"gpu", L"запись.wav", L"--json",
                                               L"--language",       L"en",  L"--model",    L"C:\\m.bin",
                                               L"--voice-detector", L"off"};
  const TranscribeOptions options = transcribeOptions(arguments);
  EXPECT_EQ(options.file, L"запись.wav");
  EXPECT_EQ(options.model, std::filesystem::path(L"C:\\m.bin"));
  EXPECT_EQ(options.language, "en");
  EXPECT_EQ(options.device, SpeechDevice::gpu);
  EXPECT_TRUE(options.json);
  EXPECT_FALSE(options.voiceDetector);

  const TranscribeOptions plain = transcribeOptions(std::vector<std::wstring>{L"a.mp3"});
  EXPECT_FALSE(plain.model || plain.language || plain.device || plain.json);
  EXPECT_TRUE(plain.voiceDetector);
  EXPECT_TRUE(
      transcribeOptions(std::vector<std::wstring>{L"a.mp3", L"--voice-detector", L"on"}).voiceDetector);
}

TEST(TranscribeOptions, MalformedArgumentsGiveTheUsage) {
  const std::vector<std::vector<std::wstring>> rows = {
      {},
      {L"--json"},
      {L"a.wav", L"b.wav"},
      {L"a.wav", L"--language", L"de"},
      {L"a.wav", L"--language"},
      {L"a.wav", L"--device", L"--json"},
      {L"a.wav", L"--device", L"vulkan"},
      {L"a.wav", L"--model", L"x", L"--model", L"y"},
      {L"a.wav", L"--json", L"--json"},
      {L"a.wav", L"--verbose"},
      {L"a.wav", L"--model", L""},
      {L"a.wav", L"--voice-detector", L"no"},
      {L"a.wav", L"--voice-detector"},
      {L"a.wav", L"--voice-detector", L"on", L"--voice-detector", L"on"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size());
    EXPECT_EQ(failureOf([&] { transcribeOptions(row); }), transcribeUsage);
  }
}

TEST(TranscribeSummary, TextAndJson) {
  TranscriptionResult result;
  result.directory = L"\\\\?\\C:\\Записи\\Transcripts";
  result.content.segments = {{0, 1, "a", "mono"}, {2, 3, "b", "mono"}};
  result.content.duration = 83.5;
  result.content.sourceSHA256 = std::string(64, 'a');
  TranscriptionMetrics metrics;
  metrics.usedCPU = true;
  EXPECT_EQ(transcribeSummary(result, metrics, SpeechDevice::cpu, false),
            "C:\\Записи\\Transcripts\nСегментов: 2 · аудио 01:23 · CPU\n");

  const nlohmann::json json =
      nlohmann::json::parse(transcribeSummary(result, metrics, SpeechDevice::cpu, true));
  EXPECT_EQ(json["directory"], "C:\\Записи\\Transcripts");
  EXPECT_EQ(json["txt"], "C:\\Записи\\Transcripts\\transcript.txt");
  EXPECT_EQ(json["layout"], "mono");
  EXPECT_EQ(json["segments"], 2);
  EXPECT_EQ(json["duration"], 83.5);
  EXPECT_EQ(json["usedGPU"], false);
  EXPECT_EQ(json["deviceUsed"], "cpu");
  EXPECT_EQ(json["gpuRequestedButCPUUsed"], false);
  EXPECT_TRUE(json["cpuReason"].is_null());
  EXPECT_TRUE(json["speechSeconds"].is_null());
  EXPECT_EQ(json["schemaVersion"], 1);

  // With the voice detector: how much of it was speech, and how often the engine ran.
  metrics.speechSeconds = 41.5;
  metrics.engineWindows = 3;
  EXPECT_EQ(transcribeSummary(result, metrics, SpeechDevice::cpu, false),
            "C:\\Записи\\Transcripts\nСегментов: 2 · аудио 01:23 · речь 00:41 · CPU\n");
  const nlohmann::json detected =
      nlohmann::json::parse(transcribeSummary(result, metrics, SpeechDevice::cpu, true));
  EXPECT_EQ(detected["speechSeconds"], 41.5);
  EXPECT_EQ(detected["engineWindows"], 3);
  EXPECT_TRUE(detected["model"].is_null());

  // The model that ran, once it passed its check.
  metrics.model = "ggml-parakeet-tdt-0.6b-v3";
  EXPECT_EQ(
      transcribeSummary(result, metrics, SpeechDevice::cpu, false),
      "C:\\Записи\\Transcripts\nСегментов: 2 · аудио 01:23 · речь 00:41 · ggml-parakeet-tdt-0.6b-v3 · CPU\n");
  EXPECT_EQ(nlohmann::json::parse(transcribeSummary(result, metrics, SpeechDevice::cpu, true))["model"],
            "ggml-parakeet-tdt-0.6b-v3");
}

// The device that really ran, and why the CPU ran when the GPU was asked for.
TEST(TranscribeSummary, NamesTheDeviceThatRan) {
  struct Case {
    SpeechDevice requested;
    bool usedGPU, usedCPU;
    const char* device;
    const char* reason;
    const char* tail;
    const char* deviceUsed;
    bool missed;
  };
  const Case cases[] = {
      {SpeechDevice::gpu, true, false, "GPU Radeon", "", " · GPU Radeon\n", "gpu", false},
      {SpeechDevice::gpu, false, true, "CPU haswell", "Драйвер Vulkan 1.2 не найден.",
       " · CPU haswell · GPU не использован: Драйвер Vulkan 1.2 не найден.\n", "cpu", true},
      {SpeechDevice::gpu, false, true, "CPU zen4", "Сбой GPU во время распознавания.",
       " · CPU zen4 · GPU не использован: Сбой GPU во время распознавания.\n", "mixed", true},
      // "Auto" asks for the GPU only when there is one: the CPU is no failure.
      {SpeechDevice::automatic, false, true, "CPU x64", "Видеокарта с поддержкой Vulkan не найдена.",
       " · CPU x64\n", "cpu", false},
  };
  for (const Case& c : cases) {
    TranscriptionResult result;
    result.directory = L"C:\\T";
    result.usedGPU = c.usedGPU;
    TranscriptionMetrics metrics;
    metrics.usedGPU = c.usedGPU || std::string(c.deviceUsed) == "mixed";
    metrics.usedCPU = c.usedCPU;
    metrics.device = c.device;
    metrics.cpuReason = c.reason;
    const std::string text = transcribeSummary(result, metrics, c.requested, false);
    EXPECT_TRUE(text.ends_with(c.tail)) << text;
    const nlohmann::json json = nlohmann::json::parse(transcribeSummary(result, metrics, c.requested, true));
    EXPECT_EQ(json["device"], c.device);
    EXPECT_EQ(json["deviceUsed"], c.deviceUsed);
    EXPECT_EQ(json["gpuRequestedButCPUUsed"], c.missed) << c.device;
  }
  EXPECT_EQ(deviceLine("CPU x64", "Загрузчик Vulkan (vulkan-1.dll) не установлен."),
            "Устройство: CPU x64. GPU не используется: Загрузчик Vulkan (vulkan-1.dll) не установлен.\n");
  EXPECT_EQ(deviceLine("GPU Radeon", ""), "Устройство: GPU Radeon\n");
}

}  // namespace
}  // namespace purrnote
