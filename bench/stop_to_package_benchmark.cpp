// How long a user waits after stopping a 10-minute recording until its package is published,
// next to the time needed to recognise only its last chunk, in the test configuration
// (weightless model, stand-in speech engine whose channels take the given milliseconds).
// Usage: stop_to_package_benchmark [MILLISECONDS_PER_CHANNEL]
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "storage/errors.h"
#include "storage/files.h"
#include "storage/recording_files.h"
#include "storage/text.h"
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

TranscriptionRequest baseRequest(const std::filesystem::path& model, int milliseconds) {
  TranscriptionRequest request;
  request.modelPath = model;
  request.model = testing::testModelIdentity();
  request.recognizer = testing::standInSpeech(milliseconds / 100);
  return request;
}

double seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const int milliseconds = argc > 1 ? _wtoi(argv[1]) : 0;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / (L"purrnote-bench-" + uniqueText());
  std::filesystem::create_directories(folder);
  try {
    const std::filesystem::path model = testing::writeTestModel(folder);
    const std::vector<std::int16_t> samples = testing::numberedFrames(recordingFrames, 2);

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

    std::atomic<double> finished{0};
    TranscriptionRequest live = baseRequest(model, milliseconds);
    live.source = paths.finalPath;
    live.recordingFlag = true;
    live.recording = recording;
    live.progress = [&](const TranscriptionProgress& progress) { finished = progress.finishedAudio; };
    std::string failure;
    Clock::time_point published;
    std::thread worker([&] {
      try {
        TranscriptionMetrics metrics;
        std::optional<TranscriptDraft> draft;
        transcribe(live, metrics, draft);
      } catch (const std::exception& error) {
        failure = error.what();
      }
      published = Clock::now();
    });
    // Every full chunk is recognised before the stop; the rest waits for it.
    const double fullChunks = static_cast<double>(recordingFrames / chunkFrames * chunkFrames) / 24000;
    while (finished.load() < fullChunks && failure.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Clock::time_point stop = Clock::now();
    recording->noteUserStop();
    MoveFileExW(paths.inProgressPath.c_str(), paths.finalPath.c_str(), MOVEFILE_WRITE_THROUGH);
    recording->saved = true;
    recording->stopped = true;
    worker.join();
    if (!failure.empty()) fail(failure);

    // Only the last chunk, as a file of its own.
    const std::size_t lastFrames = recordingFrames % chunkFrames;
    const std::vector<std::int16_t> last(samples.end() - static_cast<std::ptrdiff_t>(lastFrames * 2),
                                         samples.end());
    TranscriptionRequest alone = baseRequest(model, milliseconds);
    alone.source = folder / L"last chunk.wav";
    writeFile(alone.source, testing::wavBytes(2, 24000, last));
    const Clock::time_point start = Clock::now();
    TranscriptionMetrics metrics;
    std::optional<TranscriptDraft> draft;
    transcribe(alone, metrics, draft);
    const Clock::time_point done = Clock::now();

    std::printf("stop -> package published (10-minute stereo recording): %.3f s\n",
                seconds(published - stop));
    std::printf("recognising only its last chunk (%.0f s, as a file):    %.3f s\n",
                static_cast<double>(lastFrames) / 24000, seconds(done - start));
    std::printf("stand-in engine: %d ms per channel\n", milliseconds);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
