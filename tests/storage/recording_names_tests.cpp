#include <gtest/gtest.h>

#include "storage/recording_names.h"

namespace purrnote {
namespace {

const std::filesystem::path destination = L"D:\\Записи\\Рабочие";

TEST(RecordingNames, FolderNameIsTheLocalStartTime) {
  EXPECT_EQ(recordingFolderName(2025, 3, 14, 9, 5, 7), L"2025-03-14 09-05-07");
  EXPECT_EQ(recordingFolderName(2026, 12, 31, 23, 59, 59), L"2026-12-31 23-59-59");
}

TEST(RecordingNames, GroupedNameOfEachKindOfFolder) {
  struct Case {
    std::wstring folder;
    std::wstring grouped;
  };
  const Case cases[] = {
      {L"2025-03-14 09-05-07", L"2025-03-14 09-05-07.wav"},
      {L"2025-03-14 09-05-07 3F2A91C0", L"2025-03-14 09-05-07 3F2A91C0.wav"},
      {L"2025-03-14 09-05-07 3f2a91c0", L"2025-03-14 09-05-07 3f2a91c0.wav"},
      {L"2025-03-14 09-05-07 3F2A91C", L""},
      {L"2025-03-14 09-05-07 3F2A91C0A", L""},
      {L"2025-03-14 9-05-07", L""},
      {L" 2025-03-14 09-05-07", L""},
      {L"2025-03-14 09-05-07 ", L""},
      {L"2025-03-14_09-05-07", L""},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0", L"2025-03-14 09-05-07 3F2A91C0.wav"},
      {L"Purrnote 2025-03-14 09-05-07 3f2a91c0", L""},
      {L"purrnote 2025-03-14 09-05-07 3F2A91C0", L""},
      {L"Purrnote 2025-03-14 09-05-07", L""},
      {L"Рабочие", L""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << '"' << std::filesystem::path(row.folder).string() << '"');
    EXPECT_EQ(groupedRecordingName(destination / row.folder), row.grouped);
  }
  // The last element counts, also when the path ends with a separator.
  EXPECT_EQ(groupedRecordingName(L"D:\\x\\2025-03-14 09-05-07\\"), L"2025-03-14 09-05-07.wav");
  EXPECT_EQ(groupedRecordingName(L"2025-03-14 09-05-07\\Записи"), L"");
  EXPECT_EQ(groupedRecordingName(L"D:\\"), L"");
}

TEST(RecordingNames, CompatibleRecordingNamesOfBothEditions) {
  struct Case {
    std::wstring relative;  // below the destination
    bool compatible;
  };
  const Case cases[] = {
      {L"2025-03-14 09-05-07\\2025-03-14 09-05-07.wav", true},
      {L"2025-03-14 09-05-07\\2025-03-14 09-05-07.WAV", false},
      {L"2025-03-14 09-05-07\\2025-03-14 09-05-07.recording.wav", false},
      {L"2025-03-14 09-05-07\\2025-03-14 09-05-08.wav", false},
      {L"2025-03-14 09-05-07\\встреча.wav", false},
      {L"2025-03-14 09-05-07\\2025-03-14 09-05-07", false},
      {L"2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 3F2A91C0.wav", true},
      {L"2025-03-14 09-05-07 3f2a91c0\\2025-03-14 09-05-07 3f2a91c0.wav", true},
      // The file must carry the folder's name exactly, in the folder's case.
      {L"2025-03-14 09-05-07 3f2a91c0\\2025-03-14 09-05-07 3F2A91C0.wav", false},
      // A WAV lying directly in a destination is not in a recording folder.
      {L"2025-03-14 09-05-07.wav", false},
      // macOS edition.
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m01s 3F2A91C0.wav", true},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 99h59m59s 3F2A91C0.wav", true},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 3F2A91C0.wav", true},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m01s 00000000.wav", false},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h60m01s 3F2A91C0.wav", false},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m60s 3F2A91C0.wav", false},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 0h00m01s 3F2A91C0.wav", false},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m01s 3f2a91c0.wav", false},
      {L"Purrnote 2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m01s 3F2A91C0.WAV", false},
      // The duration form belongs to macOS-edition folders only.
      {L"2025-03-14 09-05-07 3F2A91C0\\2025-03-14 09-05-07 00h00m01s 3F2A91C0.wav", false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << '"' << std::filesystem::path(row.relative).string() << '"');
    EXPECT_EQ(compatibleRecordingName(destination / row.relative), row.compatible);
  }
}

TEST(RecordingNames, NativeHeaderIsRecognisedByItsFormatFieldsOnly) {
  // 44-byte header of a native stereo file.
  const std::string stereo(
      "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00\xc0\x5d\x00\x00"
      "\x00\x77\x01\x00\x04\x00\x10\x00"
      "data\x00\x00\x00\x00",
      44);
  const auto with = [&](std::size_t at, std::string_view bytes) {
    std::string changed = stereo;
    changed.replace(at, bytes.size(), bytes);
    return changed;
  };
  struct Case {
    const char* what;
    std::string bytes;
    int channels;
  };
  const Case cases[] = {
      {"stereo", stereo, 2},
      {"mono", with(22, std::string("\x01\x00", 2)), 1},
      {"only the first 36 bytes", stereo.substr(0, 36), 2},
      {"35 bytes", stereo.substr(0, 35), 0},
      {"sizes and rates in between are not looked at", with(4, std::string(4, '\xff')), 2},
      {"48 kHz", with(24, std::string("\x80\xbb\x00\x00", 4)), 0},
      {"24-bit samples", with(34, std::string("\x18\x00", 2)), 0},
      {"float samples", with(20, std::string("\x03\x00", 2)), 0},
      {"three channels", with(22, std::string("\x03\x00", 2)), 0},
      {"no channels", with(22, std::string("\x00\x00", 2)), 0},
      {"RIFX", with(0, "RIFX"), 0},
      {"no fmt chunk first", with(12, "LIST"), 0},
      {"empty", std::string(), 0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(nativeWavHeaderChannels(row.bytes), row.channels);
  }
}

}  // namespace
}  // namespace purrnote
