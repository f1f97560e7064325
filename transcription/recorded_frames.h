// Reading the frames of one of the application's own WAV recordings, also while it grows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "storage/file_identity.h"
#include "storage/sha256.h"

namespace purrnote {

// Reads `count` frames from frame `first` of the recording at `path` into the front of
// `buffer` and adds them to `hash`. The file must still be the one described by `identity`.
// Returns false, reading nothing, when the file cannot be opened (the writer may be renaming
// it); the caller decides whether to retry.
bool readRecordedFrames(const std::filesystem::path& path, const FileIdentity& identity,
                        std::uint32_t channels, std::uint64_t first, std::uint64_t count,
                        std::span<std::byte> buffer, SHA256& hash);

}  // namespace purrnote
