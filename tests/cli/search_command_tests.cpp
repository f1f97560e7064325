/*
 * Runs the search command over two scratch destinations holding real WAVs with exported
 * transcripts, and checks its JSON. A test calls record to lay down a recording and then run,
 * which passes the same index path and destinations each time. Malformed commands must fail before
 * an index file appears, and one hit is compared as complete output text to fix its fields and
 * formatting.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cli/search_command.h"
#include "foundation/text.h"
#include "storage/files.h"
#include "storage/json_output.h"
#include "storage/sha256.h"
#include "storage/transcript_package.h"
#include "tests/support/failures.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::failureOf;
using testing::ScratchFolder;

constexpr char usage[] = "search QUERY [--folder 1|2] [--limit N] [--json]";

class SearchCommand : public ::testing::Test {
 protected:
  // Creates the destinations but not the folder for the index, so no index file exists before the
  // first search.
  void SetUp() override {
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(personal);
  }

  // Names the WAV after its folder. The name length is passed as the WAV's sample argument; both
  // names used below have 19 characters, so path and text are what tell the recordings apart.
  void record(const std::filesystem::path& destination, const std::wstring& name, const std::string& line) {
    const std::filesystem::path folder = destination / name;
    std::filesystem::create_directories(folder);
    const std::filesystem::path wav = folder / (name + L".wav");
    testing::writeAll(wav, testing::oneSecondWav(static_cast<char>(name.size())));
    testing::setFileTime(wav, 2026, 12, 8, 13, 0);
    TranscriptDraft draft;
    // The hash is taken after the WAV is written, so that the transcript refers to the bytes on
    // disk.
    draft.sourceSHA256 = hashFile(wav, {});
    draft.duration = 1.0;
    // The segment lies inside the one-second duration set above, and its times come back as start
    // and end in the hit.
    draft.segments = {{0.25, 0.75, line, "mono"}};
    exportDraft(folder / L"Transcripts", draft);
  }

  nlohmann::json run(const std::vector<std::wstring>& arguments) {
    return searchCommand(index, work, personal, arguments);
  }

  // Must stay the first member: members are initialised in order of declaration, and the paths
  // below are built from it.
  ScratchFolder scratch;
  std::filesystem::path work = scratch / L"work";
  std::filesystem::path personal = scratch / L"personal";
  std::filesystem::path index = scratch / L"Index" / L"search.sqlite3";
};

TEST_F(SearchCommand, MalformedCommandsAreUsageErrors) {
  // Exactly one non-empty query is required, so two bare words are an error and not a phrase.
  // "--json2" is not taken for the --json flag and is no valid folder number either.
  const std::vector<std::vector<std::wstring>> cases = {
      {},
      {L"--json"},
      {L""},
      {L"--folder", L"1"},
      {L"бюджет", L"план"},
      {L"бюджет", L"--limit"},
      {L"бюджет", L"--limit", L"0"},
      {L"бюджет", L"--limit", L"201"},
      {L"бюджет", L"--limit", L"5x"},
      {L"бюджет", L"--folder", L"3"},
      {L"бюджет", L"--folder", L"--json2"},
      {L"бюджет", L"--folder", L"1", L"--folder", L"2"},
      {L"бюджет", L"--query", L"x"},
      {L"бюджет", L"--Limit", L"5"},
  };
  for (const auto& arguments : cases) {
    std::wstring trace;
    for (const auto& argument : arguments) trace += argument + L" ";
    SCOPED_TRACE(utf8(trace));
    EXPECT_EQ(failureOf([&] { run(arguments); }), usage);
  }
  EXPECT_FALSE(std::filesystem::exists(index));
}

TEST_F(SearchCommand, PrintsEachHitWithItsRecording) {
  record(work, L"2026-12-08 09-00-00", "Бюджет утверждён.");
  record(personal, L"2026-12-09 09-00-00", "Без бюджета никак.");
  // The lower-case query finds both the capitalised "Бюджет" and the longer form "бюджета". As
  // with recordings, --json may stand before the query and a number may carry a plus sign.
  const nlohmann::json both = run({L"--json", L"бюджет", L"--limit", L"+5"});
  ASSERT_EQ(both["hits"].size(), 2u);
  EXPECT_EQ(both["schemaVersion"], 1);
  EXPECT_EQ(both["unavailableFolders"], nlohmann::json::array());

  const nlohmann::json second = run({L"бюджет", L"--folder", L"2", L"--json"});
  ASSERT_EQ(second["hits"].size(), 1u);
  const std::wstring wav =
      displayPath(checkedDirectory(personal)) + L"\\2026-12-09 09-00-00\\2026-12-09 09-00-00.wav";
  // Marks are byte offsets into the UTF-8 text, with the end exclusive. "Без " takes 3 × 2 + 1 = 7
  // bytes and "бюджета" takes 7 × 2 = 14, giving 7 to 21, so the whole matched word is marked and
  // not just the six letters typed.
  const std::string expected =
      "{\n"
      "  \"hits\": [\n"
      "    {\n"
      "      \"end\": 0.75,\n"
      "      \"marks\": [\n"
      "        [\n"
      "          7,\n"
      "          21\n"
      "        ]\n"
      "      ],\n"
      "      \"recording\": {\n"
      "        \"date\": \"2026-12-08T13:00:00Z\",\n"
      "        \"folder\": 2,\n"
      "        \"folderName\": \"Личные\",\n"
      "        \"id\": \"" +
      hashBytes(utf8(wav)) +
      "\",\n"
      "        \"name\": \"2026-12-09 09-00-00.wav\",\n"
      "        \"wav\": " +
      testing::jsonString(utf8(wav)) +
      "\n"
      "      },\n"
      "      \"source\": \"mono\",\n"
      "      \"speaker\": \"\",\n"
      "      \"start\": 0.25,\n"
      "      \"text\": \"Без бюджета никак.\",\n"
      "      \"title\": \"\"\n"
      "    }\n"
      "  ],\n"
      "  \"schemaVersion\": 1,\n"
      "  \"unavailableFolders\": []\n"
      "}\n";
  EXPECT_EQ(outputText(second), expected);

  // These characters have special meaning in SQLite full-text queries. Typed by a user they must
  // give no hits, not a syntax error.
  EXPECT_EQ(run({L"\"(*:^"})["hits"], nlohmann::json::array());
  const std::vector<std::wstring> query = {L"бюджет"};
  // An empty destination path is reported as unavailable while the other folder is still searched.
  EXPECT_EQ(searchCommand(index, work, L"", query)["unavailableFolders"], nlohmann::json::array({2}));
}

}  // namespace
}  // namespace purrnote
