// Speaker packages made of the stand-in engine and model files written by the tests, tones as
// voices, and transcribed recordings to analyse.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "speakers/engine_package.h"
#include "storage/transcript.h"
#include "tests/speakers/test_speaker_table.h"

namespace purrnote::testing {

// A package with its own table: the parts' bytes, and the table that names their sizes and
// digests (the table points into this object, so it is neither copied nor moved).
class TestPackage {
 public:
  // The stand-in engine libraries (build/tests/speakers/stand-in), or any four parts.
  explicit TestPackage(const std::string& segmentationModel, const std::string& embeddingModel = "embedding");
  explicit TestPackage(const std::array<std::string, 4>& parts);
  TestPackage(const TestPackage&) = delete;
  TestPackage& operator=(const TestPackage&) = delete;

  const SpeakerPackage& table() const { return table_; }
  std::string bytes() const;
  // Writes the package file.
  void write(const std::filesystem::path& path) const;
  // Writes the table for the test worker: "speaker-table.txt" in the application-data folder.
  void writeTable(const std::filesystem::path& appData) const;

  std::array<std::string, 4> parts;

 private:
  void fill();
  std::array<std::string, 4> digests_;
  SpeakerPackage table_{};
};

// The speaker worker for test packages (build/tests/speakers/test_speaker_worker.exe).
std::filesystem::path testSpeakerWorker();

// The folder of the stand-in engine libraries.
std::filesystem::path standInEngineFolder();

// Samples (16 kHz unless said): a tone of `hertz` that sounds for 170 ms of every 250 ms, as
// syllables do, over a faint noise floor; only the floor where hertz is 0.
void appendTone(std::vector<std::int16_t>& samples, double hertz, double seconds, std::uint32_t rate = 16000);

// A 16-bit WAV (16 kHz unless said) from one or two channels of equal length.
void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& left,
              const std::vector<std::int16_t>& right = {}, std::uint32_t rate = 16000);

// Publishes a transcript package for the WAV: in its folder's "Transcripts" for a native
// recording, in "Transcripts" / digest otherwise; `stereo` is its layout, which for a two-channel
// file that is no native recording is one mixed channel. Returns the content as read back.
TranscriptContent transcribe(const std::filesystem::path& wav, bool native, bool stereo,
                             const std::vector<Segment>& segments);

}  // namespace purrnote::testing
