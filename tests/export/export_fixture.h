// The meeting fixture of the export tests: a stereo package on disk, reviewed against two named
// voices of the computer sound, with the user's own name on the microphone.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "export/exported_transcript.h"
#include "storage/transcript.h"

namespace purrnote::testing {

// tests/export/fixtures as the test program sees it.
std::filesystem::path exportFixtures();

struct MeetingFixture {
  TranscriptContent content;
  std::vector<std::string> labels;  // the speaker review's, one per segment
  ExportedTranscript exported;
};

// Throws when the package on disk does not verify.
MeetingFixture meetingFixture();

// The fixture file's bytes; throws when it is missing or empty.
std::string fixtureFile(const std::wstring& name);

}  // namespace purrnote::testing
