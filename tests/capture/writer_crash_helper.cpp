// Records a never-ending stereo pattern through RecordingWriter at real-time pace until it is
// killed; the crash-safety test terminates it mid-recording. Usage: helper <in-progress path>.
#include <windows.h>

#include <memory>

#include "capture/recording_writer.h"
#include "tests/capture/wav_facts.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  auto recording = std::make_shared<purrnote::Recording>();
  recording->inProgressPath = argv[1];
  recording->finalPath = std::wstring(argv[1]) + L".final.wav";
  recording->channels = 2;
  purrnote::RecordingWriter writer(recording);
  // A tenth of a second per chunk; gives up after a minute so that no orphan survives a lost test.
  constexpr std::uint64_t chunkFrames = 2400;
  for (std::uint64_t frame = 0; frame < 24000 * 60; frame += chunkFrames) {
    purrnote::Chunk chunk;
    for (std::uint64_t f = frame; f < frame + chunkFrames; ++f)
      for (std::uint32_t c = 0; c < 2; ++c) chunk.push_back(purrnote::testing::patternSample(f, c));
    if (!writer.push(std::move(chunk))) return 1;
    Sleep(100);
  }
  return 0;
}
