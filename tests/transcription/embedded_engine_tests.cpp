// The engine a program carries inside, as Purrnote.exe uses it: unpacked from the program's own
// resources into the application data, a file changed there since the last start put back before
// anything is loaded, every engine DLL loaded from that folder, and recognition running on it.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>

#include "storage/files.h"
#include "tests/support/test_model.h"
#include "tests/support/wine.h"
#include "transcription/embedded_engine.h"
#include "transcription/engine_source.h"
#include "transcription/speech.h"
#include "transcription/speech_backends.h"

namespace purrnote {
namespace {

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path modulePath(const wchar_t* name) {
  const HMODULE module = GetModuleHandleW(name);
  if (!module) return {};
  wchar_t path[MAX_PATH * 4]{};
  GetModuleFileNameW(module, path, static_cast<DWORD>(std::size(path)));
  return std::filesystem::path(path);
}

TEST(EmbeddedEngine, AChangedFileIsPutBackBeforeLoadingAndRecognitionRunsFromTheEngineFolder) {
  const std::vector<PackedEngineFile> packed = packedEngine();
  ASSERT_GE(packed.size(), 4u);
  // The folder of an earlier start of this build, then changed on disk: one DLL rewritten,
  // another deleted.
  const std::filesystem::path folder = unpackEngine(engineRoot(), engineFolderName(), packed).files.folder;
  {
    std::string whisper = readAll(folder / L"libwhisper.dll");
    whisper[whisper.size() / 2] ^= 0x5a;
    std::ofstream(folder / L"libwhisper.dll", std::ios::binary | std::ios::trunc) << whisper;
  }
  ASSERT_TRUE(std::filesystem::remove(folder / L"ggml-cpu-x64.dll"));
  ASSERT_EQ(GetModuleHandleW(L"libwhisper.dll"), nullptr) << "nothing of the engine loaded before the check";

  const EngineFiles& files = engineFiles();
  EXPECT_TRUE(std::filesystem::equivalent(files.folder, folder));
  EXPECT_EQ(files.folder.parent_path().filename(), L"Engine");
  EXPECT_EQ(files.names.size(), packed.size());
  for (const PackedEngineFile& file : packed) {
    SHA256 hash;
    hash.update(readAll(folder / file.name));
    EXPECT_EQ(hash.finish(), file.digest) << std::filesystem::path(file.name);
  }
  // Held for the rest of the run: a copy that was checked cannot be changed afterwards.
  EXPECT_FALSE(DeleteFileW((folder / L"libwhisper.dll").c_str()));

  const testing::ScratchFolder scratch;
  Speech speech(testing::writeTestModel(scratch.path()), SpeechDevice::cpu, {});
  std::vector<Segment> segments;
  speech.decode(std::vector<float>(16000 * 2, 0.0f), 0, "mono", "", nullptr, segments, nullptr, nullptr);
  const std::wstring variant = cpuBackend().file;
  for (const std::wstring& name : {std::wstring(L"libwhisper.dll"), std::wstring(L"libparakeet.dll"),
                                   std::wstring(L"ggml.dll"), std::wstring(L"ggml-base.dll"), variant}) {
    const std::filesystem::path loaded = modulePath(name.c_str());
    ASSERT_FALSE(loaded.empty()) << std::filesystem::path(name);
    EXPECT_EQ(_wcsicmp(loaded.c_str(), displayPath(folder / name).c_str()), 0) << loaded;
  }
  EXPECT_EQ(backendFolder(), files.folder);
}

}  // namespace
}  // namespace purrnote
