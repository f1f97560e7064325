// Runs the transcribe command on generated audio: through the real Purrnote.exe (run mode, the
// model check) and through a host of the same command code that accepts the weightless test
// model, so that the console output and real whisper.cpp decoding are exercised together.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "storage/files.h"
#include "foundation/handles.h"
#include "foundation/text.h"
#include "tests/support/child_process.h"
#include "tests/support/parakeet_test_model.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote {
namespace {

using testing::Outcome;
using testing::purrnoteExecutable;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

std::filesystem::path transcribeHost() {
  return std::filesystem::path(executablePath()).parent_path() / L"transcribe_host.exe";
}

Outcome run(const std::filesystem::path& program, const std::vector<std::wstring>& arguments) {
  return testing::ChildProcess(program, arguments).finish();
}

class TranscribeCommand : public ::testing::Test {
 protected:
  TranscribeCommand() {
    // Noise over a tone, so that whisper.cpp really runs instead of skipping silence.
    std::vector<std::int16_t> samples(24000 * 5);
    unsigned state = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      state = state * 1103515245 + 12345;
      samples[i] =
          static_cast<std::int16_t>(6000 * std::sin(i * 0.05) + static_cast<int>(state >> 20) - 2048);
    }
    writeAll(audio, wavBytes(1, 24000, samples));
  }

  ScratchFolder folder;
  std::filesystem::path model = testing::writeTestModel(folder.path());
  std::filesystem::path audio = folder / L"встреча.wav";
};

TEST_F(TranscribeCommand, RecognisesWithTheTestModelAndReportsNoSpeech) {
  ASSERT_TRUE(std::filesystem::exists(transcribeHost()));
  // Without the voice detector every chunk reaches the engine, speech or not.
  const Outcome outcome =
      run(transcribeHost(), {L"transcribe", audio.wstring(), L"--model", model.wstring(), L"--device", L"cpu",
                             L"--json", L"--voice-detector", L"off"});
  // The weightless model recognises no words: the whole road up to publication has run.
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("Распознаём аудио\n"), std::string::npos) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("\nРечь не распознана.\n")) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(folder / L"Transcripts")) << "nothing is written beside the source";
}

TEST_F(TranscribeCommand, RecognisesWhichModelAFileIsAndNamesItInThePackage) {
  const std::filesystem::path parakeet = testing::writeParakeetTestModel(folder.path());
  const Outcome outcome = run(transcribeHost(), {L"transcribe", audio.wstring(), L"--model",
                                                 parakeet.wstring(), L"--json", L"--voice-detector", L"off"});
  ASSERT_EQ(outcome.code, 0u) << outcome.err;
  const nlohmann::json summary = nlohmann::json::parse(outcome.out);
  const ModelIdentity identity = testing::parakeetTestModelIdentity();
  EXPECT_EQ(summary.at("model"), identity.name);
  EXPECT_GT(summary.at("segments").get<int>(), 0);
  const nlohmann::json package = nlohmann::json::parse(readAll(utf16(summary.at("json").get<std::string>())));
  EXPECT_EQ(package.at("model"), identity.name);
  EXPECT_EQ(package.at("modelRevision"), identity.sha256);

  // A file of neither identity: one byte of the parakeet model changed.
  std::string changed = testing::parakeetTestModelBytes();
  changed[changed.size() / 2] ^= 1;
  writeAll(folder / L"changed.bin", changed);
  const Outcome refused = run(
      transcribeHost(), {L"transcribe", audio.wstring(), L"--model", (folder / L"changed.bin").wstring()});
  EXPECT_EQ(refused.code, 1u);
  EXPECT_EQ(refused.err, "Файл не является моделью распознавания, которую знает Purrnote.\n");
}

TEST_F(TranscribeCommand, RefusesAModelOtherThanTheExpectedOne) {
  ASSERT_TRUE(std::filesystem::exists(purrnoteExecutable()));
  const Outcome outcome =
      run(purrnoteExecutable(), {L"transcribe", audio.wstring(), L"--model", model.wstring()});
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Файл не является моделью распознавания, которую знает Purrnote.\n");
}

// A copy of the program and the host in a folder of their own, with the speech DLLs the case
// allows: the program must start, and recognition must end up on the CPU with the reason.
TEST_F(TranscribeCommand, ACopyWithoutVulkanStartsAndRecognisesOnTheCpu) {
  struct Case {
    const char* name;
    bool vulkanDll;
    bool vulkanLoader;
    bool onlyBaselineCpu;
    std::string reason;
  };
  const Case cases[] = {
      {"no Vulkan DLL", false, true, false, "Модуль Vulkan (ggml-vulkan.dll) не найден рядом с программой."},
      {"no Vulkan loader", true, false, false, "Загрузчик Vulkan (vulkan-1.dll) не установлен."},
      {"neither, baseline CPU only", false, false, true,
       "Модуль Vulkan (ggml-vulkan.dll) не найден рядом с программой."},
  };
  const std::filesystem::path built = transcribeHost().parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wine's own loader stands in for the system's; a per-program load order switches it off.
    // Windows has no such switch: there the case needs a machine without a Vulkan driver.
    if (!c.vulkanLoader && !testing::runningUnderWine()) continue;
    const std::wstring suffix = c.vulkanLoader ? L"" : L"-without-vulkan-loader";
    const std::wstring hostName = L"transcribe_host" + suffix + L".exe";
    const std::wstring programName = L"Purrnote" + suffix + L".exe";
    const ScratchFolder copy;
    std::filesystem::copy_file(transcribeHost(), copy / hostName);
    std::filesystem::copy_file(purrnoteExecutable(), copy / programName);
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
      const std::wstring name = entry.path().filename().wstring();
      if (entry.path().extension() != L".dll") continue;
      if (name == L"ggml-vulkan.dll" && !c.vulkanDll) continue;
      if (name.starts_with(L"ggml-cpu-") && c.onlyBaselineCpu && name != L"ggml-cpu-x64.dll") continue;
      std::filesystem::copy_file(entry.path(), copy / name);
    }
    if (!c.vulkanLoader) {
      for (const std::wstring& name : {hostName, programName}) {
        const std::wstring key = L"Software\\Wine\\AppDefaults\\" + name + L"\\DllOverrides";
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"vulkan-1", REG_SZ, L"", sizeof(wchar_t)),
                  ERROR_SUCCESS);
      }
    }
    const Outcome host = run(
        copy / hostName, {L"transcribe", audio.wstring(), L"--model", model.wstring(), L"--device", L"gpu"});
    const Outcome program =
        run(copy / programName, {L"transcribe", audio.wstring(), L"--model", model.wstring()});
    if (!c.vulkanLoader) {
      for (const std::wstring& name : {hostName, programName})
        RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\Wine\\AppDefaults\\" + name).c_str());
    }

    EXPECT_EQ(host.code, 1u);
    const std::string device = c.onlyBaselineCpu ? "CPU x64" : "CPU ";
    EXPECT_NE(host.err.find("Устройство: " + device), std::string::npos) << host.err;
    EXPECT_NE(host.err.find(". GPU не используется: " + c.reason + "\n"), std::string::npos) << host.err;
    EXPECT_TRUE(host.err.ends_with("\nРечь не распознана.\n")) << host.err;
    // The program started (no missing DLL) and reached its own model check.
    EXPECT_EQ(program.code, 1u);
    EXPECT_EQ(program.err, "Файл не является моделью распознавания, которую знает Purrnote.\n");
  }
}

TEST_F(TranscribeCommand, MalformedArgumentsPrintTheUsage) {
  const Outcome outcome = run(purrnoteExecutable(), {L"transcribe", audio.wstring(), L"--device", L"vulkan"});
  EXPECT_EQ(outcome.code, 1u);
  EXPECT_EQ(
      outcome.err,
      "transcribe FILE [--model PATH] [--language ru|en] [--device cpu|auto|gpu] [--voice-detector on|off] "
      "[--json]\n");
}

}  // namespace
}  // namespace purrnote
