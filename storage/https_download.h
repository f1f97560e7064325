// One HTTPS download of a file of known size into a private ".partial" file, with a progress
// counter and cancellation: the speech model's and the speaker package's.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/handles.h"
#include "storage/sha256.h"

namespace purrnote {

// A private file that is deleted when it goes out of scope, unless it was renamed into place.
class PartialFile {
 public:
  explicit PartialFile(std::filesystem::path path);
  ~PartialFile();
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const char* bytes, std::uint32_t size);
  // Flushes and closes; false when the data did not reach the disk.
  bool close();
  // Renames the closed file to target (never replacing); the Win32 error, or ERROR_SUCCESS.
  unsigned long installAs(const std::filesystem::path& target);

 private:
  std::filesystem::path path_;
  File file_;
  bool installed_ = false;
};

// The sentences a download's failures are told in.
struct DownloadWords {
  const char* badAddress;   // the URL cannot be used
  const char* notFetched;   // the request or the response failed
  const char* notServed;    // a status other than 200
  const char* interrupted;  // a read failed
  const char* wrongSize;    // more bytes than expected, announced or sent
  const char* incomplete;   // fewer bytes than expected
};

// GETs url over HTTPS into `into`: exactly `size` bytes, each block added to counter as it is
// written, cancel polled between blocks ("Загрузка отменена."). Returns the body's SHA-256.
std::string downloadInto(const std::wstring& url, PartialFile& into, std::uint64_t size,
                         std::atomic<std::uint64_t>& counter, const CancelCheck& cancel,
                         const DownloadWords& words);

}  // namespace purrnote
