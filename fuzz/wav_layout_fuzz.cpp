// Fuzzes the RIFF/WAVE walk with arbitrary file contents: it may refuse, never misread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>

#include "library/recording_details.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const purrnote::ReadAt read = [&](std::uint64_t offset, void* buffer, std::uint32_t length) {
    if (offset > size || length > size - offset) return false;
    std::memcpy(buffer, data + offset, length);
    return true;
  };
  try {
    const purrnote::WavLayout layout = purrnote::wavLayout(read, size);
    // What is accepted describes data that is really there, in whole frames.
    if (layout.dataSize > size || layout.blockAlign == 0 || layout.dataSize % layout.blockAlign != 0)
      __builtin_trap();
  } catch (const std::exception&) {
  }
  return 0;
}
