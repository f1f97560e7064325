#include <gtest/gtest.h>

#include <thread>

#include "storage/files.h"
#include "foundation/handles.h"
#include "tests/capture/wav_facts.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::patternSample;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavFacts;

constexpr std::uint64_t bytesPerSecond = 24000 * 4;

std::uint64_t sizeOf(const std::filesystem::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Kills a process recording through RecordingWriter while its header lags behind the data: the
// WAV left behind must still be valid, describing only whole frames that are really there.
TEST(CrashSafety, AKilledRecordingLeavesAHeaderThatNeverOverstatesItsData) {
  const ScratchFolder scratch;
  const auto path = scratch / L"2025-03-14 09-05-07.recording.wav";
  const auto helper = std::filesystem::path(executablePath()).parent_path() / L"writer_crash_helper.exe";
  std::wstring command = L"\"" + helper.wstring() + L"\" \"" + path.wstring() + L"\"";

  // The helper dies with the test even if the test itself is killed.
  const File job(CreateJobObjectW(nullptr, nullptr));
  ASSERT_TRUE(job.get() != nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(helper.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                             nullptr, nullptr, &startup, &process));
  const File processHandle(process.hProcess);
  const File threadHandle(process.hThread);
  AssignProcessToJobObject(job.get(), process.hProcess);
  ResumeThread(process.hThread);

  // Past the first checkpoint (2 s) and into the next interval.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (sizeOf(path) < 44 + bytesPerSecond * 33 / 10 && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 0), WAIT_TIMEOUT) << "the helper ended by itself";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(TerminateProcess(process.hProcess, 99));
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);

  const std::string bytes = readAll(path);
  ASSERT_GE(bytes.size(), 44 + bytesPerSecond * 33 / 10);
  const auto facts = wavFacts(bytes);
  const std::uint64_t present = bytes.size() - 44;
  EXPECT_EQ(facts.riff, "RIFF");
  EXPECT_EQ(facts.channels, 2);
  EXPECT_EQ(facts.riffSize, facts.dataSize + 36);
  EXPECT_EQ(facts.dataSize % 4, 0u);
  EXPECT_GT(facts.dataSize, 0u);
  EXPECT_LE(facts.dataSize, present);
  // Checkpoints come every 2 s of wall time, and the helper records in real time.
  EXPECT_LE(present - facts.dataSize, bytesPerSecond * 25 / 10)
      << "header " << facts.dataSize << " bytes, on disk " << present;
  // What the header covers is exactly what was recorded.
  const auto* samples = reinterpret_cast<const std::int16_t*>(bytes.data() + 44);
  for (std::uint64_t frame = 0; frame < facts.dataSize / 4; ++frame)
    for (std::uint32_t channel = 0; channel < 2; ++channel)
      ASSERT_EQ(samples[frame * 2 + channel], patternSample(frame, channel)) << "frame " << frame;
}

}  // namespace
}  // namespace purrnote
