// Prints the CPU time the capture thread and the WAV writer spend per minute of stereo
// recording: the real capture loop and writer, paced by the real clock, fed by two devices that
// deliver 10 ms packets of 48 kHz stereo float (the usual shared-mode format) without any
// device work of their own. Usage: capture_benchmark [SECONDS] [FOLDER]
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/capture_loop.h"
#include "capture/clock.h"
#include "capture/recording_writer.h"
#include "foundation/text.h"

namespace {

using namespace purrnote;

constexpr std::uint32_t rate = 48000;
constexpr std::uint32_t packetFrames = rate / 100;

double cpuSeconds(const FILETIME& kernel, const FILETIME& user) {
  const auto value = [](const FILETIME& time) {
    return static_cast<double>(static_cast<std::uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime) /
           1e7;
  };
  return value(kernel) + value(user);
}

double threadCpu() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return cpuSeconds(kernel, user);
}

double processCpu() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  return cpuSeconds(kernel, user);
}

// Devices whose packets appear on the real clock; their samples are made once.
class PacedDevices {
 public:
  class Stream {
   public:
    explicit Stream(const std::vector<float>& packet) : packet_(packet), started_(performanceTime()) {}
    SampleFormat format() const { return {true, 32, 2, rate, 8}; }
    PacketRead read(CapturedPacket& packet) {
      const std::int64_t start = started_ + static_cast<std::int64_t>(next_) * ticksPerSecond / 100;
      if (performanceTime() < start + ticksPerSecond / 100) return PacketRead::none;
      packet.data = reinterpret_cast<const std::byte*>(packet_.data());
      packet.frames = packetFrames;
      packet.position = start;
      return PacketRead::packet;
    }
    bool release(std::uint32_t frames) {
      if (frames > 0) ++next_;
      return true;
    }

   private:
    const std::vector<float>& packet_;
    const std::int64_t started_;
    std::uint64_t next_ = 0;
  };

  class Opening {
   public:
    explicit Opening(const std::vector<float>& packet) : packet_(packet) {}
    bool finished() const { return true; }
    void cancel() {}
    std::unique_ptr<Stream> take() { return std::make_unique<Stream>(packet_); }

   private:
    const std::vector<float>& packet_;
  };

  using Writer = RecordingWriter;

  PacedDevices() : packet_(2 * packetFrames) {
    for (std::uint32_t i = 0; i < packetFrames; ++i)
      packet_[2 * i] = packet_[2 * i + 1] =
          static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * i / rate));
  }

  std::wstring defaultId(bool loopback) { return loopback ? L"speakers" : L"microphone"; }
  std::unique_ptr<Opening> open(const std::wstring&, bool) { return std::make_unique<Opening>(packet_); }
  std::unique_ptr<Writer> startWriter(std::shared_ptr<Recording> recording) {
    return std::make_unique<RecordingWriter>(std::move(recording));
  }
  std::int64_t now() { return performanceTime(); }
  std::int64_t interruptTime() { return unbiasedInterruptTime(); }
  std::uint64_t ticks() { return GetTickCount64(); }
  void sleep() { Sleep(10); }
  void report(CaptureEvent) {}

 private:
  std::vector<float> packet_;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int seconds = argc > 1 ? std::stoi(argv[1]) : 60;
  const std::filesystem::path base =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();
  const std::filesystem::path folder = base / (L"purrnote-capture-benchmark-" + uniqueText());
  try {
    std::filesystem::create_directory(folder);
    double captureCpu = 0;
    Capture capture(
        [&captureCpu](Capture& engine, std::shared_ptr<Recording> recording, CaptureSink) {
          PacedDevices devices;
          const double before = threadCpu();
          engine.captureLoop(recording, devices);
          captureCpu = threadCpu() - before;
        },
        performanceTime);
    const double processBefore = processCpu();
    const double mainBefore = threadCpu();
    const auto recording = capture.start(folder, true, nullptr);
    Sleep(static_cast<DWORD>(seconds) * 1000);
    capture.join();
    const double writerCpu = (processCpu() - processBefore) - (threadCpu() - mainBefore) - captureCpu;

    const double minutes = static_cast<double>(recording->framesWritten) / 24000 / 60;
    std::printf("recorded: %.1f s of stereo (%s, gaps %u)\n", minutes * 60,
                recording->saved ? "published" : "NOT published", recording->gaps.load());
    std::printf("capture thread: %.3f s CPU, %.1f ms per minute of recording (%.2f %% of one core)\n",
                captureCpu, captureCpu * 1000 / minutes, captureCpu / (minutes * 60) * 100);
    std::printf(
        "writer and other threads: %.3f s CPU, %.1f ms per minute of recording (%.2f %% of one core)\n",
        writerCpu, writerCpu * 1000 / minutes, writerCpu / (minutes * 60) * 100);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
