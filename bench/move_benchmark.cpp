// Prints how long moving a large recording between the two recording folders takes, next to the
// system's own copy of the same file:
//   move_benchmark [FOLDER [OTHER_FOLDER]] [--megabytes N]
// The folders default to the temporary folder; give OTHER_FOLDER on another drive to move
// between volumes. The recording is 1024 MB unless told otherwise.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/move_calls.h"
#include "library/moving.h"
#include "foundation/handles.h"
#include "foundation/text.h"

namespace {

using Clock = std::chrono::steady_clock;

// A native 24 kHz stereo WAV header followed by `bytes` bytes of data.
void writeRecording(const std::filesystem::path& path, std::uint32_t bytes) {
  const purrnote::File file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  if (!file) throw std::runtime_error("cannot create the recording");
  const std::uint32_t rate = 24000, channels = 2, bits = 16, block = channels * bits / 8;
  std::string header = "RIFF";
  const auto put = [&](std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) header.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(36 + bytes, 4);
  header += "WAVEfmt ";
  put(16, 4), put(1, 2), put(channels, 2), put(rate, 4), put(rate * block, 4), put(block, 2), put(bits, 2);
  header += "data";
  put(bytes, 4);
  std::vector<char> chunk(1 << 20);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 31 + 7);
  DWORD written = 0;
  WriteFile(file.get(), header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
  for (std::uint32_t left = bytes; left > 0;) {
    const DWORD part =
        static_cast<DWORD>(std::min<std::uint32_t>(left, static_cast<std::uint32_t>(chunk.size())));
    if (!WriteFile(file.get(), chunk.data(), part, &written, nullptr) || written != part)
      throw std::runtime_error("cannot write the recording");
    left -= part;
  }
  FlushFileBuffers(file.get());
}

// Fails every rename of a folder straight from one recording folder to the other, as between
// two drives, so that a grouped recording is copied.
BOOL WINAPI renameAsBetweenDrives(LPCWSTR from, LPCWSTR to, DWORD flags) {
  const std::filesystem::path source(from), target(to);
  const DWORD attributes = GetFileAttributesW(from);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
      source.parent_path().filename() == L"Рабочие" && target.parent_path().filename() == L"Личные") {
    SetLastError(ERROR_NOT_SAME_DEVICE);
    return FALSE;
  }
  return MoveFileExW(from, to, flags);
}

double timed(const std::function<void()>& action) {
  const auto start = Clock::now();
  action();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const char* what, double seconds, double megabytes) {
  std::printf("%-46s %8.3f s  %8.1f MB/s\n", what, seconds, megabytes / seconds);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::wstring> folders;
  std::uint32_t megabytes = 1024;
  for (int i = 1; i < argc; ++i) {
    if (std::wstring(argv[i]) == L"--megabytes" && i + 1 < argc)
      megabytes = static_cast<std::uint32_t>(std::wcstoul(argv[++i], nullptr, 10));
    else
      folders.emplace_back(argv[i]);
  }
  if (folders.size() > 2 || megabytes == 0 || megabytes > 4000) {
    std::fputs("usage: move_benchmark [FOLDER [OTHER_FOLDER]] [--megabytes N]\n", stderr);
    return 2;
  }
  const std::wstring run = L"purrnote-move-benchmark-" + purrnote::uniqueText();
  const std::filesystem::path base =
      (folders.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folders[0])) / run;
  const std::filesystem::path otherBase =
      folders.size() == 2 ? std::filesystem::path(folders[1]) / run : base;
  const std::filesystem::path work = base / L"Рабочие", personal = otherBase / L"Личные";
  const std::uint32_t bytes = megabytes << 20;
  int status = 0;
  try {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(personal);
    std::printf("%u MB, from %s to %s\n", megabytes, purrnote::utf8(work.wstring()).c_str(),
                purrnote::utf8(personal.wstring()).c_str());

    const std::filesystem::path folder = work / L"2025-03-14 09-05-07";
    std::filesystem::create_directories(folder);
    const std::filesystem::path grouped = folder / L"2025-03-14 09-05-07.wav";
    writeRecording(grouped, bytes);
    std::filesystem::path movedGrouped;
    report(folders.size() == 2 ? "grouped folder, between the two folders"
                               : "grouped folder, one volume (a rename)",
           timed([&] { movedGrouped = purrnote::moveRecording(grouped, work, personal, true).newPath; }),
           megabytes);

    if (folders.size() < 2) {
      purrnote::moveRecording(movedGrouped, personal, work, true);
      purrnote::moveCalls().moveFile = renameAsBetweenDrives;
      report("grouped folder, copied as between two volumes",
             timed([&] { purrnote::moveRecording(grouped, work, personal, true); }), megabytes);
      purrnote::moveCalls() = {};
      std::filesystem::remove_all(personal / folder.filename());
    }

    const std::filesystem::path loose = work / L"Встреча.wav";
    writeRecording(loose, bytes);
    std::filesystem::path moved;
    report("loose WAV, copied between the two folders",
           timed([&] { moved = purrnote::moveRecording(loose, work, personal, false).newPath; }), megabytes);

    const std::filesystem::path copy = work / L"copy.wav";
    report("the same file, CopyFileW", timed([&] {
             if (!CopyFileW(moved.c_str(), copy.c_str(), TRUE)) throw std::runtime_error("CopyFileW failed");
           }),
           megabytes);
    // A move flushes every copy before it trusts it; the system's copy does not.
    const std::filesystem::path flushed = work / L"flushed.wav";
    report("the same file, CopyFileW and a flush", timed([&] {
             if (!CopyFileW(moved.c_str(), flushed.c_str(), TRUE))
               throw std::runtime_error("CopyFileW failed");
             const purrnote::File file(
                 CreateFileW(flushed.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
             if (!file || !FlushFileBuffers(file.get())) throw std::runtime_error("flush failed");
           }),
           megabytes);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  if (otherBase != base) std::filesystem::remove_all(otherBase, ignored);
  return status;
}
