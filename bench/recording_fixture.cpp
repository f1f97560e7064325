// The benchmarks' generated recordings.
#include "bench/recording_fixture.h"

#include <windows.h>

#include <cwchar>
#include <stdexcept>

#include "capture/wav_header.h"

namespace purrnote::bench {

std::string silentWav(std::uint32_t channels, unsigned milliseconds) {
  const std::uint64_t frames = std::uint64_t{recordingRate} * milliseconds / 1000;
  const auto header = wavHeader(channels, frames);
  std::string bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + frames * channels * 2, '\0');
  return bytes;
}

void writeNewFile(const std::filesystem::path& path, const std::string& bytes) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot create the fixture");
  DWORD written = 0;
  const bool complete = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size();
  CloseHandle(file);
  if (!complete) throw std::runtime_error("cannot write the fixture");
}

void makeRecordingFolder(const std::filesystem::path& folder, int first, int count) {
  std::filesystem::create_directories(folder);
  const std::string wav = silentWav(1, 100);
  for (int i = 0; i < count; ++i) {
    const int n = first + i;
    if (i % 2 == 0) {
      writeNewFile(folder / (L"Встреча " + std::to_wstring(n) + L".wav"), wav);
      continue;
    }
    wchar_t name[64];
    std::swprintf(name, 64, L"2026-%02d-%02d %02d-%02d-%02d %08d", 1 + n % 12, 1 + n % 28, n / 3600 % 24,
                  n / 60 % 60, n % 60, 10000000 + n);
    const std::filesystem::path own = folder / name;
    std::filesystem::create_directory(own);
    writeNewFile(own / (std::wstring(name) + L".wav"), wav);
  }
}

}  // namespace purrnote::bench
