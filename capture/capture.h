// The capture engine: records the microphone and the PC's sound onto one timeline, or checks one
// source for the meters. The panel calls its operations and reads its atomics; one capture
// thread at a time does the work.
#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/recording.h"

namespace purrnote {

// Source indexes and the bits of Capture::sources, failed and heard.
inline constexpr int microphoneIndex = 0;
inline constexpr int pcSoundIndex = 1;
inline constexpr std::uint32_t microphoneBit = 1u << 0;
inline constexpr std::uint32_t pcSoundBit = 1u << 1;
inline constexpr std::uint32_t captureFailureBit = 1u << 2;  // failed: the loop or the writer failed

// What the capture thread tells whoever started it, from the capture thread: the recording went
// live (first source running, writer started), a newly chosen microphone failed and capture went
// back to the previous one, the capture (recording or check) finished.
enum class CaptureEvent { live, microphoneReverted, finished };
using CaptureSink = std::function<void(CaptureEvent)>;

struct Device {
  std::wstring id;
  std::wstring name;
};

// Every active capture endpoint that has a friendly name. An empty identifier (not listed here)
// stands for the system's default microphone.
std::vector<Device> captureEndpoints();

class Capture {
 public:
  // What the capture thread runs for a recording (or, without one, a check).
  using Runner = std::function<void(Capture&, std::shared_ptr<Recording>, CaptureSink)>;
  // The performance counter in 100 ns units, which stop requests are stamped with.
  using Clock = std::function<std::int64_t()>;

  // Records from the real devices.
  Capture();
  Capture(Runner runner, Clock clock);
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::atomic<std::uint32_t> sources{microphoneBit | pcSoundBit};  // enabled by the user
  std::array<std::atomic<float>, 2> levels{};                      // meters, full scale 1.0
  std::array<std::atomic<std::uint64_t>, 2> lastSound{};           // GetTickCount64, 0 = never
  std::atomic<bool> stopFlag{false};
  std::atomic<std::uint32_t> failed{0};
  std::atomic<std::uint32_t> heard{0};
  std::atomic<std::int32_t> checkSource{-1};
  std::atomic<std::int64_t> stopTime{0};  // performance counter of the first stop request; 0 = none

  // The microphone to record; empty means the system's default. Clears the fallback.
  void setMic(const std::wstring& id);
  std::wstring wantedMicrophone() const;
  // The microphone the engine went back to after a newly chosen one failed.
  std::optional<std::wstring> fallbackMicrophone() const;
  // The fallback microphone, cleared so that each reversion is reported once.
  std::optional<std::wstring> takeFallbackMicrophone();

  // Creates the recording's folder in the destination and starts capturing into it.
  std::shared_ptr<Recording> start(const std::filesystem::path& destination, bool pcSound, CaptureSink sink);
  // Opens one source (microphoneIndex or pcSoundIndex) for the meters only.
  void check(int source, CaptureSink sink);
  // Remembers when the first stop was asked for; does not wait.
  void requestStop();
  // Stops and joins the capture thread; failed and heard keep telling how it ended.
  void join();

  // The capture thread's work, over any device provider (see capture_loop.h).
  template <class Devices>
  void captureLoop(const std::shared_ptr<Recording>& recording, Devices& devices);

 private:
  template <class Devices>
  friend class CaptureSession;

  void stopAndReset();
  // Goes back to the previous microphone unless the user chose another one meanwhile.
  bool revertMicrophone(const std::wstring& failedId, const std::wstring& previousId);

  const Runner runner_;
  const Clock clock_;
  mutable std::mutex mutex_;
  std::wstring wantedMicrophone_;
  std::optional<std::wstring> fallbackMicrophone_;
  std::thread thread_;
};

}  // namespace purrnote
