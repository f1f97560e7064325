// What is known about one finished WAV recording on disk, judged against that exact file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace purrnote {

struct RecordingDetails {
  std::string sourceSHA256;                   // of the whole WAV, 64 lower-case hex digits
  double duration = 0;                        // data frames / sample rate, seconds
  const char* transcript = "missing";         // "missing", "incomplete" or "ready"
  const char* diarization = "missing";        // "missing", "unavailable" or "ready"
  std::filesystem::path transcriptDirectory;  // the complete package, when "ready"
  std::filesystem::path diarizationFile;      // the valid "diarization.json", when "ready"
};

// The layout of a WAV file as far as recognition and playback rely on it.
struct WavLayout {
  std::uint32_t format = 0;  // 1 integer PCM, 3 IEEE float
  std::uint32_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint32_t bitsPerSample = 0;
  std::uint32_t blockAlign = 0;
  std::uint64_t dataSize = 0;
};

// Reads size bytes at offset; false on a short or failed read.
using ReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::uint32_t size)>;

// Walks the RIFF chunks of a file of the given size; fails with "WAV обрезан или содержит
// неподдерживаемый PCM." on anything but a single well-formed PCM or float fmt and data.
WavLayout wavLayout(const ReadAt& read, std::uint64_t fileSize);

// Examines a WAV: layout, SHA-256, transcript package and speaker file, and proves the file
// was not replaced meanwhile.
RecordingDetails recordingDetails(const std::filesystem::path& path);

}  // namespace purrnote
