/*
 * Reads one run of 16-bit frames from a WAV file into the caller's buffer and feeds the same bytes
 * to a running hash. Each call opens the file anew, checks identity on that open handle, then
 * seeks and reads. Only a failed open returns false; later failures go through fail(), so the hash
 * takes in complete reads only.
 */
#include "transcription/recorded_frames.h"

#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"

namespace purrnote {

namespace {

constexpr std::uint64_t wavHeaderSize = 44;

}  // namespace

bool readRecordedFrames(const std::filesystem::path& path, const FileIdentity& identity,
                        std::uint32_t channels, std::uint64_t first, std::uint64_t count,
                        std::span<std::byte> buffer, SHA256& hash) {
  const std::uint64_t bytes = count * channels * 2;
  if (bytes > buffer.size() || bytes > MAXDWORD) fail("Не удалось прочитать сохранённые кадры WAV.");
  {
    // The writer holds the file with read and delete sharing and renames it at the end, so
    // this reader must share everything.
    const File file(CreateFileW(path.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    // The open flag keeps a link from being followed, so its reparse attribute shows up here.
    if (!GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        fileIdentity(info) != identity)
      fail(sourceWavChanged);
    LARGE_INTEGER offset{};
    // Stereo frame 100 starts at byte 44 + 100 * 2 * 2 = 444.
    offset.QuadPart = static_cast<LONGLONG>(wavHeaderSize + first * channels * 2);
    DWORD got = 0;
    if (!SetFilePointerEx(file.get(), offset, nullptr, FILE_BEGIN) ||
        !ReadFile(file.get(), buffer.data(), static_cast<DWORD>(bytes), &got, nullptr) || got != bytes)
      fail("Не удалось прочитать сохранённые кадры WAV.");
  }
  hash.update(buffer.first(static_cast<std::size_t>(bytes)));
  return true;
}

}  // namespace purrnote
