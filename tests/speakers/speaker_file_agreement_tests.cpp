// The recordings command and the speaker worker read the same stored speaker files and give the
// same answer on each.
#include <gtest/gtest.h>

#include <string>

#include "foundation/text.h"
#include "library/recording_details.h"
#include "speakers/diarization.h"
#include "storage/sha256.h"
#include "tests/speakers/speaker_fixtures.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using testing::appendTone;
using testing::failureOf;
using testing::ScratchFolder;
using testing::writeAll;

// A file of the format with the given segments; model and revision as JSON text.
std::string speakerFile(const std::string& sha, const std::string& segments,
                        const std::string& model = "\"m\"", const std::string& revision = "\"r\"") {
  // The pieces go in as raw JSON, neither escaped nor checked, which lets a case put a number
  // where the format wants text. The duration is fixed at 10 seconds, and the end times in the
  // cases are measured against it.
  return "{\"duration\": 10.0, \"layout\": \"mono\", \"model\": " + model +
         ", \"modelRevision\": " + revision + ", \"schemaVersion\": 1, \"segments\": [" + segments +
         "], \"source\": \"mono\", \"sourceSHA256\": \"" + sha + "\"}";
}

// The speaker is passed as JSON text and not as an integer, so 1.0, a quoted number or a value too
// large for 64 bits reaches both readers exactly as written.
std::string segmentOf(const std::string& speaker) {
  return "{\"end\": 2.5, \"speaker\": " + speaker + ", \"start\": 0.5}";
}

// Each case stores one file where both readers look for it, then asks them in turn. The test
// installs nothing in appData, so an accepted file has to satisfy the worker by itself.
TEST(SpeakerFiles, TheRecordingsCommandAndTheWorkerAgree) {
  const ScratchFolder folder, appData;
  const std::filesystem::path wav = folder / L"call.wav";
  std::vector<std::int16_t> samples;
  // Ten seconds of sound, the same length as the duration that speakerFile writes.
  appendTone(samples, 200, 10);
  testing::writeWav(wav, samples);
  const TranscriptContent content = testing::transcribe(wav, false, false, {{0.5, 2.5, "Реплика", "mono"}});
  const std::string sha = content.sourceSHA256;
  // The digest names the result folder, stands inside the file and is handed to the worker, so it
  // must be that of the WAV on disk before any case means something.
  ASSERT_EQ(sha, hashFile(wav, {}));

  // The numbers sit at the edges of integer types: 2147483647 is the largest signed 32-bit value,
  // while 4294967297 is 2^32 + 1 and -4294967295 is 1 - 2^32, both of which become 1 when cut to
  // 32 bits. The two end times put the slack past the duration between 0.5 and 2 ms.
  struct Case {
    const char* what;
    std::string file;
    bool accepted;
  } cases[] = {
      {"speaker 1", speakerFile(sha, segmentOf("1")), true},
      {"speaker 2147483647", speakerFile(sha, segmentOf("2147483647")), true},
      {"speaker 2147483648", speakerFile(sha, segmentOf("2147483648")), false},
      {"speaker 4294967297 (1 once wrapped)", speakerFile(sha, segmentOf("4294967297")), false},
      {"speaker 18446744073709551615", speakerFile(sha, segmentOf("18446744073709551615")), false},
      {"speaker 18446744073709551616 (a float to the parser)",
       speakerFile(sha, segmentOf("18446744073709551616")), false},
      {"speaker 0", speakerFile(sha, segmentOf("0")), false},
      {"speaker -1", speakerFile(sha, segmentOf("-1")), false},
      {"speaker -4294967295 (1 once wrapped)", speakerFile(sha, segmentOf("-4294967295")), false},
      {"speaker 1.0", speakerFile(sha, segmentOf("1.0")), false},
      {"speaker as text", speakerFile(sha, segmentOf("\"1\"")), false},
      {"no segments", speakerFile(sha, ""), true},
      {"a segment that is no object", speakerFile(sha, "[0.5, 2.5, 1]"), false},
      {"a segment without an end", speakerFile(sha, "{\"speaker\": 1, \"start\": 0.5}"), false},
      {"an end as text", speakerFile(sha, "{\"end\": \"2.5\", \"speaker\": 1, \"start\": 0.5}"), false},
      {"an end past the duration", speakerFile(sha, "{\"end\": 10.002, \"speaker\": 1, \"start\": 0.5}"),
       false},
      {"an end just inside the slack", speakerFile(sha, "{\"end\": 10.0005, \"speaker\": 1, \"start\": 0.5}"),
       true},
      {"a model that is no text", speakerFile(sha, segmentOf("1"), "1"), false},
      {"an empty revision", speakerFile(sha, segmentOf("1"), "\"m\"", "\"\""), false},
      {"another digest", speakerFile(std::string(64, 'b'), segmentOf("1")), false},
      {"not an object", "[1]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path result = folder / L"Speakers" / utf16(sha);
    // Starting from an empty folder keeps one case's file from deciding the next case.
    std::filesystem::remove_all(folder / L"Speakers");
    std::filesystem::create_directories(result);
    writeAll(result / L"diarization.json", c.file);

    const RecordingDetails details = recordingDetails(wav);
    // With a stored result the worker stops before it would need the engine.
    const std::string worker = failureOf([&] { analyzeSpeakers(wav, false, appData.path(), sha); });
    // Both answers are held against the same flag, so a disagreement between the readers fails at
    // least one line. An empty failure text means the worker finished without an error.
    EXPECT_EQ(std::string(details.diarization), c.accepted ? "ready" : "unavailable");
    EXPECT_EQ(worker.empty(), c.accepted) << worker;
  }
}

}  // namespace
}  // namespace purrnote
