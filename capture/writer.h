// Appends 16-bit frames to an open WAV file and keeps its header true to what is on disk.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/handles.h"

namespace purrnote {

// Owned by one thread at a time; the file pointer always sits at the end of the data.
struct Writer {
  File file;
  std::uint32_t channels = 2;
  std::uint64_t framesWritten = 0;
  bool hasSound = false;  // some sample written so far is not zero

  // Appends whole frames with one write, refusing any that would pass the WAV size limit.
  void write(std::span<const std::int16_t> samples);
  // Rewrites the header for framesWritten and moves the file pointer back to the data's end.
  void checkpoint();
  // Forces the data, then the rewritten header, to disk.
  void flush();
};

}  // namespace purrnote
