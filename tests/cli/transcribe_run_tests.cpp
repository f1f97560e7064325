// Runs the transcribe command on generated audio: through the real Purrnote.exe (run mode, the
// model check) and through a host of the same command code that accepts the weightless test
// model, so that the console output and real whisper.cpp decoding are exercised together.
#include <gtest/gtest.h>

#include <cmath>

#include "storage/files.h"
#include "storage/handles.h"
#include "storage/text.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"
#include "tests/transcription/wav_fixture.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

std::filesystem::path purrnoteExecutable() {
  return std::filesystem::path(executablePath()).parent_path().parent_path().parent_path() / L"app" /
         L"Purrnote.exe";
}

std::filesystem::path transcribeHost() {
  return std::filesystem::path(executablePath()).parent_path() / L"transcribe_host.exe";
}

struct Outcome {
  DWORD exitCode = STILL_ACTIVE;
  std::string out;
  std::string err;
};

File inheritable(const std::filesystem::path& path) {
  SECURITY_ATTRIBUTES security{sizeof(security), nullptr, TRUE};
  return File(
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_ALWAYS, 0, nullptr));
}

Outcome run(const std::filesystem::path& program, const ScratchFolder& folder,
            const std::wstring& arguments) {
  const File out = inheritable(folder / L"out.txt");
  const File err = inheritable(folder / L"err.txt");
  std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out.get();
  startup.hStdError = err.get();
  PROCESS_INFORMATION process{};
  Outcome outcome;
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return outcome;
  CloseHandle(process.hThread);
  const File child(process.hProcess);
  if (WaitForSingleObject(child.get(), 120000) == WAIT_OBJECT_0)
    GetExitCodeProcess(child.get(), &outcome.exitCode);
  outcome.out = readAll(folder / L"out.txt");
  outcome.err = readAll(folder / L"err.txt");
  return outcome;
}

std::wstring quoted(const std::filesystem::path& path) {
  return L"\"" + path.wstring() + L"\"";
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
  const Outcome outcome =
      run(transcribeHost(), folder,
          L"transcribe " + quoted(audio) + L" --model " + quoted(model) + L" --device cpu --json");
  // The weightless model recognises no words: the whole road up to publication has run.
  EXPECT_EQ(outcome.exitCode, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("Распознаём аудио\n"), std::string::npos) << outcome.err;
  EXPECT_TRUE(outcome.err.ends_with("\nРечь не распознана.\n")) << outcome.err;
  EXPECT_FALSE(std::filesystem::exists(folder / L"Transcripts")) << "nothing is written beside the source";
}

TEST_F(TranscribeCommand, RefusesAModelOtherThanTheExpectedOne) {
  ASSERT_TRUE(std::filesystem::exists(purrnoteExecutable()));
  const Outcome outcome =
      run(purrnoteExecutable(), folder, L"transcribe " + quoted(audio) + L" --model " + quoted(model));
  EXPECT_EQ(outcome.exitCode, 1u);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "Модель Q5 не установлена или не прошла проверку.\n");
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
    const ScratchFolder copy;
    std::filesystem::copy_file(transcribeHost(), copy / L"transcribe_host.exe");
    std::filesystem::copy_file(purrnoteExecutable(), copy / L"Purrnote.exe");
    for (const auto& entry : std::filesystem::directory_iterator(built)) {
      const std::wstring name = entry.path().filename().wstring();
      if (entry.path().extension() != L".dll") continue;
      if (name == L"ggml-vulkan.dll" && !c.vulkanDll) continue;
      if (name.starts_with(L"ggml-cpu-") && c.onlyBaselineCpu && name != L"ggml-cpu-x64.dll") continue;
      std::filesystem::copy_file(entry.path(), copy / name);
    }
    // Wine's own loader takes the place of the system's; switched off, vulkan-1.dll is missing.
    wchar_t overrides[256] = L"";
    GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
    if (!c.vulkanLoader)
      SetEnvironmentVariableW(L"WINEDLLOVERRIDES", (std::wstring(overrides) + L";vulkan-1=d").c_str());
    const Outcome host =
        run(copy / L"transcribe_host.exe", folder,
            L"transcribe " + quoted(audio) + L" --model " + quoted(model) + L" --device gpu");
    const Outcome program =
        run(copy / L"Purrnote.exe", folder, L"transcribe " + quoted(audio) + L" --model " + quoted(model));
    SetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides);

    EXPECT_EQ(host.exitCode, 1u);
    const std::string device = c.onlyBaselineCpu ? "CPU x64" : "CPU ";
    EXPECT_NE(host.err.find("Устройство: " + device), std::string::npos) << host.err;
    EXPECT_NE(host.err.find(". GPU не используется: " + c.reason + "\n"), std::string::npos) << host.err;
    EXPECT_TRUE(host.err.ends_with("\nРечь не распознана.\n")) << host.err;
    // The program started (no missing DLL) and reached its own model check.
    EXPECT_EQ(program.exitCode, 1u);
    EXPECT_EQ(program.err, "Модель Q5 не установлена или не прошла проверку.\n");
  }
}

TEST_F(TranscribeCommand, MalformedArgumentsPrintTheUsage) {
  const Outcome outcome =
      run(purrnoteExecutable(), folder, L"transcribe " + quoted(audio) + L" --device vulkan");
  EXPECT_EQ(outcome.exitCode, 1u);
  EXPECT_EQ(outcome.err,
            "transcribe FILE [--model PATH] [--language ru|en] [--device cpu|auto|gpu] [--json]\n");
}

}  // namespace
}  // namespace purrnote
