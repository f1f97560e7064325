#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "storage/recording_files.h"
#include "storage/recording_names.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::ScratchFolder;
using testing::writeAll;

std::string header(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
  std::string bytes(
      "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\xc0\x5d\x00\x00"
      "\x00\x77\x01\x00\x04\x00\x10\x00"
      "data\x00\x00\x00\x00",
      44);
  bytes[22] = static_cast<char>(channels);
  for (int i = 0; i < 4; ++i) bytes[24 + i] = static_cast<char>(rate >> (8 * i));
  bytes[34] = static_cast<char>(bits);
  return bytes;
}

using testing::failureOf;

TEST(RecordingFiles, CompatibleFolderNeedsTheNameAFileAndTheNativeFormat) {
  const ScratchFolder scratch;
  const auto place = [&](const std::wstring& relative, const std::string& bytes) {
    const std::filesystem::path path = scratch / relative;
    std::filesystem::create_directories(path.parent_path());
    writeAll(path, bytes);
    return path;
  };
  struct Case {
    const char* what;
    std::filesystem::path path;
    int channels;
    bool compatible;
  };
  const Case cases[] = {
      {"stereo recording", place(L"2025-03-14 09-05-07\\2025-03-14 09-05-07.wav", header(2, 24000, 16)), 2,
       true},
      {"mono macOS recording",
       place(L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m01s 3F2A91C0.wav",
             header(1, 24000, 16)),
       1, true},
      {"48 kHz", place(L"2025-03-14 09-05-08\\2025-03-14 09-05-08.wav", header(2, 48000, 16)), 0, false},
      {"24-bit", place(L"2025-03-14 09-05-09\\2025-03-14 09-05-09.wav", header(2, 24000, 24)), 0, false},
      {"too short",
       place(L"2025-03-14 09-05-10\\2025-03-14 09-05-10.wav", header(2, 24000, 16).substr(0, 30)), 0, false},
      {"native file with a foreign name", place(L"Встреча\\Встреча.wav", header(2, 24000, 16)), 2, false},
      {"loose in the destination", place(L"2025-03-14 09-05-11.wav", header(2, 24000, 16)), 2, false},
      {"missing", scratch / L"2025-03-14 09-05-12\\2025-03-14 09-05-12.wav", 0, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(nativeWavChannels(row.path), row.channels);
    EXPECT_EQ(compatibleFolder(row.path), row.compatible);
  }
  // A folder that carries the WAV's name is no recording.
  const auto folder = scratch / L"2025-03-14 09-05-13\\2025-03-14 09-05-13.wav";
  std::filesystem::create_directories(folder);
  EXPECT_FALSE(compatibleFolder(folder));
}

TEST(RecordingFiles, NewFolderIsNamedByTheStartTimeWithItsTwoPaths) {
  const ScratchFolder scratch;
  const SYSTEMTIME time{2025, 3, 5, 14, 9, 5, 7, 0};
  const RecordingPaths paths = createRecordingFolder(scratch.path(), time);
  EXPECT_EQ(paths.folder, scratch / L"2025-03-14 09-05-07");
  EXPECT_EQ(paths.inProgressPath, paths.folder / L"2025-03-14 09-05-07.recording.wav");
  EXPECT_EQ(paths.finalPath, paths.folder / L"2025-03-14 09-05-07.wav");
  EXPECT_TRUE(std::filesystem::is_directory(paths.folder));
  EXPECT_TRUE(std::filesystem::is_empty(paths.folder));
  EXPECT_TRUE(compatibleRecordingName(paths.finalPath));
}

TEST(RecordingFiles, RecordingsOfTheSameSecondGetDistinctFolders) {
  const ScratchFolder scratch;
  const SYSTEMTIME time{2025, 3, 5, 14, 9, 5, 7, 0};
  std::set<std::filesystem::path> folders{createRecordingFolder(scratch.path(), time).folder};
  for (int i = 0; i < 3; ++i) {
    const RecordingPaths paths = createRecordingFolder(scratch.path(), time);
    const std::wstring name = paths.folder.filename().wstring();
    SCOPED_TRACE(paths.folder.string());
    EXPECT_TRUE(std::regex_match(name, std::wregex(L"2025-03-14 09-05-07 [0-9A-F]{8}")));
    EXPECT_EQ(paths.finalPath.filename().wstring(), name + L".wav");
    EXPECT_TRUE(compatibleRecordingName(paths.finalPath));
    EXPECT_TRUE(folders.insert(paths.folder).second);
  }
  // A file of that name takes the name just as a folder does.
  const SYSTEMTIME later{2025, 3, 5, 14, 9, 5, 8, 0};
  writeAll(scratch / L"2025-03-14 09-05-08", "x");
  EXPECT_NE(createRecordingFolder(scratch.path(), later).folder, scratch / L"2025-03-14 09-05-08");
}

TEST(RecordingFiles, MissingDestinationStartsNoRecording) {
  const ScratchFolder scratch;
  EXPECT_EQ(failureOf([&] { createRecordingFolder(scratch / L"нет такой"); }),
            "Не удалось создать отдельную папку Purrnote.");
}

TEST(RecordingFiles, FolderOfTheCurrentTimeIsARecordingFolder) {
  const ScratchFolder scratch;
  const RecordingPaths paths = createRecordingFolder(scratch.path());
  EXPECT_TRUE(std::regex_match(paths.folder.filename().wstring(), windowsRecordingName));
  EXPECT_TRUE(std::filesystem::is_directory(paths.folder));
}

}  // namespace
}  // namespace purrnote
