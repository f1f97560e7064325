// Reading the meeting package the way the transcript window does, and its speaker review.
#include "tests/export/export_fixture.h"

#include <stdexcept>

#include "foundation/text.h"
#include "speakers/review.h"
#include "storage/transcript_package.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

namespace {

constexpr char meetingSHA256[] = "3f5a0c1e2d4b6a8c9e7f1d3b5a7c9e1f2d4b6a8c0e2f4a6c8e0b2d4f6a8c0e2f";

}  // namespace

std::filesystem::path exportFixtures() {
  return std::filesystem::path(L"Z:" + utf16(PURRNOTE_EXPORT_FIXTURES));
}

std::string fixtureFile(const std::wstring& name) {
  const std::string bytes = readAll(exportFixtures() / name);
  if (bytes.empty()) throw std::runtime_error("fixture file missing or empty: " + utf8(name));
  return bytes;
}

MeetingFixture meetingFixture() {
  MeetingFixture fixture;
  const bool complete = hasCompleteTranscript(exportFixtures() / L"meeting", meetingSHA256, &fixture.content);
  if (!complete) throw std::runtime_error("the fixture package does not verify");
  // Two voices in the computer sound: the first covers the first line, the second the next; the
  // line at 13 s is heard in neither.
  SpeakerAnalysis analysis{meetingSHA256, "", "", 75.5, true, {{1.4, 6.1, 0}, {6.4, 12.3, 1}}};
  fixture.labels = reviewSpeakers(analysis, fixture.content.segments,
                                  {{1, "Ирина"}, {2, "Анна Петрова"}, {3, "Борис <Б.> & Co"}})
                       .labels;
  fixture.exported = exportedTranscript("Планёрка <отдел> & «бюджет»", "04.01.2027 10:15",
                                        fixture.content.duration, fixture.content.segments,
                                        fixture.content.macLabels, fixture.content.caveat, fixture.labels);
  return fixture;
}

}  // namespace purrnote::testing
