// How long a user waits after stopping a 10-minute recording until its package is published,
// next to the time needed to recognise only its last chunk, in the test configuration
// (weightless model, stand-in speech engine whose windows take the given milliseconds), with
// the voice detector and without it. The recording is the two-person call that
// scripts/make-speech-fixtures.sh makes; the machine keeps up, so all audio but the last
// chunk has been recognised when the user stops.
// Usage: stop_to_package_benchmark FIXTURES [MILLISECONDS_PER_WINDOW]
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "bench/speech_bench.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/recording_files.h"
#include "tests/support/stand_in_speech.h"
#include "tests/support/test_model.h"
#include "tests/support/wav_fixtures.h"
#include "transcription/pipeline.h"

namespace {

using namespace purrnote;
using Clock = std::chrono::steady_clock;

constexpr std::size_t recordingFrames = 600 * 24000;
constexpr std::size_t chunkFrames = 28 * 24000;

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  File file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
    fail("Не удалось записать файл.");
}

TranscriptionRequest baseRequest(const std::filesystem::path& model, int milliseconds, bool detect) {
  TranscriptionRequest request;
  request.modelPath = model;
  request.model = testing::testModelIdentity();
  request.recognizer = testing::standInSpeech(milliseconds / 100);
  request.voiceDetection = detect;
  return request;
}

// The first ten minutes of the call's interleaved frames.
std::vector<std::int16_t> callFrames(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 + recordingFrames * 4) fail("Нужна запись звонка длиной 10 минут.");
  std::vector<std::int16_t> frames(recordingFrames * 2);
  std::memcpy(frames.data(), bytes.data() + 44, frames.size() * 2);
  return frames;
}

double seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

// One live run of the recording: everything on disk, the user stops once the engine waits for
// more audio. Returns the seconds from the stop to the published package.
double stopToPackage(const std::filesystem::path& folder, const std::filesystem::path& model,
                     const std::vector<std::int16_t>& samples, int milliseconds, bool detect,
                     std::uint32_t& windowsAfterStop) {
  // The recording as the writer leaves it while it runs: all frames on disk, not yet stopped.
  auto recording = std::make_shared<Recording>();
  const RecordingPaths paths = createRecordingFolder(folder);
  recording->inProgressPath = paths.inProgressPath;
  recording->finalPath = paths.finalPath;
  writeFile(paths.inProgressPath, testing::wavBytes(2, 24000, samples));
  {
    const File file(CreateFileW(paths.inProgressPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(file.get(), &information);
    recording->fileIdentity = fileIdentity(information);
  }
  recording->identified = true;
  recording->pending = false;
  recording->framesWritten = recordingFrames;

  std::atomic<bool> waiting = false;
  std::uint32_t windowsBefore = 0;  // written by the worker before it reports waiting
  TranscriptionMetrics metrics;
  TranscriptionRequest live = baseRequest(model, milliseconds, detect);
  live.source = paths.finalPath;
  live.recordingFlag = true;
  live.recording = recording;
  live.progress = [&](const TranscriptionProgress& progress) {
    if (progress.phase != waitingPhase || waiting) return;
    windowsBefore = metrics.engineWindows;
    waiting = true;
  };
  std::string failure;
  Clock::time_point published;
  std::thread worker([&] {
    try {
      std::optional<TranscriptDraft> draft;
      transcribe(live, metrics, draft);
    } catch (const std::exception& error) {
      failure = error.what();
    }
    published = Clock::now();
  });
  while (!waiting.load() && failure.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const Clock::time_point stop = Clock::now();
  recording->noteUserStop();
  MoveFileExW(paths.inProgressPath.c_str(), paths.finalPath.c_str(), MOVEFILE_WRITE_THROUGH);
  recording->saved = true;
  recording->stopped = true;
  worker.join();
  if (!failure.empty()) fail(failure);
  windowsAfterStop = metrics.engineWindows - windowsBefore;
  return seconds(published - stop);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: stop_to_package_benchmark FIXTURES [MILLISECONDS_PER_WINDOW]\n", stderr);
    return 2;
  }
  const int milliseconds = argc > 2 ? _wtoi(argv[2]) : 0;
  return bench::inScratchFolder([&](const std::filesystem::path& folder) {
    const std::filesystem::path model = testing::writeTestModel(folder);
    const std::vector<std::int16_t> samples = callFrames(std::filesystem::path(argv[1]) / L"call.wav");
    for (const bool detect : {false, true}) {
      std::uint32_t windows = 0;
      const double wait = stopToPackage(folder, model, samples, milliseconds, detect, windows);
      std::printf(
          "stop -> package published (10-minute stereo call), %-19s %.3f s, %u engine windows after the "
          "stop\n",
          detect ? "with the detector:" : "without it:", wait, windows);
    }

    // Only the last chunk, as a file of its own.
    const std::size_t lastFrames = recordingFrames % chunkFrames;
    const std::vector<std::int16_t> last(samples.end() - static_cast<std::ptrdiff_t>(lastFrames * 2),
                                         samples.end());
    TranscriptionRequest alone = baseRequest(model, milliseconds, false);
    alone.source = folder / L"last chunk.wav";
    writeFile(alone.source, testing::wavBytes(2, 24000, last));
    const Clock::time_point start = Clock::now();
    TranscriptionMetrics metrics;
    std::optional<TranscriptDraft> draft;
    transcribe(alone, metrics, draft);
    const Clock::time_point done = Clock::now();
    std::printf("recognising only its last chunk (%.0f s, as a file, every window): %.3f s\n",
                static_cast<double>(lastFrames) / 24000, seconds(done - start));
    std::printf("stand-in engine: %d ms per window\n", milliseconds);
  });
}
