// Reading the benchmarks' two-person call, writing pieces of it as recordings, their scratch
// folders and the machine's load.
#include "bench/speech_bench.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/errors.h"
#include "foundation/text.h"
#include "storage/recording_names.h"
#include "tests/support/wav_fixtures.h"

namespace purrnote::bench {

// Carries the call from a fixture file to new recordings: the WAV is read whole into interleaved
// samples, and a leading part of them is written out again with a fresh header. A sample count is
// therefore twice the frame count throughout. Bad input and failed writes are raised through fail,
// which the scratch-folder wrapper turns into a printed message and exit code 1 when the work runs
// inside it.
std::vector<std::int16_t> callFrames(const std::filesystem::path& fixtures) {
  std::ifstream in(fixtures / L"call.wav", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || nativeWavHeaderChannels(bytes.substr(0, 36)) != 2)
    fail("Нужен стереофайл записи.");
  std::vector<std::int16_t> frames((bytes.size() - 44) / 2);
  std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 2);
  return frames;
}

std::filesystem::path writeCallRecording(const std::filesystem::path& folder, const std::wstring& name,
                                         const std::vector<std::int16_t>& frames, double seconds) {
  // Limits the length in frames, then takes two samples for each: 10 s is 240 000 frames, or 480
  // 000 samples.
  const std::size_t used = std::min(frames.size() / 2, static_cast<std::size_t>(seconds * 24000));
  const std::vector<std::int16_t> part(frames.begin(),
                                       frames.begin() + static_cast<std::ptrdiff_t>(used * 2));
  // Creates one level only, so the parent folder must already exist.
  std::filesystem::create_directory(folder / name);
  const std::filesystem::path path = folder / name / (name + L".wav");
  const std::string bytes = testing::wavBytes(2, 24000, part);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream buffers its output, so a failed write may show only once it is flushed.
  if (!out.flush()) fail("Не удалось записать файл.");
  return path;
}

int inScratchFolder(const std::function<void(const std::filesystem::path& folder)>& body) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"purrnote-bench-" + uniqueText());
  std::filesystem::create_directories(folder);
  int code = 0;
  try {
    body(folder);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    code = 1;
  }
  std::filesystem::remove_all(folder);
  return code;
}

std::string loadAverage() {
  // Wine shows the host's root as drive Z:.
  std::ifstream in(L"Z:\\proc\\loadavg");
  std::string one, five, fifteen;
  // Only the first three fields are read; a file that can't be opened or is too short ends here
  // too.
  if (!(in >> one >> five >> fifteen)) return "unknown";
  return one + " " + five + " " + fifteen;
}

}  // namespace purrnote::bench
