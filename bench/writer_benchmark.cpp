// Prints the recording writer's sustained throughput for one-second stereo chunks and the CPU
// time it spends per hour of audio: writer_benchmark [FOLDER] [SECONDS_OF_AUDIO]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "capture/recording_writer.h"
#include "capture/writer.h"
#include "storage/files.h"
#include "foundation/text.h"

namespace {

double seconds(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 1e7;
}

double processCpu() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return seconds(kernel) + seconds(user);
}

double threadCpu() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return seconds(kernel) + seconds(user);
}

// CPU seconds of one checkpoint with its two flushes: writes-and-flushes minus writes alone.
double checkpointCpu(const std::filesystem::path& folder, const purrnote::Chunk& second) {
  constexpr int cycles = 100;
  double cpu[2] = {};
  for (int flushing = 0; flushing < 2; ++flushing) {
    purrnote::Writer writer;
    writer.file =
        purrnote::newPrivateFile(folder / (L"checkpoints" + std::to_wstring(flushing) + L".wav"), 0);
    writer.checkpoint();
    const double before = threadCpu();
    for (int i = 0; i < cycles; ++i) {
      writer.write(second);
      if (flushing) writer.flush();
    }
    cpu[flushing] = threadCpu() - before;
  }
  return (cpu[1] - cpu[0]) / cycles;
}

struct RemovedAtEnd {
  std::filesystem::path folder;
  ~RemovedAtEnd() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::filesystem::path base =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
  const int audioSeconds = argc > 2 ? std::stoi(argv[2]) : 3600;
  const std::filesystem::path folder = base / (L"purrnote-writer-benchmark-" + purrnote::uniqueText());
  const RemovedAtEnd cleanup{folder};
  try {
    std::filesystem::create_directory(folder);
    auto recording = std::make_shared<purrnote::Recording>();
    recording->inProgressPath = folder / L"benchmark.recording.wav";
    recording->finalPath = folder / L"benchmark.wav";
    recording->channels = 2;

    purrnote::Chunk second(24000 * 2);
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<std::int16_t>(i % 2000 - 1000);

    const double cpuBefore = processCpu();
    const double producerBefore = threadCpu();
    const auto start = std::chrono::steady_clock::now();
    int refusals = 0;
    {
      purrnote::RecordingWriter writer(recording);
      for (int pushed = 0; pushed < audioSeconds;) {
        if (writer.push(second)) {
          ++pushed;
        } else if (writer.failed()) {
          std::fputs("the writer failed\n", stderr);
          return 1;
        } else {
          ++refusals;  // four seconds queued: the disk is the limit
          Sleep(1);
        }
      }
      writer.stop();
      if (!recording->saved) {
        std::fputs("the recording was not published\n", stderr);
        return 1;
      }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double writerCpu = (processCpu() - cpuBefore) - (threadCpu() - producerBefore);
    const double megabytes = audioSeconds * 24000.0 * 4 / 1e6;
    std::printf("audio: %d s stereo in 1 s chunks (%.1f MB)\n", audioSeconds, megabytes);
    std::printf("wall time: %.3f s, throughput: %.1f MB/s (%.0fx real time)\n", elapsed, megabytes / elapsed,
                audioSeconds / elapsed);
    std::printf("writer CPU: %.3f s, %.3f s per hour of audio\n", writerCpu, writerCpu * 3600 / audioSeconds);
    std::printf("pushes refused while the queue was full: %d\n", refusals);
    // Recorded in real time, an hour also carries a checkpoint every 2 s.
    const double checkpoint = checkpointCpu(folder, second);
    std::printf("checkpoint (header rewrite and two flushes): %.3f ms CPU\n", checkpoint * 1e3);
    std::printf("estimated writer CPU per real-time hour (3600 chunks, 1800 checkpoints): %.3f s\n",
                writerCpu * 3600 / audioSeconds + 1800 * checkpoint);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
