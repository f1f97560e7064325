#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "cli/transcribe_command.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::failureOf;

TEST(TranscribeOptions, ReadsFileAndOptionsInAnyOrder) {
  const std::vector<std::wstring> arguments = {L"--device",   L"gpu", L"запись.wav", L"--json",
                                               L"--language", L"en",  L"--model",    L"C:\\m.bin"};
  const TranscribeOptions options = transcribeOptions(arguments);
  EXPECT_EQ(options.file, L"запись.wav");
  EXPECT_EQ(options.model, std::filesystem::path(L"C:\\m.bin"));
  EXPECT_EQ(options.language, "en");
  EXPECT_EQ(options.device, SpeechDevice::gpu);
  EXPECT_TRUE(options.json);

  const TranscribeOptions plain = transcribeOptions(std::vector<std::wstring>{L"a.mp3"});
  EXPECT_FALSE(plain.model || plain.language || plain.device || plain.json);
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
  EXPECT_EQ(transcribeSummary(result, false), "C:\\Записи\\Transcripts\nСегментов: 2 · аудио 01:23 · CPU\n");

  const nlohmann::json json = nlohmann::json::parse(transcribeSummary(result, true));
  EXPECT_EQ(json["directory"], "C:\\Записи\\Transcripts");
  EXPECT_EQ(json["txt"], "C:\\Записи\\Transcripts\\transcript.txt");
  EXPECT_EQ(json["layout"], "mono");
  EXPECT_EQ(json["segments"], 2);
  EXPECT_EQ(json["duration"], 83.5);
  EXPECT_EQ(json["usedGPU"], false);
  EXPECT_EQ(json["schemaVersion"], 1);
}

}  // namespace
}  // namespace purrnote
