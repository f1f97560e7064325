#include "capture/writer.h"

#include <algorithm>

#include "capture/wav_header.h"
#include "foundation/errors.h"

namespace purrnote {

void Writer::write(std::span<const std::int16_t> samples) {
  const std::uint64_t frames = samples.size() / channels;
  if ((framesWritten + frames) * channels >= wavSampleLimit) fail("Достигнут предел размера WAV.");
  // The limit above keeps the byte count below 2^32, within one WriteFile.
  const auto bytes = static_cast<DWORD>(samples.size_bytes());
  DWORD written = 0;
  if (!WriteFile(file.get(), samples.data(), bytes, &written, nullptr) || written != bytes)
    fail("Не удалось сохранить WAV.");
  framesWritten += frames;
  if (!hasSound)
    hasSound = std::any_of(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
}

void Writer::checkpoint() {
  const auto header = wavHeader(channels, framesWritten);
  OVERLAPPED atStart{};
  DWORD written = 0;
  if (!WriteFile(file.get(), header.data(), wavHeaderSize, &written, &atStart) || written != wavHeaderSize)
    fail("Не удалось сохранить WAV.");
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(wavHeaderSize + framesWritten * channels * 2);
  if (!SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) fail("Не удалось обновить WAV.");
}

void Writer::flush() {
  // The data reaches the disk before the header that counts it: after a power cut the header
  // may lag behind the data but never runs ahead of it. The header is rewritten in any case.
  const bool dataFlushed = FlushFileBuffers(file.get());
  checkpoint();
  if (!FlushFileBuffers(file.get()) || !dataFlushed) fail("Не удалось сохранить WAV на диске.");
}

}  // namespace purrnote
