// Recognises a 16 kHz mono 16-bit WAV with Speech in 28 s chunks, as a transcription does,
// and prints the time taken and the device that ran:
// speech_benchmark MODEL WAV [LANGUAGE [cpu|gpu|gpu-without-flash-attention]]
// (the last one for software Vulkan devices that crash in the flash-attention shader)
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "foundation/errors.h"
#include "foundation/text.h"
#include "transcription/speech.h"

namespace {

std::uint32_t little(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Walks the RIFF chunks; only what whisper-cli reads the same way is accepted.
std::vector<float> readWav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    purrnote::fail("Нужен WAV-файл.");
  bool formatSeen = false;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::size_t size = little(bytes, at + 4, 4);
    const std::size_t body = at + 8;
    if (body + size > bytes.size()) break;
    if (id == "fmt " && size >= 16) {
      formatSeen = little(bytes, body, 2) == 1 && little(bytes, body + 2, 2) == 1 &&
                   little(bytes, body + 4, 4) == 16000 && little(bytes, body + 14, 2) == 16;
    } else if (id == "data" && formatSeen) {
      std::vector<float> samples(size / 2);
      for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(static_cast<std::int16_t>(little(bytes, body + 2 * i, 2))) / 32768.0f;
      return samples;
    }
    at = body + size + (size & 1);
  }
  purrnote::fail("Нужен WAV 16 кГц, моно, 16 бит.");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring device = argc == 5 ? argv[4] : L"cpu";
  if (argc < 3 || argc > 5 ||
      (device != L"cpu" && device != L"gpu" && device != L"gpu-without-flash-attention")) {
    std::fputs("usage: speech_benchmark MODEL WAV [LANGUAGE [cpu|gpu|gpu-without-flash-attention]]\n",
               stderr);
    return 2;
  }
  try {
    const std::vector<float> samples = readWav(argv[2]);
    const std::string language = argc >= 4 ? purrnote::utf8(argv[3]) : "";
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<purrnote::SpeechLibrary> withoutFlash =
        device == L"gpu-without-flash-attention" ? purrnote::whisperLibraryWithoutFlashAttention() : nullptr;
    purrnote::Speech speech(argv[1],
                            device == L"cpu" ? purrnote::SpeechDevice::cpu : purrnote::SpeechDevice::gpu, {},
                            withoutFlash ? *withoutFlash : purrnote::whisperLibrary());
    const auto loaded = std::chrono::steady_clock::now();
    std::vector<purrnote::Segment> segments;
    constexpr std::size_t chunk = 28 * purrnote::speechRate;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
      const std::size_t count = std::min(chunk, samples.size() - at);
      speech.decode(std::span(samples).subspan(at, count), static_cast<double>(at) / purrnote::speechRate,
                    "mono", language, nullptr, segments, nullptr, nullptr);
    }
    const auto done = std::chrono::steady_clock::now();
    for (const purrnote::Segment& segment : segments)
      std::printf("[%8.2f - %8.2f] %s\n", segment.start, segment.end, segment.text.c_str());
    std::printf("device: %s%s%s\n", speech.deviceName().c_str(), speech.cpuReason().empty() ? "" : " — ",
                speech.cpuReason().c_str());
    PROCESS_MEMORY_COUNTERS memory{};
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    std::printf(
        "speech: load %.3f s, decode %.3f s, total %.3f s for %.1f s of audio, %zu segments, "
        "%d threads, peak working set %.1f MB\n",
        std::chrono::duration<double>(loaded - start).count(),
        std::chrono::duration<double>(done - loaded).count(),
        std::chrono::duration<double>(done - start).count(),
        static_cast<double>(samples.size()) / purrnote::speechRate, segments.size(),
        purrnote::speechThreads(std::thread::hardware_concurrency()),
        static_cast<double>(memory.PeakWorkingSetSize) / 1e6);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}
