// Decoding audio and video files to 16-bit PCM through Media Foundation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "foundation/handles.h"

struct IMFSourceReader;

namespace purrnote {

class PcmConverter;

// Media Foundation started for the lifetime of the object (MFStartup … MFShutdown).
class MediaFoundation {
 public:
  MediaFoundation();
  ~MediaFoundation();
  MediaFoundation(const MediaFoundation&) = delete;
  MediaFoundation& operator=(const MediaFoundation&) = delete;
};

// One open decoder for one file; used inside a MediaFoundation scope.
class Media {
 public:
  // twoChannels asks for stereo output (the application's own recordings), sixteenKilohertz
  // for 16 000 Hz instead of the file's own rate.
  Media(const std::filesystem::path& path, bool twoChannels, bool sixteenKilohertz);
  ~Media();
  Media(const Media&) = delete;
  Media& operator=(const Media&) = delete;

  // Appends the next decoded block of interleaved samples; false once the stream has ended
  // (the last block is still appended).
  bool read(std::vector<std::int16_t>& samples);

  std::uint32_t channels = 1;
  std::uint32_t rate = 16000;
  double duration = 0;  // 0 when the file has a video track or does not report its length
  // Media Foundation refused the conversion and this object converts the native PCM itself.
  bool ownConversion = false;

 private:
  Com<IMFSourceReader> reader_;
  std::unique_ptr<PcmConverter> converter_;
};

}  // namespace purrnote
