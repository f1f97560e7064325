#include "tests/speakers/speaker_fixtures.h"

#include <cmath>
#include <numbers>

#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "tests/support/child_process.h"
#include "tests/support/wav_fixtures.h"
#include "tests/support/wine.h"

namespace purrnote::testing {

TestPackage::TestPackage(const std::string& segmentationModel, const std::string& embeddingModel) {
  parts = {readAll(standInEngineFolder() / L"onnxruntime.dll"),
           readAll(standInEngineFolder() / L"sherpa-onnx-c-api.dll"), segmentationModel, embeddingModel};
  fill();
}

TestPackage::TestPackage(const std::array<std::string, 4>& given) : parts(given) { fill(); }

void TestPackage::fill() {
  for (std::size_t i = 0; i < 4; ++i) {
    digests_[i] = hashBytes(parts[i]);
    table_[i] = {shippedSpeakerPackage[i].name, parts[i].size(), digests_[i].c_str()};
  }
}

std::string TestPackage::bytes() const { return parts[0] + parts[1] + parts[2] + parts[3]; }

void TestPackage::write(const std::filesystem::path& path) const { writeAll(path, bytes()); }

void TestPackage::writeTable(const std::filesystem::path& appData) const {
  std::string text;
  for (const PackagePart& part : table_)
    text += utf8(part.name) + " " + std::to_string(part.size) + " " + part.sha256 + "\n";
  writeAll(appData / L"speaker-table.txt", text);
}

std::filesystem::path testSpeakerWorker() { return testHelpers() / L"speakers" / L"test_speaker_worker.exe"; }

std::filesystem::path standInEngineFolder() { return testHelpers() / L"speakers" / L"stand-in"; }

void appendTone(std::vector<std::int16_t>& samples, double hertz, double seconds, std::uint32_t rate) {
  const auto count = static_cast<std::size_t>(std::llround(seconds * rate));
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / rate;
    noise = noise * 1664525u + 1013904223u;
    double value = (static_cast<double>(noise >> 16) / 32768.0 - 1.0) * 0.001;
    // Sounding for 170 ms of every 250 ms, as syllables do.
    if (hertz > 0 && std::fmod(t, 0.25) < 0.17) value += 0.25 * std::sin(2 * std::numbers::pi * hertz * t);
    samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
  }
}

void writeWav(const std::filesystem::path& path, const std::vector<std::int16_t>& left,
              const std::vector<std::int16_t>& right, std::uint32_t rate) {
  if (right.empty()) {
    writeAll(path, wavBytes(1, rate, left));
    return;
  }
  std::vector<std::int16_t> frames;
  for (std::size_t i = 0; i < left.size(); ++i) {
    frames.push_back(left[i]);
    frames.push_back(right[i]);
  }
  writeAll(path, wavBytes(2, rate, frames));
}

TranscriptContent transcribe(const std::filesystem::path& wav, bool native, bool stereo,
                             const std::vector<Segment>& segments) {
  const std::string sha = hashFile(wav, {});
  const std::string bytes = readAll(wav);
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])); };
  const std::uint32_t channels = byte(22) | byte(23) << 8;
  const std::uint32_t rate = byte(24) | byte(25) << 8 | byte(26) << 16;
  const double duration = static_cast<double>(bytes.size() - 44) / (2.0 * channels * rate);
  const std::filesystem::path transcripts = wav.parent_path() / L"Transcripts";
  std::filesystem::create_directories(transcripts);
  exportDraft(native ? transcripts / L"package" : transcripts / utf16(sha),
              {sha, stereo, duration, segments});
  if (native) {
    for (const wchar_t* name : {L"transcript.txt", L"transcript.srt", L"transcript.json"})
      std::filesystem::rename(transcripts / L"package" / name, transcripts / name);
    std::filesystem::remove(transcripts / L"package");
  }
  TranscriptContent content;
  savedTranscript(wav, native, &content);
  return content;
}

}  // namespace purrnote::testing
