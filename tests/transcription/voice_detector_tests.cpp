// The built-in voice detector on the espeak-ng call and room noise that
// scripts/make-speech-fixtures.sh makes: what it finds, and what it saves the speech engine.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "storage/recording_files.h"
#include "storage/sha256.h"
#include "tests/support/failures.h"
#include "tests/support/wine.h"
#include "tests/transcription/fake_recognizer.h"
#include "transcription/pipeline.h"
#include "transcription/samples.h"
#include "transcription/voice_detector.h"

namespace purrnote {
namespace {

using testing::FakeSpeech;
using testing::readAll;
using testing::ScratchFolder;
using testing::writeAll;

// 28 s at 16 kHz, or 448000 samples.
constexpr std::size_t chunkSamples = 28 * 16000;

// An unset variable gives an empty path, which SetUp turns into a skipped test.
std::filesystem::path fixtures() {
  const wchar_t* folder = _wgetenv(L"PURRNOTE_SPEECH_FIXTURES");
  return folder ? std::filesystem::path(folder) : std::filesystem::path();
}

// The channels of a 24 kHz 16-bit WAV as 16 kHz floats.
std::vector<std::vector<float>> channelsOf(const std::filesystem::path& path) {
  const std::string bytes = readAll(path);
  std::uint16_t channels = 0;
  // The chunk list starts after the 12 bytes of "RIFF", the size and "WAVE".
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    const std::string id = bytes.substr(at, 4);
    // The channel count follows the 8-byte chunk header and the 2-byte format tag, hence offset
    // 10. The sample rate is not read: 24 kHz is assumed below.
    if (id == "fmt ") std::memcpy(&channels, bytes.data() + at + 10, 2);
    if (id == "data" && channels > 0) {
      // The declared size is cut to the bytes really present, so a too large size field cannot
      // make the copy read past the end.
      std::vector<std::int16_t> samples(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      std::vector<std::vector<float>> result;
      for (std::uint32_t k = 0; k < channels; ++k)
        result.push_back(resample(extractChannel(samples, samples.size() / channels, channels, k), 24000, 16000));
      return result;
    }
    // RIFF chunks are padded to an even length: a chunk of 5 bytes moves the position by 8 + 5 + 1
    // = 14.
    at += 8 + size + (size & 1);
  }
  // ADD_FAILURE does not stop the test, so callers check the number of channels before they index
  // the result.
  ADD_FAILURE() << "no sound in " << path.string();
  return {};
}

// Which 10 ms steps the detector calls speech, read 28 s at a time as the pipeline reads.
std::vector<bool> detectedSpeech(SileroDetector& detector, const std::vector<float>& channel) {
  // One entry per 160 samples, plus one for a partial last step: 1000 samples need indexes 0 to 6
  // and get 7 entries.
  std::vector<bool> speech(channel.size() / 160 + 1, false);
  for (std::size_t start = 0; start < channel.size(); start += chunkSamples) {
    const auto chunk = std::span(channel).subspan(start, std::min(chunkSamples, channel.size() - start));
    // Regions count from the start of their chunk, so the chunk's own start is added. A region of
    // 320 to 640 in the second chunk begins at sample 448320 and marks steps 2802 and 2803.
    for (const SpeechRegion& region : detector.speech(chunk))
      for (std::size_t at = start + region.start; at < start + region.end; at += 160) speech[at / 160] = true;
  }
  return speech;
}

class VoiceDetection : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, also in fixtures derived from this one.
  void SetUp() override {
    if (fixtures().empty()) GTEST_SKIP() << "PURRNOTE_SPEECH_FIXTURES names no fixture folder";
  }
};

TEST_F(VoiceDetection, FindsTheTurnsOfEachSideOfACall) {
  const std::vector<std::vector<float>> call = channelsOf(fixtures() / L"call.wav");
  ASSERT_EQ(call.size(), 2u);
  // The same formula as in detectedSpeech, so that truth and findings share their indexes. Both
  // channels have the same length, so the first stands for both.
  const std::size_t steps = call[0].size() / 160 + 1;
  struct Turn {
    int side;
    std::size_t from, to;  // 10 ms steps
  };
  std::vector<Turn> turns;
  std::vector<std::vector<bool>> truth(2, std::vector<bool>(steps, false));
  std::ifstream list(fixtures() / L"call.txt");
  int side = 0;
  double start = 0, end = 0;
  while (list >> side >> start >> end) {
    const Turn turn{side, static_cast<std::size_t>(start * 100), static_cast<std::size_t>(end * 100)};
    // The recording ends in the middle of its last turn.
    if (turn.to >= steps) continue;
    // Only turns that end inside the recording get here, which keeps the writes below and the
    // later count within bounds. Speech found in a dropped turn counts as extra.
    turns.push_back(turn);
    for (std::size_t step = turn.from; step < turn.to; ++step) truth[side][step] = true;
  }
  // A missing or unreadable list gives no turns, and the loop over turns would then pass without
  // checking anything.
  ASSERT_GT(turns.size(), 10u);

  SileroDetector detector;
  const std::vector<std::vector<bool>> found = {detectedSpeech(detector, call[0]), detectedSpeech(detector, call[1])};
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "microphone with room noise" : "PC sound");
    // All three count 10 ms steps: those in a turn, those of them detected, and those detected
    // outside any turn. With no spoken step the ratio would be NaN, which fails the comparison.
    double spoken = 0, heard = 0, extra = 0;
    for (std::size_t step = 0; step < steps; ++step) {
      spoken += truth[k][step];
      heard += truth[k][step] && found[k][step];
      extra += !truth[k][step] && found[k][step];
    }
    // A turn runs from its first to its last sound, the pauses between its phrases included.
    EXPECT_GT(heard / spoken, 0.75) << "speech the detector missed";
    // Measured against the whole recording, not against its silence: of about 60000 steps in ten
    // minutes, fewer than about 1200, or 12 s, may be wrong.
    EXPECT_LT(extra / static_cast<double>(steps), 0.02) << "speech where nobody spoke";
  }
  // The totals above could hide one short turn missed completely, so each turn must also be
  // covered on its own.
  for (const Turn& turn : turns) {
    const auto covered = std::count(found[turn.side].begin() + static_cast<std::ptrdiff_t>(turn.from),
                                    found[turn.side].begin() + static_cast<std::ptrdiff_t>(turn.to), true);
    EXPECT_GT(static_cast<double>(covered) / static_cast<double>(turn.to - turn.from), 0.6)
        << "turn of side " << turn.side << " at " << turn.from / 100.0 << " s";
  }
}

TEST_F(VoiceDetection, RoomNoiseAndSilenceAreNoSpeech) {
  SileroDetector detector;
  const std::vector<std::vector<float>> noise = channelsOf(fixtures() / L"noise.wav");
  ASSERT_EQ(noise.size(), 1u);
  const std::vector<bool> found = detectedSpeech(detector, noise[0]);
  // Unlike the call, noise has no tolerance: a single marked step fails.
  EXPECT_EQ(std::count(found.begin(), found.end(), true), 0);
  const std::vector<float> silence(chunkSamples, 0.0f);
  EXPECT_TRUE(detector.speech(silence).empty());
  for (const float probability : detector.probabilities(silence)) EXPECT_LT(probability, 0.1f);
  EXPECT_TRUE(detector.speech({}).empty());
}

// Through the whole pipeline with the stand-in engine: how often the engine runs.
class VoicePipeline : public VoiceDetection {
 protected:
  // The model file is only a short text, but the request carries its true size and hash. Errors
  // from transcribe reach the caller, which the noise case relies on.
  TranscriptionMetrics transcribeFrom(const std::filesystem::path& source, bool detect) {
    const std::string model = "a stand-in model";
    const std::filesystem::path modelPath = folder / L"model.bin";
    writeAll(modelPath, model);
    TranscriptionRequest request;
    request.source = source;
    request.recordingFlag = compatibleFolder(source);
    request.modelPath = modelPath;
    request.model.size = model.size();
    request.model.sha256 = hashBytes(model);
    request.recognizer = testing::fakeRecognizer(speech);
    request.voiceDetection = detect;
    TranscriptionMetrics metrics;
    std::optional<TranscriptDraft> draft;
    transcribe(request, metrics, draft);
    return metrics;
  }

  // A copy of the call as one of the program's own stereo recordings.
  std::filesystem::path recordedCall(const wchar_t* name) {
    // Folder and file share one name, as in "2025-03-14 09-05-07/2025-03-14 09-05-07.wav". Each
    // call needs a new name, because copy_file throws when the target exists.
    const std::filesystem::path recording = folder / name;
    std::filesystem::create_directory(recording);
    const std::filesystem::path path = recording / (std::wstring(name) + L".wav");
    std::filesystem::copy_file(fixtures() / L"call.wav", path);
    return path;
  }

  ScratchFolder folder;
  // Shared with the recognizer so that a test can look at the recorded calls after the run.
  std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
};

TEST_F(VoicePipeline, ACallTakesAtMost55PercentOfTheEngineWindowsAndNoiseNone) {
  const TranscriptionMetrics every = transcribeFrom(recordedCall(L"2025-03-14 09-05-07"), false);
  const TranscriptionMetrics detected = transcribeFrom(recordedCall(L"2025-03-14 10-05-07"), true);
  EXPECT_EQ(every.engineWindows, 2 * 22u) << "ten minutes are 22 chunks of two channels";
  // 55 percent of 44 windows is 24.2, so at most 24 may reach the engine.
  EXPECT_LE(detected.engineWindows, 0.55 * every.engineWindows);
  ASSERT_TRUE(detected.speechSeconds);
  // Speech is summed over both channels: between 360 and 660 s out of 1200 s of sound.
  EXPECT_GT(*detected.speechSeconds, 0.6 * 600) << "both sides speak a little less than half the time";
  EXPECT_LT(*detected.speechSeconds, 1.1 * 600);
  std::printf("[ figures  ] engine windows %u -> %u, speech %.1f s of 2 x 600 s\n", every.engineWindows,
              detected.engineWindows, *detected.speechSeconds);

  // Drops the calls of the two runs above, so that the final check speaks of the noise alone.
  speech->calls.clear();
  const std::filesystem::path noise = folder / L"шум.wav";
  std::filesystem::copy_file(fixtures() / L"noise.wav", noise);
  EXPECT_EQ(testing::failureOf([&] { transcribeFrom(noise, true); }), "Речь не распознана.");
  EXPECT_TRUE(speech->calls.empty());
}

}  // namespace
}  // namespace purrnote
