/*
 * Builds real WAV, transcript and speaker files in a scratch folder, runs recordingDetails on them
 * and checks the digest, duration, status words and paths it returns. The digest ties the pieces
 * together: it names the result folders and is repeated inside the result files, so a test must
 * hash the exact bytes it wrote before it can place a result for them. Results that do not fit
 * lead to a status such as "missing", "incomplete" or "unavailable", while an unusable WAV or
 * result folder makes the call fail with a message.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storage/files.h"
#include "library/recording_details.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript.h"
#include "storage/transcript_package.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::oneSecondWav;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

using testing::failureOf;

// The default duration of 1.0 matches the one-second WAVs used here. A draft with another length
// would not belong to the recording, as the "another duration" case below shows.
TranscriptDraft monoDraft(const std::string& sha, double duration = 1.0) {
  return {sha, false, duration, {{0.0, 0.5, "Привет", "mono"}}};
}

// Segments are pasted in as raw JSON and nothing is escaped, so a caller can pass out-of-range
// numbers or leave a key out. The duration is fixed at 1.0, which segment ends are measured
// against.
std::string speakerFile(const std::string& sha, const std::string& source, const std::string& segments,
                        const std::string& layout = "mono") {
  return "{\"duration\": 1.0, \"layout\": \"" + layout +
         "\", \"model\": \"m\", \"modelRevision\": \"r\", \"schemaVersion\": 1, \"segments\": [" + segments +
         "], \"source\": \"" + source + "\", \"sourceSHA256\": \"" + sha + "\"}";
}

// One loose WAV in a scratch folder, with its Transcripts and Speakers folders made on demand.
class DetailsTest : public ::testing::Test {
 protected:
  // The digest is taken after the write because it must describe the bytes on disk. A test that
  // changes the WAV has to compute its own digest, since sha is not refreshed.
  void SetUp() override {
    writeAll(wav, oneSecondWav(7));
    sha = hashFile(wav, {});
  }
  // Only forms the path. Tests create the folder themselves, because its absence, an empty folder
  // and a plain file in its place are separate cases.
  std::filesystem::path transcripts() const { return folder / L"Transcripts"; }
  std::filesystem::path speakers() const { return folder / L"Speakers" / utf16(sha); }
  void makeSpeakers(const std::string& content) const {
    // Creating folders that already exist is no error, so a test can call this repeatedly to swap
    // one speaker file for the next.
    std::filesystem::create_directories(speakers());
    writeAll(speakers() / L"diarization.json", content);
  }

  // Must stay declared before wav: members are initialised in declaration order, and the
  // initialiser of wav uses folder.
  ScratchFolder folder;
  std::filesystem::path wav = folder / L"Встреча.wav";
  std::string sha;
};

// Status fields are compared with EXPECT_STREQ because they are C strings; EXPECT_EQ would compare
// pointers. With no result folders present both statuses are "missing" and both result paths stay
// empty.
TEST_F(DetailsTest, DigestAndDurationOfAPlainWav) {
  const RecordingDetails details = recordingDetails(wav);
  EXPECT_EQ(details.sourceSHA256, sha);
  EXPECT_EQ(details.duration, 1.0);
  EXPECT_STREQ(details.transcript, "missing");
  EXPECT_STREQ(details.diarization, "missing");
  EXPECT_TRUE(details.transcriptDirectory.empty());
  EXPECT_TRUE(details.diarizationFile.empty());

  // Two channels of 24 bits make 6 bytes per frame, so one second at 48000 Hz is 288000 bytes. The
  // 144000 bytes written here are therefore half a second.
  writeAll(folder / L"stereo.wav", wavBytes(2, 48000, 24, 48000 * 6 / 2));
  EXPECT_DOUBLE_EQ(recordingDetails(folder / L"stereo.wav").duration, 0.5);
}

// Walks one recording through the statuses in turn. Each stage removes or restores what the
// previous one changed, so that a status can be traced to a single cause.
TEST_F(DetailsTest, TranscriptStatusFollowsThePackageVerdicts) {
  // An existing but empty Transcripts folder counts the same as none.
  privateDirectory(transcripts());
  EXPECT_STREQ(recordingDetails(wav).transcript, "missing");

  // A single legacy file named by the digest that passes the transcript checks.
  writeAll(transcripts() / utf16(sha + ".json"), transcriptJSON(monoDraft(sha).segments, 1.0, sha, false));
  EXPECT_STREQ(recordingDetails(wav).transcript, "incomplete");
  // The legacy file has to go before the package is exported, or the "ready" below would be
  // reached with both forms present.
  std::filesystem::remove(transcripts() / utf16(sha + ".json"));

  const auto package = transcripts() / utf16(sha);
  exportDraft(package, monoDraft(sha));
  RecordingDetails details = recordingDetails(wav);
  EXPECT_STREQ(details.transcript, "ready");
  // The expected path starts from checkedDirectory, so the comparison uses the folder form that
  // function returns and not the scratch folder's own spelling.
  EXPECT_EQ(details.transcriptDirectory, checkedDirectory(folder.path()) / L"Transcripts" / utf16(sha));

  const std::string srt = readAll(package / L"transcript.srt");
  // One extra newline in the subtitles is enough to lose "ready". The JSON still fits the
  // recording, so the package is "incomplete" and not "missing", and its directory is no longer
  // reported.
  writeAll(package / L"transcript.srt", srt + "\n");
  details = recordingDetails(wav);
  EXPECT_STREQ(details.transcript, "incomplete");
  EXPECT_TRUE(details.transcriptDirectory.empty());
  // Restores the subtitles so that the cases below differ from a ready package in transcript.json
  // alone.
  writeAll(package / L"transcript.srt", srt);

  // Transcripts that belong to some other recording: 2.0 seconds against 1.0, a different digest
  // of the usual 64 characters, or stereo against a one-channel file. A misfit here means
  // "missing", whereas damaged subtitles beside a fitting JSON mean "incomplete".
  const std::pair<const char*, std::string> foreign[] = {
      {"another duration", transcriptJSON(monoDraft(sha).segments, 2.0, sha, false)},
      {"another source", transcriptJSON(monoDraft(sha).segments, 1.0, std::string(64, 'a'), false)},
      {"a stereo layout", transcriptJSON({{0.0, 0.5, "Привет", "mic"}}, 1.0, sha, true)},
  };
  for (const auto& [name, json] : foreign) {
    SCOPED_TRACE(name);
    writeAll(package / L"transcript.json", json);
    EXPECT_STREQ(recordingDetails(wav).transcript, "missing");
  }
}

// A folder where a result file belongs made `recordings show` fail with "Не удалось прочитать файл
// результата.": the open of the result file failed before its directory check could run. A folder
// in a file's place reads as an empty file, so the package is simply not there.
TEST_F(DetailsTest, AFolderWhereAResultFileBelongsReadsAsNoTranscript) {
  struct Case {
    // Shown by SCOPED_TRACE, so a failure inside the loop tells which row it came from.
    const char* name;
    // Where a directory is put in place of the result file.
    std::filesystem::path folder;
    bool package;  // the rest of a complete package is there
    const char* status;
  };
  const Case cases[] = {
      {"package json", transcripts() / utf16(sha) / L"transcript.json", false, "missing"},
      {"package subtitles", transcripts() / utf16(sha) / L"transcript.srt", true, "incomplete"},
      {"legacy json", transcripts() / utf16(sha + ".json"), false, "missing"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The exported subtitles are a real file, which must be deleted before a directory can take
    // its name. The other rows need no package, because the directory stands where the JSON itself
    // would be.
    if (row.package) {
      std::filesystem::create_directories(transcripts());
      exportDraft(transcripts() / utf16(sha), monoDraft(sha));
      std::filesystem::remove(row.folder);
    }
    std::filesystem::create_directories(row.folder);
    EXPECT_EQ(readResultFile(row.folder), "");
    // failureOf gives an empty string when nothing was thrown. Running the status check inside it
    // turns an exception into a readable mismatch and lets the remaining rows run.
    EXPECT_EQ(failureOf([&] { EXPECT_STREQ(recordingDetails(wav).transcript, row.status); }), "");
    // Clears the whole tree so that the next row does not inherit this row's package or directory.
    std::filesystem::remove_all(transcripts());
  }
}

// A package may lie in Transcripts itself and not only in a subfolder named by the digest. The
// reported directory is then Transcripts.
TEST_F(DetailsTest, APackageDirectlyInTranscriptsIsReady) {
  exportDraft(transcripts(), monoDraft(sha));
  const RecordingDetails details = recordingDetails(wav);
  EXPECT_STREQ(details.transcript, "ready");
  EXPECT_EQ(details.transcriptDirectory, checkedDirectory(folder.path()) / L"Transcripts");
}

// Unlike a directory in place of a result file, a file in place of the result folder is an error
// and not a "missing" status.
TEST_F(DetailsTest, TranscriptsThatIsNoFolderFailsTheExamination) {
  writeAll(transcripts(), "file");
  EXPECT_EQ(failureOf([&] { recordingDetails(wav); }), "Папка результата недоступна.");
}

// The folder named by the digest marks the boundary: without it the status is "missing", and once
// it exists anything but a valid diarization.json inside gives "unavailable".
TEST_F(DetailsTest, SpeakerStatusIsReadyOnlyForAValidFile) {
  std::filesystem::create_directories(folder / L"Speakers");
  EXPECT_STREQ(recordingDetails(wav).diarization, "missing");
  std::filesystem::create_directories(speakers());
  EXPECT_STREQ(recordingDetails(wav).diarization, "unavailable");

  makeSpeakers(speakerFile(sha, "mono", "{\"end\": 1, \"speaker\": 1, \"start\": 0}"));
  const RecordingDetails details = recordingDetails(wav);
  EXPECT_STREQ(details.diarization, "ready");
  EXPECT_EQ(details.diarizationFile,
            checkedDirectory(folder.path()) / L"Speakers" / utf16(sha) / L"diarization.json");
  // The two statuses are independent: a valid speaker file does not change the transcript status.
  EXPECT_STREQ(details.transcript, "missing");

  // Covers speaker numbers that are not positive integers, bad time ranges, fields that contradict
  // the WAV, and unparsable text. The "no model" JSON is spelled out because speakerFile writes
  // that key on every call.
  const std::pair<const char*, std::string> broken[] = {
      {"speaker 0", speakerFile(sha, "mono", "{\"end\": 1, \"speaker\": 0, \"start\": 0}")},
      {"speaker 1.5", speakerFile(sha, "mono", "{\"end\": 1, \"speaker\": 1.5, \"start\": 0}")},
      {"start equals end", speakerFile(sha, "mono", "{\"end\": 0.5, \"speaker\": 1, \"start\": 0.5}")},
      {"negative start", speakerFile(sha, "mono", "{\"end\": 0.5, \"speaker\": 1, \"start\": -0.1}")},
      {"end beyond duration", speakerFile(sha, "mono", "{\"end\": 1.002, \"speaker\": 1, \"start\": 0}")},
      {"no end", speakerFile(sha, "mono", "{\"speaker\": 1, \"start\": 0}")},
      {"source mac for mono", speakerFile(sha, "mac", "")},
      {"stereo layout", speakerFile(sha, "mono", "", "purrnote-stereo")},
      {"another digest", speakerFile(std::string(64, 'b'), "mono", "")},
      {"no model",
       "{\"duration\": 1.0, \"layout\": \"mono\", \"modelRevision\": \"r\", \"schemaVersion\": 1, "
       "\"segments\": [], \"source\": \"mono\", \"sourceSHA256\": \"" +
           sha + "\"}"},
      {"not JSON", "{"},
      {"empty", ""},
  };
  for (const auto& [name, content] : broken) {
    SCOPED_TRACE(name);
    makeSpeakers(content);
    EXPECT_STREQ(recordingDetails(wav).diarization, "unavailable");
  }
  // An end of 1.0005 passes for a duration of 1.0 while 1.002 above does not, so the check has a
  // small tolerance that lies between those two overshoots.
  makeSpeakers(speakerFile(sha, "mono", "{\"end\": 1.0005, \"speaker\": 2, \"start\": 0.25}"));
  EXPECT_STREQ(recordingDetails(wav).diarization, "ready");
}

TEST_F(DetailsTest, AMonoPackageFitsATwoChannelFileOnlyWhenItIsNoNativeRecording) {
  // Two channels, 24 kHz 16-bit: native format. Loose it may carry a mono package, in its own
  // recording folder it may not.
  const std::string stereo = wavBytes(2, 24000, 16, 96000, 5);
  // The 96000 bytes are one second: 24000 frames of 4 bytes. That equals the duration in
  // monoDraft, so length cannot be the reason for a refusal below.
  const std::string stereoSha = hashBytes(stereo);
  const auto loose = folder / L"imported.wav";
  writeAll(loose, stereo);
  privateDirectory(transcripts());
  exportDraft(transcripts() / utf16(stereoSha), monoDraft(stereoSha));
  EXPECT_STREQ(recordingDetails(loose).transcript, "ready");

  // The folder and the WAV inside share one name, which makes this the recording's own folder. Its
  // bytes and digest equal those of the loose file, so only the location differs.
  const auto own = folder / L"2026-12-08 09-00-00";
  std::filesystem::create_directory(own);
  writeAll(own / L"2026-12-08 09-00-00.wav", stereo);
  exportDraft(own / L"Transcripts", monoDraft(stereoSha));
  EXPECT_STREQ(recordingDetails(own / L"2026-12-08 09-00-00.wav").transcript, "missing");
}

TEST_F(DetailsTest, SpeakerFilesOfTwoChannelFilesFollowHowTheyWereAnalysed) {
  // A native stereo recording is analysed on its computer sound; a two-channel file that is no
  // native recording as one mixed channel, so its speaker file says "mono".
  const std::string stereo = wavBytes(2, 24000, 16, 96000, 5);
  const std::string stereoSha = hashBytes(stereo);
  const auto loose = folder / L"imported.wav";
  writeAll(loose, stereo);
  const auto own = folder / L"2026-12-08 09-00-00";
  std::filesystem::create_directory(own);
  writeAll(own / L"2026-12-08 09-00-00.wav", stereo);
  const std::string segment = "{\"end\": 1, \"speaker\": 1, \"start\": 0}";
  // Both locations use the same digest folder name, so the directory passed in decides which WAV
  // the content applies to. A later call for the same directory replaces the earlier content.
  const auto store = [&](const std::filesystem::path& in, const std::string& content) {
    std::filesystem::create_directories(in / L"Speakers" / utf16(stereoSha));
    writeAll(in / L"Speakers" / utf16(stereoSha) / L"diarization.json", content);
  };
  // The loose file accepts a mono layout with source "mono" and a stereo layout with source "mac".
  // Mixing the two, "mac" under a mono layout, is refused.
  store(folder.path(), speakerFile(stereoSha, "mono", segment));
  EXPECT_STREQ(recordingDetails(loose).diarization, "ready");
  store(folder.path(), speakerFile(stereoSha, "mac", segment, "purrnote-stereo"));
  EXPECT_STREQ(recordingDetails(loose).diarization, "ready");
  store(folder.path(), speakerFile(stereoSha, "mac", segment));
  EXPECT_STREQ(recordingDetails(loose).diarization, "unavailable");

  // In its own folder the same audio takes the stereo form, and the mono form that was ready for
  // the loose file becomes "unavailable".
  store(own, speakerFile(stereoSha, "mac", segment, "purrnote-stereo"));
  EXPECT_STREQ(recordingDetails(own / L"2026-12-08 09-00-00.wav").diarization, "ready");
  store(own, speakerFile(stereoSha, "mono", segment));
  EXPECT_STREQ(recordingDetails(own / L"2026-12-08 09-00-00.wav").diarization, "unavailable");
}

TEST_F(DetailsTest, BusyOrMissingFilesCannotBeExamined) {
  // The handle itself shares reading and writing, so the refusal comes from the examination not
  // accepting an open writer.
  const HANDLE writer = CreateFileW(wav.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(failureOf([&] { recordingDetails(wav); }), "Исходный WAV недоступен или открыт на запись.");
  // Released before the next checks, which use other paths and must fail for their own reasons.
  CloseHandle(writer);
  EXPECT_EQ(failureOf([&] { recordingDetails(folder / L"нет.wav"); }),
            "Исходный WAV недоступен или открыт на запись.");
  std::filesystem::create_directory(folder / L"папка.wav");
  EXPECT_EQ(failureOf([&] { recordingDetails(folder / L"папка.wav"); }),
            "Исходный WAV недоступен или открыт на запись.");
  // With the parent folder absent, the message is about the folder and not the WAV.
  EXPECT_EQ(failureOf([&] { recordingDetails(folder / L"нет" / L"x.wav"); }),
            "Папка недоступна или является ссылкой.");
  // The file opens normally, but 100 bytes cannot hold the second of sound it was cut from, so it
  // is the format check that fails.
  writeAll(folder / L"bad.wav", oneSecondWav().substr(0, 100));
  EXPECT_EQ(failureOf([&] { recordingDetails(folder / L"bad.wav"); }),
            "WAV обрезан или содержит неподдерживаемый PCM.");
}

}  // namespace
}  // namespace purrnote
