// Prints how long the pipeline's audio preparation takes per hour of audio: extracting and
// resampling 28 s chunks of a 24 kHz stereo recording, and decoding a WAV through Media
// (with our own mixing where the source reader cannot convert, as under Wine).
#include <windows.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "transcription/media.h"
#include "transcription/samples.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::vector<std::int16_t> stereoTone(std::size_t frames) {
  std::vector<std::int16_t> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    samples[2 * i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.1));
    samples[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(i * 0.07));
  }
  return samples;
}

void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& samples) {
  const auto dataSize = static_cast<std::uint32_t>(samples.size() * 2);
  const std::uint32_t header[] = {0x46464952, 36 + dataSize, 0x45564157, 0x20746d66, 16,      0x00020001,
                                  24000,      96000,         0x00100004, 0x61746164, dataSize};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  out.write(reinterpret_cast<const char*>(samples.data()), dataSize);
}

}  // namespace

int wmain() {
  constexpr std::size_t chunkFrames = 672000;
  const std::vector<std::int16_t> chunk = stereoTone(chunkFrames);
  const auto prepared = Clock::now();
  constexpr int chunksPerHour = 3600 / 28 + 1;
  std::size_t produced = 0;
  for (int i = 0; i < chunksPerHour; ++i)
    for (std::uint32_t c = 0; c < 2; ++c)
      produced += purrnote::resample(purrnote::extractChannel(chunk, chunkFrames, 2, c), 24000, 16000).size();
  std::printf("extract + resample: %.2f s per hour of stereo audio (%zu samples at 16 kHz)\n",
              since(prepared), produced);

  const std::filesystem::path wav = std::filesystem::temp_directory_path() / L"purrnote-audio-benchmark.wav";
  writeWav(wav, stereoTone(24000 * 600));
  try {
    const purrnote::MediaFoundation mediaFoundation;
    for (const bool stereo : {true, false}) {
      const auto start = Clock::now();
      purrnote::Media media(wav, stereo, false);
      std::vector<std::int16_t> samples;
      std::size_t total = 0;
      bool more = true;
      while (more) {
        more = media.read(samples);
        total += samples.size();
        samples.clear();
      }
      std::printf("Media %s%s: %.2f s per hour of audio (%zu samples)\n", stereo ? "stereo" : "mono",
                  media.ownConversion ? " (own conversion)" : "", since(start) * 6, total);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
  }
  std::filesystem::remove(wav);
  return 0;
}
