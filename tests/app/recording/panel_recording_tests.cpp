// Recording through the panel end to end on the test sound server: a tone into the microphone and
// another played as PC sound land on their channels of the published WAV with the typed title;
// a panel killed while recording leaves a valid in-progress WAV that the next start publishes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "app/panel/panel_layout.h"
#include "capture/capture.h"
#include "library/titles.h"
#include "foundation/text.h"
#include "tests/app/support/panel_driver.h"
#include "tests/app/support/sound_server_fixture.h"
#include "tests/capture/render_player.h"
#include "tests/support/tones.h"
#include "tests/capture/wav_facts.h"
#include "tests/support/wine.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::click;
using testing::controlText;
using testing::eventually;
using testing::shown;

using testing::probedStatusLine;

// A published name also ends with ".recording.wav" minus nothing but its marker, so asking for
// ".wav" leaves the in-progress names out; otherwise one file could be counted as both. The size
// comparison demands at least one character before the suffix.
std::vector<std::filesystem::path> filesEndingWith(const std::filesystem::path& destination,
                                                   const std::wstring& suffix) {
  std::vector<std::filesystem::path> found;
  for (const auto& folder : testing::recordingFolders(destination))
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::wstring name = entry.path().filename().wstring();
      if (name.size() > suffix.size() && name.ends_with(suffix) &&
          (suffix != L".wav" || !name.ends_with(L".recording.wav")))
        found.push_back(entry.path());
    }
  return found;
}

// The panel runs as a process of its own, so a test can kill it and start another within the same
// fixture.
class PanelRecording : public testing::SoundServerPanelTest {
 protected:
  PanelRecording() : SoundServerPanelTest(testing::monitorExecutable(), L"") {}
};

// The 440 Hz tone goes into the microphone and belongs on the left channel; the 1000 Hz tone is
// played to the speakers and belongs on the right.
TEST_F(PanelRecording, ARecordingStartedFromThePanelHoldsBothTonesAndItsTitle) {
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.add(speakers,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 1000 * t)); });
  // Started before the panel, so both tones are already sounding when the recording begins.
  player.start();
  const HWND panel = start();
  ASSERT_NE(panel, nullptr);
  testing::startRecording(panel, L"Планёрка");
  // Three seconds leave a margin over the two seconds of sound demanded below.
  std::this_thread::sleep_for(3s);
  click(panel, control::record);
  // Wine's jittering packet times may mark a gap, which adds a second sentence.
  ASSERT_TRUE(eventually([&] { return probedStatusLine().starts_with(L"Запись сохранена"); }, 20s))
      << utf8(probedStatusLine());
  player.stop();
  EXPECT_EQ(controlText(panel, control::record), L"Начать запись");

  const auto published = filesEndingWith(work, L".wav");
  ASSERT_EQ(published.size(), 1u);
  EXPECT_TRUE(filesEndingWith(work, L".recording.wav").empty());
  EXPECT_EQ(recordingTitle(published[0]), L"Планёрка");
  const std::string file = testing::readAll(published[0]);
  // 48000 frames of 4 bytes are two seconds at 24000 Hz in stereo, so the file must exceed 192044
  // bytes. Fatal, because the tone measurements need that much sound.
  ASSERT_GT(file.size(), 44u + 48000u * 4);
  const testing::WavFacts facts = testing::wavFacts(file);
  EXPECT_EQ(facts.channels, 2);
  EXPECT_EQ(facts.rate, 24000u);
  EXPECT_EQ(facts.bits, 16);
  EXPECT_EQ(facts.dataSize, file.size() - 44);
  const auto [left, right] = testing::stereoChannels(file);
  // The yardstick for a perfect tone: a sine of amplitude 0.3 correlated over 480 samples gives
  // 0.3 * 480 / 2 = 72, squared 5184, for each whole block of 20 ms. With 72000 samples that is
  // 150 blocks and 777600; the integer division drops a partial block.
  const double full = static_cast<double>(left.size() / 480) * std::pow(0.3 * 480 / 2, 2);
  // A fifth of the ideal power leaves room for gaps and a late start, while the factor of 20 shows
  // that the other source did not leak into this channel.
  EXPECT_GT(testing::tonePower(left, 440), 0.2 * full);
  EXPECT_GT(testing::tonePower(left, 440), 20 * testing::tonePower(left, 1000));
  EXPECT_GT(testing::tonePower(right, 1000), 0.2 * full);
  EXPECT_GT(testing::tonePower(right, 1000), 20 * testing::tonePower(right, 440));

  // Posting returns at once, so the exit code is awaited; 0 means the panel ended by itself.
  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

// Kills the panel in the middle of a recording, keeps a copy of the bytes it left, and compares
// the file published by the next start with that copy.
TEST_F(PanelRecording, APanelKilledWhileRecordingIsPublishedByTheNextStart) {
  const testing::Preferences preferences{{L"Destination1", work.wstring()},
                                         {L"Destination2", personal.wstring()}};
  testing::RenderPlayer player;
  player.add(feed,
             [](double t) { return static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * t)); });
  player.start();
  HWND panel = start();
  ASSERT_NE(panel, nullptr);
  testing::startRecording(panel, L"Упадёт");
  std::filesystem::path inProgress;
  // Lists the folders anew on each poll, since the file appears some time after the request, and
  // remembers its path for the steps after the kill.
  ASSERT_TRUE(eventually([&] {
    const auto found = filesEndingWith(work, L".recording.wav");
    if (found.size() != 1) return false;
    inProgress = found[0];
    // More than 44 + 2 * 24000 * 4 = 192044 bytes, that is over two seconds of stereo sound
    // already on disk.
    return std::filesystem::file_size(inProgress) > 44 + 2 * 24000 * 4;
  })) << "the recording did not grow";
  // The kill does not finish at once, so the exit is awaited before the file is read. The unusual
  // code 3 tells this end from a normal exit.
  TerminateProcess(process.get(), 3);
  ASSERT_EQ(testing::waitForExit(process.get()), 3u);
  player.stop();

  // What the killed writer left: a valid header that never claims more than the file holds.
  const std::string left = testing::readAll(inProgress);
  const testing::WavFacts facts = testing::wavFacts(left);
  EXPECT_EQ(facts.riff, "RIFF");
  EXPECT_EQ(facts.data, "data");
  EXPECT_EQ(facts.channels, 2);
  // The header may lag behind the sound written since its last update, but must not run ahead of
  // it.
  EXPECT_LE(facts.dataSize, left.size() - 44);
  EXPECT_EQ(facts.dataSize % 4, 0u);
  // Counted from the file's size, not from its header, and rounded down: 200002 bytes after the
  // header would be 50000 frames and 2 bytes to drop.
  const std::uint64_t frames = (left.size() - 44) / 4;

  panel = start();
  ASSERT_NE(panel, nullptr);
  std::filesystem::path finalPath = inProgress;
  // Cuts the whole ".recording.wav"; replacing the extension would drop just the final ".wav" and
  // keep ".recording" in the name.
  finalPath.replace_filename(
      inProgress.filename().wstring().substr(
          0, inProgress.filename().wstring().size() - std::wstring(L".recording.wav").size()) +
      L".wav");
  const std::wstring expected = L"Восстановлена прерванная запись: " + finalPath.filename().wstring() + L".";
  EXPECT_TRUE(eventually([&] { return probedStatusLine() == expected; })) << utf8(probedStatusLine());
  EXPECT_FALSE(std::filesystem::exists(inProgress));
  const std::string published = testing::readAll(finalPath);
  // The result holds the frames found on disk, including those that the killed writer's header did
  // not yet cover.
  ASSERT_EQ(published.size(), 44 + frames * 4);
  EXPECT_EQ(testing::wavFacts(published).dataSize, frames * 4);
  EXPECT_EQ(testing::wavFacts(published).riffSize, frames * 4 + 36);
  EXPECT_EQ(published.substr(44), left.substr(44, frames * 4));

  PostMessageW(panel, WM_COMMAND, MAKEWPARAM(control::quit, BN_CLICKED), 0);
  EXPECT_EQ(testing::waitForExit(process.get()), 0u);
}

}  // namespace
}  // namespace purrnote
