#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>

#include "storage/result_json.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "tests/support/child_process.h"
#include "tests/support/wine.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

const std::string sha = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

using testing::failureOf;

TranscriptDraft stereoDraft() {
  return {sha, true, 10.0, {{0.5, 2, "Первый", "microphone"}, {1, 3.5, "Второй", "mac"}}};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

size_t entriesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST(TranscriptPackage, PublishedPackageReadsBackComplete) {
  const ScratchFolder folder;
  const auto package = folder / L"Пакет";
  exportDraft(package, stereoDraft());
  EXPECT_EQ(entriesIn(folder.path()), 1u) << "no staging folder is left behind";

  TranscriptContent content;
  ASSERT_EQ(transcriptPackage(package, sha, {10.0, 2, false}, &content), completeTranscript);
  EXPECT_FALSE(content.macLabels);
  EXPECT_TRUE(content.stereo);
  EXPECT_EQ(content.caveat, builtInCaveat);
  EXPECT_EQ(content.sourceSHA256, sha);
  EXPECT_DOUBLE_EQ(content.duration, 10.0);
  ASSERT_EQ(content.segments.size(), 2u);
  EXPECT_EQ(content.segments[1].text, "Второй");
  EXPECT_EQ(content.segments[1].source, "mac");
  EXPECT_TRUE(hasCompleteTranscript(package, sha));
  EXPECT_FALSE(hasCompleteTranscript(package, std::string(64, 'f')));
  EXPECT_EQ(transcriptPackage(package, sha, {10.0, 1, false}), noTranscript) << "channel count differs";
  EXPECT_EQ(transcriptPackage(package, sha, {10.002, 2, false}), noTranscript) << "duration differs";
}

TEST(TranscriptPackage, OneChangedByteInTheTextMakesItIncomplete) {
  const ScratchFolder folder;
  const auto package = folder / L"p";
  exportDraft(package, stereoDraft());
  const auto text = package / L"transcript.txt";
  std::string bytes = readAll(text);
  bytes.back() = ' ';
  writeAll(text, bytes);
  EXPECT_EQ(transcriptPackage(package, sha, {}), incompleteTranscript);
  EXPECT_FALSE(hasCompleteTranscript(package, sha));
  DeleteFileW((package / L"transcript.srt").c_str());
  writeAll(text, transcriptText(stereoDraft().segments, false, false, {}));
  EXPECT_EQ(transcriptPackage(package, sha, {}), incompleteTranscript) << "missing SRT";
}

TEST(TranscriptPackage, MacLabelledPackageIsCompleteInItsOwnForm) {
  const ScratchFolder folder;
  const auto package = folder / L"mac";
  exportDraft(package, stereoDraft());
  const auto segments = stereoDraft().segments;
  for (const wchar_t* name : {L"transcript.txt", L"transcript.srt"}) DeleteFileW((package / name).c_str());
  writeAll(package / L"transcript.txt", transcriptText(segments, false, true, builtInCaveat));
  writeAll(package / L"transcript.srt", transcriptText(segments, true, true, {}));
  TranscriptContent content;
  ASSERT_EQ(transcriptPackage(package, sha, {}, &content), completeTranscript);
  EXPECT_TRUE(content.macLabels);
}

TEST(TranscriptPackage, StoredCaveatIsUsedToCompareTheText) {
  const ScratchFolder folder;
  const auto package = folder / L"caveat";
  exportDraft(package, stereoDraft());
  const auto json = package / L"transcript.json";
  writeAll(json, replaced(readAll(json), quote(builtInCaveat), "\"Другая оговорка.\""));
  EXPECT_EQ(transcriptPackage(package, sha, {}), incompleteTranscript);
  writeAll(package / L"transcript.txt",
           transcriptText(stereoDraft().segments, false, false, "Другая оговорка."));
  TranscriptContent content;
  EXPECT_EQ(transcriptPackage(package, sha, {}, &content), completeTranscript);
  EXPECT_EQ(content.caveat, "Другая оговорка.");
}

TEST(ReadTranscript, RejectsEveryBrokenHeaderAndSegment) {
  const ScratchFolder folder;
  const auto path = folder / L"transcript.json";
  const std::vector<Segment> segments = {{0.5, 2, "Раз", "mono"}, {3, 10, "Два", "mono"}};
  const std::string valid = transcriptJSON(segments, 10, sha, false);
  writeAll(path, valid);
  ASSERT_TRUE(readTranscript(path, sha, {10, 1, false}));

  const struct {
    const char* what;
    std::string json;
  } rows[] = {
      {"schema 2", replaced(valid, "\"schemaVersion\": 1", "\"schemaVersion\": 2")},
      {"schema as float", replaced(valid, "\"schemaVersion\": 1", "\"schemaVersion\": 1.0")},
      {"schema as text", replaced(valid, "\"schemaVersion\": 1", "\"schemaVersion\": \"1\"")},
      {"other digest", replaced(valid, sha, std::string(64, 'b'))},
      {"layout stereo", replaced(valid, "\"mono\",\n", "\"stereo\",\n")},
      {"duration 0", replaced(valid, "\"duration\": 10.000000", "\"duration\": 0")},
      {"duration over a week", replaced(valid, "\"duration\": 10.000000", "\"duration\": 604800.5")},
      {"duration as text", replaced(valid, "\"duration\": 10.000000", "\"duration\": \"10\"")},
      {"no segments", transcriptJSON({}, 10, sha, false)},
      {"start equals end", replaced(valid, "\"start\": 3.000000", "\"start\": 10.000000")},
      {"negative start", replaced(valid, "\"start\": 0.500000", "\"start\": -0.5")},
      {"end beyond duration", replaced(valid, "\"end\": 10.000000", "\"end\": 10.0011")},
      {"stereo source in mono", replaced(valid, "\"source\": \"mono\"", "\"source\": \"microphone\"")},
      {"blank text", replaced(valid, "\"Два\"", "\" \\t\\r\\n\"")},
      {"no review flag", replaced(valid, ", \"reviewRequired\": true}\n", "}\n")},
      {"review flag as text",
       replaced(valid, "\"reviewRequired\": true}\n", "\"reviewRequired\": \"yes\"}\n")},
      {"empty caveat", replaced(valid, quote(builtInCaveat), "\"\"")},
      {"model as number", replaced(valid, "\"ggml-large-v3-turbo-q5_0\"", "5")},
      {"segment as array", replaced(valid, "{\"start\": 0.5", "[]")},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"not an object", "[1, 2]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    DeleteFileW(path.c_str());
    writeAll(path, row.json);
    EXPECT_FALSE(readTranscript(path, sha, {10, 1, false}));
  }
  DeleteFileW(path.c_str());
  writeAll(path, replaced(valid, "\"end\": 10.000000", "\"end\": 10.0009"));
  EXPECT_TRUE(readTranscript(path, sha, {10, 1, false})) << "within a millisecond of the duration";
}

TEST(MatchesLayout, MonoPackageOfAForeignStereoFileNeedsTheCurrentModel) {
  const nlohmann::json mono = parseResult(transcriptJSON({{0, 1, "a", "mono"}}, 5, sha, false));
  EXPECT_TRUE(matchesLayout(mono, sha, {5, 2, true}));
  EXPECT_FALSE(matchesLayout(mono, sha, {5, 2, false})) << "native stereo recordings need the stereo layout";
  EXPECT_FALSE(matchesLayout(mono, sha, {5.0015, 2, true}));
  EXPECT_TRUE(matchesLayout(mono, sha, {0, 0, false})) << "zero channels skips duration and layout";

  nlohmann::json otherRevision = mono;
  otherRevision["modelRevision"] = std::string(64, 'c');
  EXPECT_FALSE(matchesLayout(otherRevision, sha, {5, 2, true}));
  EXPECT_TRUE(matchesLayout(otherRevision, sha, {5, 1, false}));
  nlohmann::json noModel = mono;
  noModel.erase("model");
  EXPECT_FALSE(matchesLayout(noModel, sha, {5, 2, true}));
}

std::string nested(int depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ParseResult, LimitsNesting) {
  EXPECT_NO_THROW(parseResult(nested(16)));
  EXPECT_EQ(failureOf([] { parseResult(nested(17)); }), "Слишком глубокая структура JSON.");
  EXPECT_EQ(failureOf([] { parseResult("{\"a\":" + nested(12) + "}", 12); }),
            "Слишком глубокая структура JSON.");
  EXPECT_THROW(parseResult(std::string(200000, '[')), std::exception);

  const ScratchFolder folder;
  const auto path = folder / L"transcript.json";
  writeAll(path, replaced(transcriptJSON({{0, 1, "a", "mono"}}, 5, sha, false), "\"reviewRequired\": true",
                          "\"reviewRequired\": true, \"extra\": " + nested(15)));
  EXPECT_FALSE(readTranscript(path, sha, {})) << "17 levels with the outer object and the segment list";
}

TEST(ReadResultFile, OversizedMissingAndEmptyFilesReadAsNothing) {
  const ScratchFolder folder;
  EXPECT_EQ(readResultFile(folder / L"нет"), "");
  EXPECT_EQ(readResultFile(folder / L"нет" / L"и этого"), "");
  writeAll(folder / L"empty", "");
  EXPECT_EQ(readResultFile(folder / L"empty"), "");
  writeAll(folder / L"small", "данные");
  EXPECT_EQ(readTranscriptFile(folder / L"small"), "данные");

  const auto package = folder / L"big";
  exportDraft(package, stereoDraft());
  const auto json = package / L"transcript.json";
  std::string bytes = readAll(json);
  bytes.insert(bytes.size() - 2, std::string(40 * 1024 * 1024, ' '));
  DeleteFileW(json.c_str());
  writeAll(json, bytes);
  EXPECT_EQ(readResultFile(json), "");
  EXPECT_EQ(transcriptPackage(package, sha, {}), noTranscript);
}

TEST(ResultDirectory, HoldsRealDirectoriesOnly) {
  const ScratchFolder folder;
  EXPECT_FALSE(resultDirectory(folder / L"нет"));
  EXPECT_TRUE(resultDirectory(folder.path()));
  writeAll(folder / L"file", "x");
  EXPECT_EQ(failureOf([&] { resultDirectory(folder / L"file"); }), "Папка результата недоступна.");
  EXPECT_FALSE(hasCompleteTranscript(folder / L"file", sha));
}

TEST(ExportDraft, RefusesAnExistingPackageAndLeavesItUntouched) {
  const ScratchFolder folder;
  const auto package = folder / L"Transcripts";
  exportDraft(package, stereoDraft());
  const std::string before = readAll(package / L"transcript.json");
  TranscriptDraft other = stereoDraft();
  other.segments[0].text = "Иначе";
  EXPECT_EQ(failureOf([&] { exportDraft(package, other); }), "Папка транскрипта уже есть или недоступна.");
  EXPECT_EQ(readAll(package / L"transcript.json"), before);
  EXPECT_EQ(entriesIn(folder.path()), 1u) << "the staging folder was removed";
  EXPECT_EQ(entriesIn(package), 3u);
  EXPECT_EQ(failureOf([&] { exportDraft(folder / L"нет" / L"p", other); }),
            "Не удалось создать отдельную папку Purrnote.");
}

TEST(ExportDraft, PublicationWaitsOutAScannerAndGivesUpOnAHoldThatNeverEnds) {
  using namespace std::chrono_literals;
  const ScratchFolder folder;
  // A scanner looking into the new package holds its staging folder without delete sharing.
  std::optional<testing::OtherProcessHold> hold;
  const auto scanned = [&](std::chrono::milliseconds duration) {
    return [&hold, duration](const std::filesystem::path& staging) {
      hold.emplace(staging, FILE_SHARE_READ | FILE_SHARE_WRITE, duration);
      ASSERT_TRUE(hold->held());
    };
  };
  exportDraft(folder / L"Transcripts", stereoDraft(), scanned(300ms));
  EXPECT_TRUE(hold->ended());
  EXPECT_EQ(transcriptPackage(folder / L"Transcripts", sha, {10.0, 2, false}), completeTranscript);
  EXPECT_EQ(entriesIn(folder.path()), 1u);

  EXPECT_EQ(failureOf([&] { exportDraft(folder / L"Другой", stereoDraft(), scanned(-1ms)); }),
            "Папка транскрипта уже есть или недоступна.");
  hold.reset();
  EXPECT_FALSE(std::filesystem::exists(folder / L"Другой"));
  EXPECT_EQ(transcriptPackage(folder / L"Transcripts", sha, {10.0, 2, false}), completeTranscript);
  // The held staging folder itself cannot be removed while held; its files are gone.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    if (entry.path().filename() == L"Transcripts") continue;
    EXPECT_TRUE(entry.path().filename().wstring().starts_with(L".purrnote-staging-"));
    EXPECT_EQ(entriesIn(entry.path()), 0u);
  }
}

TEST(SavedTranscript, FindsTheRecordingPackageOrTheOneNamedByContent) {
  const ScratchFolder folder;
  const auto audio = folder / L"2025-03-14 09-05-07.wav";
  writeAll(audio, "RIFF audio bytes");
  const std::string digest = hashBytes("RIFF audio bytes");
  EXPECT_EQ(savedTranscript(audio, true), L"") << "no Transcripts folder";

  const auto transcripts = folder / L"Transcripts";
  TranscriptDraft draft = stereoDraft();
  draft.sourceSHA256 = digest;
  exportDraft(transcripts, draft);
  TranscriptContent content;
  EXPECT_EQ(savedTranscript(audio, true, &content), transcripts.wstring());
  EXPECT_EQ(content.sourceSHA256, digest);
  EXPECT_EQ(savedTranscript(audio, false), L"") << "other files use a folder named by their digest";

  draft.stereo = false;
  for (Segment& segment : draft.segments) segment.source = "mono";
  exportDraft(transcripts / utf16(digest), draft);
  EXPECT_EQ(savedTranscript(audio, false, &content), (transcripts / utf16(digest)).wstring());
  EXPECT_FALSE(content.stereo);
  EXPECT_EQ(savedTranscript(folder / L"другой.wav", false), L"");
}

}  // namespace
}  // namespace purrnote
