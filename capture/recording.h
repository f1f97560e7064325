// One recorded file in the making, shared by the panel, the capture thread, the WAV writer
// and recognition; it outlives whichever of them finishes last.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "storage/file_identity.h"

namespace purrnote {

// Bits of Recording::gaps.
inline constexpr std::uint32_t microphoneGap = 1u << 0;   // microphone sound may be missing somewhere
inline constexpr std::uint32_t systemSoundGap = 1u << 1;  // PC sound may be missing somewhere
inline constexpr std::uint32_t incompleteGap = 1u << 2;   // writing or capture failed

struct Recording {
  std::filesystem::path inProgressPath;  // folder / (name + ".recording.wav")
  std::filesystem::path finalPath;       // folder / (name + ".wav")
  std::uint32_t channels = 2;            // 2 with PC sound, 1 for the microphone alone

  // Identity of the in-progress file, written once by the writer thread. Read it only after
  // `identified` is seen true: it is stored before that flag (and before any frame count).
  FileIdentity fileIdentity;
  std::atomic<bool> identified{false};

  std::atomic<std::uint64_t> framesWritten{0};  // frames on disk so far; readers never read beyond
  std::atomic<bool> stopped{false};             // the capture thread has finished with it
  std::atomic<bool> saved{false};               // the final WAV was published
  std::atomic<bool> pending{true};              // not yet live
  std::atomic<bool> sourceLost{false};          // a source broke or the machine slept
  std::atomic<std::uint32_t> gaps{0};           // microphoneGap | systemSoundGap | incompleteGap

  // Set by the capture thread before it goes live (pending = false publishes it).
  std::chrono::steady_clock::time_point startTime = std::chrono::steady_clock::now();

  std::mutex mutex;  // guards stopTime and userStopped
  std::chrono::steady_clock::time_point stopTime{};
  bool userStopped = false;

  // The user asked to stop: remembers the first such moment, unless capture already ended.
  void noteUserStop();
};

}  // namespace purrnote
