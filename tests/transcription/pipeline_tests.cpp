/*
 * Runs transcribe() from end to end on synthesised tones, with a scripted engine and a counting
 * voice detector, and checks the segments, metrics, phases and published folders that come out.
 * The fixture prepares a request with a matching model file; a test adds a source, changes what it
 * needs and calls run(). Live tests feed a RecordingWriter on the test thread while the run
 * proceeds on another, and both see the same Recording. The engine's behaviour and call log sit in
 * one shared FakeSpeech, so settings go in before a run and the log is read under its lock while a
 * run is active.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>

#include "capture/recording_writer.h"
#include "foundation/errors.h"
#include "storage/recording_files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "tests/support/meeting.h"
#include "tests/support/wine.h"
#include "tests/transcription/fake_detector.h"
#include "tests/transcription/fake_recognizer.h"
#include "tests/support/wav_fixtures.h"
#include "transcription/pipeline.h"
#include "tests/support/failures.h"

namespace purrnote {
namespace {

using namespace std::chrono_literals;
using testing::DecodeCall;
using testing::FakeSpeech;
using testing::readAll;
using testing::ScratchFolder;
using testing::wavBytes;
using testing::writeAll;

using testing::failureOf;

// A tone on a channel during [from, to) seconds, silence elsewhere.
struct Tone {
  // Position inside an interleaved frame. In a native stereo recording, channel 0 comes back as
  // "microphone" and channel 1 as "mac".
  std::uint32_t channel;
  double from;
  double to;
};

// Starts from digital silence and writes each tone into its own channel's slots, so later tones
// overwrite earlier ones where they overlap. There is no bounds check: a tone must end within the
// given seconds and name an existing channel. The amplitude of 8000 is about 0.24 of full scale,
// well above the thresholds of both the fake detector (0.01) and the fake engine (0.00006).
std::vector<std::int16_t> audio(double seconds, std::uint32_t channels, std::uint32_t rate,
                                const std::vector<Tone>& tones) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<std::int16_t> samples(frames * channels, 0);
  for (const Tone& tone : tones)
    for (auto i = static_cast<std::size_t>(tone.from * rate); i < static_cast<std::size_t>(tone.to * rate);
         ++i)
      samples[i * channels + tone.channel] =
          static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * i / rate));
  return samples;
}

// Creates the folder on disk and describes it in a shared Recording, because the writer, the
// request and the test all use the same object.
std::shared_ptr<Recording> newRecording(const std::filesystem::path& destination, std::uint32_t channels) {
  // The third field of SYSTEMTIME is the day of the week, so this is Friday 14 March 2025,
  // 09:05:07, and not the 5th.
  const SYSTEMTIME time{2025, 3, 5, 14, 9, 5, 7, 0};
  const RecordingPaths paths = createRecordingFolder(destination, time);
  auto recording = std::make_shared<Recording>();
  recording->inProgressPath = paths.inProgressPath;
  recording->finalPath = paths.finalPath;
  recording->channels = channels;
  return recording;
}

// Feeds the writer one second at a time, waiting while its queue is full.
void record(RecordingWriter& writer, const std::vector<std::int16_t>& samples, std::uint32_t channels) {
  // Counts interleaved samples, not frames: a stereo second is 48000 values. Stepping by a whole
  // second keeps each chunk made of complete frames.
  const std::size_t second = 24000 * channels;
  for (std::size_t at = 0; at < samples.size(); at += second) {
    // The end is clamped, so a recording that is not a whole number of seconds ends with a shorter
    // chunk.
    const Chunk chunk(samples.begin() + static_cast<std::ptrdiff_t>(at),
                      samples.begin() + static_cast<std::ptrdiff_t>(std::min(at + second, samples.size())));
    while (!writer.push(chunk)) std::this_thread::sleep_for(5ms);
  }
}

// What the capture thread does when the user stops.
void stopRecording(Recording& recording, RecordingWriter& writer) {
  // The order matters: the user's stop is noted before the writer finishes, and stopped is raised
  // after writer.stop() has returned. By then recording.saved holds the outcome, which the tests
  // check right after this call.
  recording.noteUserStop();
  writer.stop();
  recording.stopped = true;
}

// Two runs meet before publishing. A run that failed earlier never arrives, so the other waits
// only so long and the failure shows instead of a hung test.
template <class Predicate>
bool waitFor(Predicate predicate) {
  // 1000 sleeps of 10 ms bound the wait at roughly ten seconds; a condition that is already true
  // returns without sleeping.
  for (int i = 0; i < 1000; ++i) {
    if (predicate()) return true;
    std::this_thread::sleep_for(10ms);
  }
  // One last look, since the condition may have come true during the final sleep.
  return predicate();
}

// Each test gets its own scratch folder, engine log and request. The progress callback records
// phases as transitions, so a test can compare the whole path of a run with a short list.
class Pipeline : public ::testing::Test {
 protected:
  Pipeline() {
    // The size and digest below are computed from this very text, so the model check passes unless
    // a test changes the path or the identity.
    const std::string model = "not a real model, but it has the identity we ask for";
    writeAll(modelPath, model);
    request.modelPath = modelPath;
    request.model.size = model.size();
    request.model.sha256 = hashBytes(model);
    request.recognizer = testing::fakeRecognizer(speech);
    // These tests follow every chunk to the engine; PackedPipeline turns the detector on.
    request.voiceDetection = false;
    // A run reports the same phase many times, so only a change is stored. The lock is there
    // because live tests call this from the thread that runs transcribe().
    request.progress = [this](const TranscriptionProgress& progress) {
      const std::lock_guard lock(progressMutex);
      if (phases.empty() || phases.back() != progress.phase) phases.push_back(progress.phase);
    };
  }

  // Writes into the fixture's metrics and draft, so two runs at once cannot both use it; the
  // second needs its own pair, as the tests with concurrent runs do.
  TranscriptionResult run() { return transcribe(request, metrics, draft); }

  // The source becomes a native stereo recording of these tones in a recording folder.
  void recordingOf(double seconds, const std::vector<Tone>& tones) {
    // The folder and file share a timestamp name, which together with recordingFlag and the 24 kHz
    // stereo format makes the file count as a native recording.
    const std::filesystem::path recordingFolder = folder / L"2025-03-14 09-05-07";
    std::filesystem::create_directory(recordingFolder);
    request.source = recordingFolder / L"2025-03-14 09-05-07.wav";
    writeAll(request.source, wavBytes(2, 24000, audio(seconds, 2, 24000, tones)));
    request.recordingFlag = true;
  }

  // Declared before modelPath, whose initialiser uses it; as the first member it is also destroyed
  // last, after everything else in the fixture.
  ScratchFolder folder;
  std::filesystem::path modelPath = folder / L"model.bin";
  // Shared with the recognizers that the factory creates, so a test can still read the calls after
  // a run has destroyed its engine.
  std::shared_ptr<FakeSpeech> speech = std::make_shared<FakeSpeech>();
  TranscriptionRequest request;
  TranscriptionMetrics metrics;
  // Stays empty after success and after a cancellation; it is filled when recognition succeeded
  // but publishing failed.
  std::optional<TranscriptDraft> draft;
  std::mutex progressMutex;
  std::vector<std::uint32_t> phases;
};

// 40 s split into 28 s and 12 s. The first part must be decoded while recording goes on, the
// second only once the stop shows that no more audio will come.
TEST_F(Pipeline, LiveRecordingIsReadInChunksOf28SecondsAndTheRestAfterTheStop) {
  const auto recording = newRecording(folder.path(), 2);
  const std::vector<std::int16_t> samples =
      audio(40, 2, 24000, {{0, 1, 3}, {1, 2, 4}, {0, 30, 31}, {1, 30, 32}});
  RecordingWriter writer(recording);
  request.source = recording->finalPath;
  request.recordingFlag = true;
  request.recording = recording;
  // Atomic because the callback runs on the thread of the async run while the test owns the
  // variable.
  std::atomic<int> segmentReports = 0;
  request.segments = [&](const std::vector<Segment>&) { ++segmentReports; };
  auto running = std::async(std::launch::async, [this] { return run(); });

  record(writer, samples, 2);
  // 960000 frames are 40 s at 24 kHz. Two calls mean that the first chunk was decoded once for
  // each channel, and waiting for both conditions shows that the other 12 s are already on disk.
  ASSERT_TRUE(
      waitFor([&] { return recording->framesWritten == 960000u && speech->callsSoFar().size() == 2; }));
  // Gives a reader that would wrongly take the short remainder time to do so; without the pause
  // the next check would pass trivially.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(speech->callsSoFar().size(), 2u) << "12 s are not a chunk while the recording runs";
  stopRecording(*recording, writer);
  ASSERT_TRUE(recording->saved);

  const TranscriptionResult result = running.get();
  const std::vector<DecodeCall> calls = speech->callsSoFar();
  ASSERT_EQ(calls.size(), 4u);
  // The engine receives 16 kHz audio whatever the file's rate: 28 s are 448000 samples and 12 s
  // are 192000. Offsets are seconds from the start of the recording.
  const struct {
    double offset;
    const char* source;
    std::size_t samples;
  } expected[] = {
      {0, "microphone", 448000}, {0, "mac", 448000}, {28, "microphone", 192000}, {28, "mac", 192000}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(calls[i].offset, expected[i].offset);
    EXPECT_EQ(calls[i].source, expected[i].source);
    EXPECT_EQ(calls[i].samples, expected[i].samples);
  }
  // Four decodes give two reports, since the channels of one chunk are delivered together.
  EXPECT_EQ(segmentReports, 2);

  const auto transcripts = recording->finalPath.parent_path() / L"Transcripts";
  EXPECT_EQ(result.directory, transcripts.wstring());
  EXPECT_TRUE(result.content.stereo);
  EXPECT_DOUBLE_EQ(result.content.duration, 40);
  EXPECT_EQ(result.content.sourceSHA256, hashBytes(readAll(recording->finalPath)));
  // The fake engine writes its source and whole-second offset into the text, so the texts alone
  // show the merged order. In the second chunk both tones start at 30 s and the microphone goes
  // first.
  std::vector<std::string> order;
  for (const Segment& segment : result.content.segments) order.push_back(segment.text);
  EXPECT_EQ(order, (std::vector<std::string>{"microphone 0", "mac 0", "microphone 28", "mac 28"}));
  // The tone lies 2 s into the second chunk, so the time is right only if the chunk's offset of 28
  // s is added.
  EXPECT_NEAR(result.content.segments[2].start, 30, 0.001);
  EXPECT_TRUE(hasCompleteTranscript(transcripts, result.content.sourceSHA256));
  EXPECT_FALSE(draft);

  EXPECT_DOUBLE_EQ(metrics.audioSeconds, 40);
  // Just the first 28 s had been recognised when the user stopped.
  EXPECT_DOUBLE_EQ(metrics.audioSecondsAtStop, 28);
  EXPECT_EQ(metrics.channels, 2u);
  EXPECT_TRUE(metrics.usedCPU);
  EXPECT_FALSE(metrics.usedGPU);
  EXPECT_STREQ(deviceUsedText(metrics), "cpu");
  EXPECT_TRUE(metrics.firstDecodeTime && metrics.firstChunkTime && metrics.exportTime);
  EXPECT_NE(std::find(phases.begin(), phases.end(), waitingPhase), phases.end())
      << "waited for the last 12 s";
  EXPECT_EQ(phases.back(), donePhase);
  EXPECT_NE(std::find(phases.begin(), phases.end(), savingPhase), phases.end());

  // The source stays read-only while the result holds it.
  EXPECT_FALSE(File(CreateFileW(recording->finalPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr)));
}

// 30 s make two chunks. The microphone is silent in the second one, so its decode adds no segment
// and three remain from four calls.
TEST_F(Pipeline, NativeStereoRecordingFileIsRecognisedPerChannel) {
  const std::filesystem::path recordingFolder = folder / L"2025-03-14 09-05-07";
  std::filesystem::create_directory(recordingFolder);
  request.source = recordingFolder / L"2025-03-14 09-05-07.wav";
  writeAll(request.source, wavBytes(2, 24000, audio(30, 2, 24000, {{0, 5, 6}, {1, 5, 7}, {1, 29, 29.5}})));
  request.recordingFlag = true;
  const TranscriptionResult result = run();
  EXPECT_EQ(result.directory, (recordingFolder / L"Transcripts").wstring());
  EXPECT_TRUE(result.content.stereo);
  ASSERT_EQ(result.content.segments.size(), 3u);
  EXPECT_EQ(result.content.segments[0].source, "microphone") << "equal starts keep the microphone first";
  EXPECT_EQ(result.content.segments[1].source, "mac");
  EXPECT_NEAR(result.content.segments[1].start, 5, 0.001);
  EXPECT_NEAR(result.content.segments[2].start, 29, 0.001);
  EXPECT_FALSE(metrics.firstChunkTime) << "timing figures belong to live recordings";
  // No waitingPhase here: a finished file never has to wait for more audio.
  EXPECT_EQ(phases, (std::vector<std::uint32_t>{recognisingPhase, savingPhase, donePhase}));
}

// Wine's source reader cannot mix channels, so there this also runs our own mixing.
TEST_F(Pipeline, OtherStereoFilesAreRecognisedAsOneMixedChannel) {
  const struct {
    const wchar_t* folder;
    const wchar_t* name;
    std::uint32_t rate;
    bool recordingFlag;
  } rows[] = {
      {L"Встречи", L"звонок.wav", 24000, false},
      // Named like a recording but not in the native format: its package still belongs to its folder.
      {L"2025-03-14 09-05-08", L"2025-03-14 09-05-08.wav", 44100, true},
  };
  // The two rows differ in where the package goes: an ordinary file gets a subfolder named after
  // its digest, while one flagged as a recording uses Transcripts itself.
  for (const auto& row : rows) {
    SCOPED_TRACE(utf8(row.name));
    const auto sourceFolder = folder / row.folder;
    std::filesystem::create_directory(sourceFolder);
    request.source = sourceFolder / row.name;
    request.recordingFlag = row.recordingFlag;
    writeAll(request.source, wavBytes(2, row.rate, audio(31, 2, row.rate, {{0, 2, 3}, {1, 29, 30}})));
    // Cleared without the lock, which is fine because no run is active between rows. The fake
    // numbers its calls by the size of this list, so clearing also restarts the index at 0.
    speech->calls.clear();
    const TranscriptionResult result = run();
    const std::string sha = hashBytes(readAll(request.source));
    const auto transcripts = sourceFolder / L"Transcripts";
    EXPECT_EQ(result.directory, (row.recordingFlag ? transcripts : transcripts / utf16(sha)).wstring());
    EXPECT_FALSE(result.content.stereo);
    EXPECT_NEAR(result.content.duration, 31, 0.0001);
    ASSERT_EQ(speech->calls.size(), 2u);
    // 28 s at 16 kHz; the remaining 3 s form the second call. One tone sits on each source
    // channel, so finding both segments shows that the mix kept both.
    EXPECT_EQ(speech->calls[0].samples, 28u * 16000);
    EXPECT_EQ(speech->calls[1].source, "mono");
    ASSERT_EQ(result.content.segments.size(), 2u);
    EXPECT_NEAR(result.content.segments[0].start, 2, 0.001);
    EXPECT_NEAR(result.content.segments[1].start, 29, 0.001);
    EXPECT_TRUE(hasCompleteTranscript(result.directory, sha));
  }
}

TEST_F(Pipeline, CancellingWhilePausedEndsAtOnce) {
  request.source = folder / L"a.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(2, 1, 24000, {{0, 0, 1}})));
  std::atomic<bool> cancel = false;
  // Paused for good, so the run can end only through the cancel flag, which must therefore be
  // polled inside the pause as well.
  request.pause = [] { return true; };
  request.cancel = [&] { return cancel.load(); };
  std::thread canceller([&] {
    std::this_thread::sleep_for(300ms);
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(failureOf([&] { run(); }), "Распознавание отменено.");
  canceller.join();
  // The flag is set after 300 ms; the generous limit leaves room for a slow machine and still
  // catches a run that stays paused.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
  EXPECT_TRUE(speech->calls.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / L"Transcripts"));
}

TEST_F(Pipeline, CancelDuringDecodingIsACancellation) {
  request.source = folder / L"a.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(2, 1, 24000, {{0, 0, 1}})));
  std::atomic<bool> cancel = false;
  request.cancel = [&] { return cancel.load(); };
  // The fake polls cancel right after this hook and returns without segments or an error. The run
  // must therefore check the flag itself, or the result would look like a file without speech.
  speech->onDecode = [&](std::size_t) { cancel = true; };
  EXPECT_EQ(failureOf([&] { run(); }), "Распознавание отменено.");
  EXPECT_FALSE(draft);
}

// Recorded, stopped and saved; the file is then tampered with while its first chunk is decoded.
TEST_F(Pipeline, ChangedRecordingIsRefusedAndNothingIsPublished) {
  const struct {
    const char* what;
    std::function<void(const std::filesystem::path&)> change;
  } rows[] = {
      {"data overwritten in place",
       [](const std::filesystem::path& path) {
         // Windows grants this write handle only if the handles already open on the file share
         // writing, and this one shares both ways so that those readers can carry on.
         const File file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
         ASSERT_TRUE(file);
         LARGE_INTEGER at{};
         // Past the 44-byte WAV header and 1000 stereo frames of 4 bytes, at byte 4044. That is
         // about 0.04 s into the audio, where the samples are still zero, so the new bytes really
         // differ.
         at.QuadPart = 44 + 4 * 1000;
         DWORD written = 0;
         ASSERT_TRUE(SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN));
         // Exactly one stereo frame is overwritten, so the file keeps its length and the change
         // shows in the content, not in the size.
         ASSERT_TRUE(WriteFile(file.get(), "\x01\x02\x03\x04", 4, &written, nullptr));
       }},
      {"file replaced by a copy",
       [](const std::filesystem::path& path) {
         // The old file is kept under another name, so the copy cannot reuse its file index.
         const auto old = path.parent_path() / L"old.wav";
         ASSERT_TRUE(MoveFileW(path.c_str(), old.c_str()));
         writeAll(path, readAll(old));
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh destination for each row, since the recording folder's name is fixed and the
    // previous row has altered its file.
    const ScratchFolder destination;
    const auto recording = newRecording(destination.path(), 2);
    {
      // The inner block destroys the writer before transcription begins, so that the recording is
      // no longer held by it.
      RecordingWriter writer(recording);
      record(writer, audio(35, 2, 24000, {{0, 1, 2}, {1, 33, 34}}), 2);
      stopRecording(*recording, writer);
    }
    ASSERT_TRUE(recording->saved);
    request.source = recording->finalPath;
    request.recordingFlag = true;
    request.recording = recording;
    speech->calls.clear();
    speech->onDecode = [&](std::size_t call) {
      // The first of several decodes: 35 s on two channels need four, so the change comes while
      // work is still left to do.
      if (call == 0) row.change(recording->finalPath);
    };
    EXPECT_EQ(failureOf([&] { run(); }), "Исходный WAV изменился во время распознавания.");
    EXPECT_FALSE(std::filesystem::exists(recording->finalPath.parent_path() / L"Transcripts"));
  }
}

TEST_F(Pipeline, RecordingThatWasNotSavedFails) {
  const auto recording = newRecording(folder.path(), 1);
  {
    RecordingWriter writer(recording);
    // No tones at all, so each sample written is zero.
    record(writer, audio(3, 1, 24000, {}), 1);
    stopRecording(*recording, writer);
  }
  ASSERT_FALSE(recording->saved) << "digital silence is never published";
  request.source = recording->finalPath;
  request.recordingFlag = true;
  request.recording = recording;
  EXPECT_EQ(failureOf([&] { run(); }), "Запись не была сохранена.");
}

TEST_F(Pipeline, TwoRunsOfOneSourcePublishOnePackage) {
  request.source = folder / L"звонок.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(5, 1, 24000, {{0, 1, 2}})));
  const std::string sha = hashBytes(readAll(request.source));
  const auto transcripts = folder / L"Transcripts";

  // The second run reaches publication only after the first one published.
  std::promise<void> firstDone;
  std::shared_future<void> published = firstDone.get_future().share();
  // A copy shares the engine log through the factory, but its progress callback can be replaced
  // without touching the first run's.
  TranscriptionRequest second = request;
  second.progress = [published](const TranscriptionProgress& progress) {
    // savingPhase is reported before the package is moved into place, so blocking in the callback
    // holds this run just short of publishing.
    if (progress.phase == savingPhase) published.wait();
  };
  auto late = std::async(std::launch::async, [&] {
    TranscriptionMetrics ownMetrics;
    std::optional<TranscriptDraft> ownDraft;
    return transcribe(second, ownMetrics, ownDraft);
  });
  const TranscriptionResult first = run();
  // Released only after run() has returned, when the first package is complete on disk.
  firstDone.set_value();
  const TranscriptionResult loser = late.get();
  EXPECT_EQ(loser.directory, first.directory);
  EXPECT_EQ(loser.content.segments.size(), first.content.segments.size());
  EXPECT_EQ(loser.content.caveat, builtInCaveat) << "read back from the package the first run wrote";

  // Both at once, many times: whoever loses the move finds the winner's package.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Without this both runs would find the package of the previous round and there would be no
    // race to test.
    std::filesystem::remove_all(transcripts / utf16(sha));
    // Declared before both futures, so it outlives the callbacks that refer to it.
    testing::Meeting meet;
    TranscriptionRequest racing = request;
    racing.progress = [&meet](const TranscriptionProgress& progress) {
      // Both runs arrive here with recognition finished, which brings their moves as close
      // together as possible.
      if (progress.phase == savingPhase) meet.arrive();
    };
    auto one = std::async(std::launch::async, [&] {
      TranscriptionMetrics m;
      std::optional<TranscriptDraft> d;
      return transcribe(racing, m, d).directory;
    });
    auto two = std::async(std::launch::async, [&] {
      TranscriptionMetrics m;
      std::optional<TranscriptDraft> d;
      return transcribe(racing, m, d).directory;
    });
    EXPECT_EQ(one.get(), two.get());
    EXPECT_TRUE(hasCompleteTranscript(transcripts / utf16(sha), sha));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(transcripts)) ++entries;
    EXPECT_EQ(entries, 1u) << "no staging folder is left behind";
  }
}

TEST_F(Pipeline, FailedPublicationKeepsTheDraft) {
  request.source = folder / L"звонок.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(5, 1, 24000, {{0, 1, 2}})));
  const std::string sha = hashBytes(readAll(request.source));
  // Occupies the digest-named folder with a transcript.json that is no valid package, so the run
  // can neither move its own there nor read back a winner's.
  std::filesystem::create_directories(folder / L"Transcripts" / utf16(sha));
  writeAll(folder / L"Transcripts" / utf16(sha) / L"transcript.json", "{}");
  EXPECT_EQ(failureOf([&] { run(); }), "Папка транскрипта уже есть или недоступна.");
  // The recognised text survives a failed save, so the work of decoding is not lost with it.
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->sourceSHA256, sha);
  EXPECT_EQ(draft->segments.size(), 1u);
}

TEST_F(Pipeline, ModelMustHaveTheExpectedSizeAndDigest) {
  request.source = folder / L"a.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(2, 1, 24000, {{0, 0, 1}})));
  const ModelIdentity good = request.model;
  ModelIdentity longer = good;
  // One byte more than the real file, with the digest left correct, so the size alone causes the
  // refusal.
  ++longer.size;
  ModelIdentity otherDigest = good;
  otherDigest.sha256 = std::string(64, '0');
  // Fails by digest like the row before it, but the message must name the chosen model and not Q5.
  ModelIdentity parakeet = otherDigest;
  parakeet.kind = SpeechModelKind::parakeet;
  parakeet.label = "Parakeet";
  constexpr const char* turboRefused = "Модель Q5 не установлена или не прошла проверку.";
  const struct {
    const char* what;
    std::filesystem::path path;
    ModelIdentity identity;
    const char* message;
  } rows[] = {
      {"missing", folder / L"нет.bin", good, turboRefused},
      {"folder", folder.path(), good, turboRefused},
      {"size", modelPath, longer, turboRefused},
      {"digest", modelPath, otherDigest, turboRefused},
      {"another file where Parakeet is chosen", modelPath, parakeet,
       "Модель Parakeet не установлена или не прошла проверку."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    request.modelPath = row.path;
    request.model = row.identity;
    EXPECT_EQ(failureOf([&] { run(); }), row.message);
  }
  // All five rows are refused before any audio reaches the engine.
  EXPECT_TRUE(speech->calls.empty());
}

TEST_F(Pipeline, SilenceIsNotSpeech) {
  request.source = folder / L"тишина.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(3, 1, 24000, {})));
  // The engine does run here, since the detector is off, but it returns no segments; an empty
  // result is an error and not an empty transcript.
  EXPECT_EQ(failureOf([&] { run(); }), "Речь не распознана.");
  EXPECT_FALSE(std::filesystem::exists(folder / L"Transcripts" / utf16(hashBytes(readAll(request.source)))));
}

TEST_F(Pipeline, GpuFailureMidwayIsRecordedInTheMetrics) {
  request.source = folder / L"длинный.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(60, 1, 24000, {{0, 1, 2}, {0, 30, 31}, {0, 58, 59}})));
  speech->startOnGPU = true;
  // Calls count from 0. The 60 s give chunks at 0, 28 and 56 s: the first runs on the GPU, the
  // second starts there and is repeated on the CPU, and the third stays on the CPU.
  speech->gpuFailsAtCall = 1;
  const TranscriptionResult result = run();
  EXPECT_TRUE(metrics.usedGPU);
  EXPECT_TRUE(metrics.usedCPU);
  // The result tells which device the run ended on, while the metrics above remember each device
  // that did any work.
  EXPECT_FALSE(result.usedGPU);
  EXPECT_STREQ(deviceUsedText(metrics), "mixed");
  EXPECT_TRUE(endedOnTheCPU(SpeechDevice::gpu, result.usedGPU, metrics));
  EXPECT_TRUE(endedOnTheCPU(SpeechDevice::automatic, result.usedGPU, metrics))
      << "auto had the GPU, then lost it";
  EXPECT_NE(std::find(phases.begin(), phases.end(), switchingPhase), phases.end());
  // One tone per chunk, so a repeated chunk that was kept twice would show up as a fourth segment.
  EXPECT_EQ(result.content.segments.size(), 3u);
}

// Lists the languages handed to the engine for one channel, in call order. An empty entry is a
// call that was asked to find the language.
std::vector<std::string> languagesOf(const std::vector<DecodeCall>& calls, const std::string& source) {
  std::vector<std::string> languages;
  for (const DecodeCall& call : calls)
    if (call.source == source) languages.push_back(call.language);
  return languages;
}

TEST_F(Pipeline, AutomaticLanguageIsFoundOnceAndLookedForAgainAfterFiveMinutesOfSpeech) {
  request.source = folder / L"совещание.wav";
  // 14 chunks of 28 s filled with sound, so each of them counts as speech towards the five
  // minutes.
  writeAll(request.source, wavBytes(1, 24000, audio(14 * 28, 1, 24000, {{0, 0, 14 * 28}})));
  // The meeting goes on in English just before the check is due.
  speech->onDecode = [&](std::size_t index) {
    // Index 12 is the call that looks again, and the hook runs before the fake reads heard, so
    // this call already finds English.
    if (index == 12) speech->heard = "en";
  };
  run();
  // Calls 1 to 11 reuse the first finding. Ten of them make only 280 s, short of the 300 s needed,
  // so the new search falls on call 12 and call 13 carries its answer.
  std::vector<std::string> expected(12, "ru");
  expected[0] = "";
  expected.push_back("");  // 11 windows of 28 s since the first: 308 s
  expected.push_back("en");
  EXPECT_EQ(languagesOf(speech->callsSoFar(), "mono"), expected);

  // With a chosen language nothing is searched for, even though the fake would still report a
  // different one.
  request.language = "ru";
  speech->calls.clear();
  run();
  EXPECT_EQ(languagesOf(speech->callsSoFar(), "mono"), std::vector<std::string>(14, "ru"));
}

TEST_F(Pipeline, EachChannelFindsItsLanguageOnItsOwnFirstSound) {
  // PC sound is silent for the first two chunks: the engine has nothing to find a language in.
  recordingOf(112, {{0, 0, 112}, {1, 60, 112}});
  // Chunks are decoded microphone first, so even calls belong to the microphone and odd ones to
  // the PC sound, and each channel hears a language of its own.
  speech->onDecode = [&](std::size_t index) { speech->heard = index % 2 ? "en" : "ru"; };
  run();
  const std::vector<DecodeCall> calls = speech->callsSoFar();
  EXPECT_EQ(languagesOf(calls, "microphone"), (std::vector<std::string>{"", "ru", "ru", "ru"}));
  // Sound begins at 60 s, inside the third chunk (56 to 84 s). Silent calls find nothing, so the
  // search repeats until that chunk, and the fourth call is the first to carry "en".
  EXPECT_EQ(languagesOf(calls, "mac"), (std::vector<std::string>{"", "", "", "en"}));
}

TEST(DeviceUsed, NamesWhatRan) {
  TranscriptionMetrics metrics;
  EXPECT_STREQ(deviceUsedText(metrics), "none");
  metrics.usedGPU = true;
  EXPECT_STREQ(deviceUsedText(metrics), "gpu");
  // Asked for the GPU and still on it at the end, so there was no fallback.
  EXPECT_FALSE(endedOnTheCPU(SpeechDevice::gpu, true, metrics));
  metrics.usedGPU = false;
  metrics.usedCPU = true;
  EXPECT_FALSE(endedOnTheCPU(SpeechDevice::automatic, false, metrics)) << "auto without a GPU is no fallback";
  EXPECT_FALSE(endedOnTheCPU(SpeechDevice::cpu, false, metrics));
}

TEST_F(Pipeline, FoldersAndMissingFilesAreRefused) {
  request.source = folder / L"нет.wav";
  EXPECT_EQ(failureOf([&] { run(); }), "Исходный файл недоступен или открыт на запись.");
  request.source = folder / L"занят.wav";
  writeAll(request.source, wavBytes(1, 24000, audio(2, 1, 24000, {{0, 0, 1}})));
  // This handle shares reading and writing, so it does not itself keep a reader out; the refusal
  // comes from the run not accepting a source that someone has open for writing.
  const File writer(CreateFileW(request.source.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  EXPECT_EQ(failureOf([&] { run(); }), "Исходный файл недоступен или открыт на запись.");
}

// The voice detector in front of the stand-in engine, which reports each burst of sound it was
// given: every tone must come back once, at its own time in the recording.
class PackedPipeline : public Pipeline {
 protected:
  // Runs after the base constructor, so it replaces the settings made there, including the
  // progress callback; that is why the recording of phases is repeated below.
  PackedPipeline() {
    request.voiceDetection = true;
    request.detector = testing::fakeDetector(detections);
    speech->segmentPerBurst = true;
    request.progress = [this](const TranscriptionProgress& progress) {
      const std::lock_guard lock(progressMutex);
      if (phases.empty() || phases.back() != progress.phase) phases.push_back(progress.phase);
      if (progress.phase == recognisingPhase) {
        // finishedAudio is compared with the previous report, and equal values are allowed because
        // several reports can fall within one stretch of audio.
        EXPECT_GE(progress.finishedAudio, settledAudio) << "progress never moves back";
        settledAudio = progress.finishedAudio;
      }
    };
  }

  // Segments are expected in order of start time, so the tones are sorted the same way; the stable
  // sort keeps the listed order for equal starts.
  static void expectAtTrueTimes(const std::vector<Segment>& segments, std::vector<Tone> tones) {
    std::stable_sort(tones.begin(), tones.end(),
                     [](const Tone& a, const Tone& b) { return a.from < b.from; });
    // Guards the indexing below. A failure here leaves only this helper, and the calling test goes
    // on.
    ASSERT_EQ(segments.size(), tones.size());
    for (std::size_t i = 0; i < tones.size(); ++i) {
      SCOPED_TRACE(tones[i].from);
      // The fake engine marks the tone itself and not the detector's 0.03 s padding, so 20 ms is
      // enough for rounding and would expose a wrong mapping back from the packed window.
      EXPECT_NEAR(segments[i].start, tones[i].from, 0.02);
      EXPECT_NEAR(segments[i].end, tones[i].to, 0.02);
      EXPECT_EQ(segments[i].source, tones[i].channel == 0 ? "microphone" : "mac");
    }
  }

  std::shared_ptr<std::atomic<int>> detections = std::make_shared<std::atomic<int>>(0);
  // The furthest point reported so far while recognising, in seconds; at the end it should equal
  // the length of the audio.
  double settledAudio = 0;
};

TEST_F(PackedPipeline, SpeechOfAFileIsPackedPerChannelAndLandsAtItsTrueTimes) {
  const std::filesystem::path recordingFolder = folder / L"2025-03-14 09-05-07";
  std::filesystem::create_directory(recordingFolder);
  request.source = recordingFolder / L"2025-03-14 09-05-07.wav";
  // The microphone's 35 s of speech need two windows; tones cross both chunk boundaries.
  const std::vector<Tone> tones = {{0, 1, 2.5}, {0, 5, 20},  {0, 27.3, 28.8}, {0, 40, 41.2},
                                   {0, 45, 58}, {0, 60, 63}, {1, 10, 12},     {1, 50, 50.6}};
  writeAll(request.source, wavBytes(2, 24000, audio(70, 2, 24000, tones)));
  request.recordingFlag = true;
  const TranscriptionResult result = run();

  expectAtTrueTimes(result.content.segments, tones);
  const std::vector<DecodeCall> calls = speech->callsSoFar();
  ASSERT_EQ(calls.size(), 3u) << "today's chunks would take 6";
  EXPECT_EQ(calls[0].source, "microphone");
  EXPECT_EQ(calls[1].source, "microphone");
  EXPECT_EQ(calls[2].source, "mac");
  // The first window filled up with the speech before 42 s, the rest left at the end.
  EXPECT_NEAR(calls[0].samples / 16000.0, 1.56 + 15.06 + 1.56 + 1.26 + 3 * 0.1, 0.01);
  // Each stretch is its tone plus 0.03 s of padding on both sides, and stretches are parted by 0.1
  // s. Here 45 to 58 s gives 13.06, 60 to 63 s gives 3.06, and one gap makes 16.22 s. The first
  // window holds four stretches and three gaps, 19.74 s.
  EXPECT_NEAR(calls[1].samples / 16000.0, 13.06 + 3.06 + 0.1, 0.01);
  // The detector still works on chunks: 70 s are three of them, on two channels.
  EXPECT_EQ(*detections, 6);
  EXPECT_EQ(metrics.engineWindows, 3u);
  ASSERT_TRUE(metrics.speechSeconds);
  // Speech without the gaps put between stretches: 19.44 + 16.12 = 35.56 s on the microphone, then
  // the two padded tones of the other channel.
  EXPECT_NEAR(*metrics.speechSeconds, 35.56 + 2.06 + 0.66, 0.01);
  EXPECT_DOUBLE_EQ(metrics.audioSeconds, 70);
  EXPECT_NEAR(settledAudio, 70, 1e-6) << "both channels settled to the end while recognising";
  EXPECT_EQ(phases, (std::vector<std::uint32_t>{recognisingPhase, savingPhase, donePhase}));
}

TEST_F(PackedPipeline, RoomNoiseAloneNeverReachesTheEngine) {
  request.source = folder / L"шум.wav";
  std::vector<std::int16_t> noise(40 * 24000);
  // A fixed seed makes the noise identical on each run; the unsigned arithmetic below wraps around
  // by definition.
  std::uint32_t state = 12345;
  for (std::int16_t& sample : noise) {
    state = state * 1664525 + 1013904223;
    // The top byte minus 128 lies between -128 and 127, at most 0.004 of full scale. That is under
    // the detector's 0.01 but far above the fake engine's own limit, so without the detector this
    // noise would come back as a segment.
    sample = static_cast<std::int16_t>(static_cast<int>(state >> 24) - 128);  // about -48 dBFS
  }
  writeAll(request.source, wavBytes(1, 24000, noise));
  EXPECT_EQ(failureOf([&] { run(); }), "Речь не распознана.");
  EXPECT_TRUE(speech->callsSoFar().empty());
  // One channel in chunks of 28 s and 12 s.
  EXPECT_EQ(*detections, 2);
  EXPECT_EQ(metrics.engineWindows, 0u);
  // The value is optional: it must be present and zero, as an empty one would not compare equal.
  EXPECT_EQ(metrics.speechSeconds, 0.0);
  EXPECT_NEAR(settledAudio, 40, 1e-6);
}

TEST_F(PackedPipeline, FoundLanguageGoesWithTheChannelsLaterWindowsAndASilentChannelNeverLooks) {
  // 39 s of speech on the microphone need two windows, so there is a later one to carry the
  // language. The other channel is silent throughout and gets no window at all.
  recordingOf(50, {{0, 1, 20}, {0, 25, 45}});
  run();
  const std::vector<DecodeCall> calls = speech->callsSoFar();
  EXPECT_EQ(languagesOf(calls, "microphone"), (std::vector<std::string>{"", "ru"}));
  EXPECT_TRUE(languagesOf(calls, "mac").empty());
}

TEST_F(PackedPipeline, LiveRecordingRecognisesWaitingSpeechWhileIdleAndTheRestAfterTheStop) {
  const auto recording = newRecording(folder.path(), 2);
  const std::vector<Tone> tones = {{0, 2, 4}, {1, 5, 6}, {0, 27.5, 29}, {1, 45, 47}, {0, 58, 59}};
  const std::vector<std::int16_t> samples = audio(62, 2, 24000, tones);
  // Exactly two chunks of 28 s, counted in interleaved samples.
  const std::size_t firstPart = 56 * 24000 * 2;
  RecordingWriter writer(recording);
  request.source = recording->finalPath;
  request.recordingFlag = true;
  request.recording = recording;
  std::atomic<bool> paused = false;
  request.pause = [&] { return paused.load(); };
  // Two chunks are there before reading starts, then nothing new comes: the engine would idle,
  // so the speech that has waited goes now.
  record(writer, {samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(firstPart)}, 2);
  // Both chunks must be on disk before the run starts, so that it finds them waiting and then sees
  // nothing new.
  ASSERT_TRUE(waitFor([&] { return recording->framesWritten == 56u * 24000; }));
  auto running = std::async(std::launch::async, [this] { return run(); });
  // Neither channel has anywhere near a full window, only about 3.6 s and 3 s of speech, so these
  // two calls come from the engine being idle.
  ASSERT_TRUE(waitFor([&] { return speech->callsSoFar().size() == 2; }));
  EXPECT_EQ(speech->callsSoFar()[0].source, "microphone");
  EXPECT_EQ(speech->callsSoFar()[1].source, "mac");

  // Set before the last 6 s are written; otherwise the run could decode them before the pause is
  // noticed.
  paused = true;
  record(writer, {samples.begin() + static_cast<std::ptrdiff_t>(firstPart), samples.end()}, 2);
  stopRecording(*recording, writer);
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(speech->callsSoFar().size(), 2u) << "nothing is recognised while paused";
  paused = false;

  const TranscriptionResult result = running.get();
  // The tone from 27.5 to 29 s crosses the chunk boundary at 28 s and must still come back as one
  // segment.
  expectAtTrueTimes(result.content.segments, tones);
  const std::vector<DecodeCall> calls = speech->callsSoFar();
  ASSERT_EQ(calls.size(), 3u) << "the last 6 s hold speech on the microphone only";
  EXPECT_EQ(calls[2].source, "microphone");
  EXPECT_DOUBLE_EQ(metrics.audioSeconds, 62);
  EXPECT_NEAR(settledAudio, 62, 1e-6);
  EXPECT_EQ(phases.back(), donePhase);
}

}  // namespace
}  // namespace purrnote
