// Turning one audio source, a growing recording or any file, into a published transcript package.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/recording.h"
#include "foundation/handles.h"
#include "storage/model.h"
#include "storage/settings.h"
#include "storage/transcript.h"
#include "transcription/progress.h"
#include "transcription/speech.h"
#include "transcription/voice_detector.h"

namespace purrnote {

// Recognition reads only a plain file on a local or network disk.
inline constexpr char plainAudioFileNeeded[] = "Выберите обычный аудиофайл.";

// What the pipeline needs of a speech engine; production wraps Speech.
class Recognizer {
 public:
  virtual ~Recognizer() = default;
  virtual bool usesGPU() const = 0;
  // The device decoding runs on now, e.g. "CPU haswell" or "GPU Radeon RX 6600".
  virtual std::string deviceName() const { return usesGPU() ? "GPU" : "CPU"; }
  // Why decoding runs on the CPU although the GPU was asked for; empty otherwise.
  virtual std::string cpuReason() const { return {}; }
  // The language the last decode recognised in, as Speech::language tells it; empty when the
  // engine does not tell.
  virtual std::string language() const { return {}; }
  // Appends the segments found in 16 kHz mono samples whose first sample lies `offset` seconds
  // into the source, as Speech::decode does.
  virtual void decode(std::span<const float> samples, double offset, const std::string& source,
                      const std::string& language, const std::function<bool()>& cancel,
                      std::vector<Segment>& segments, const std::function<void(int)>& progress,
                      const std::function<void(CpuFallback)>& fallback) = 0;
};

using RecognizerFactory = std::function<std::unique_ptr<Recognizer>(
    const std::filesystem::path& model, SpeechDevice device, const std::vector<std::string>& terms)>;

enum class TranscriptionOutcome { completed = 0, cancelled = 1, failed = 2 };

// "completed", "cancelled" or "failed", as the diagnostics log writes them.
const char* outcomeText(TranscriptionOutcome outcome);

// What became of the job's glossary: no terms, the model's prompt, or terms the model cannot take.
enum class GlossaryUse { none = 0, prompt = 1, unused = 2 };

// Timing figures of one run for the diagnostics log.
struct TranscriptionMetrics {
  std::string model;  // the model's name, as transcripts name it; empty before it was checked
  GlossaryUse glossary = GlossaryUse::none;
  double audioSeconds = 0;  // all recognised chunks
  // Speech the voice detector handed to the engine, all channels; none without the detector.
  std::optional<double> speechSeconds;
  std::uint32_t engineWindows = 0;  // calls of the speech engine
  double processingSeconds = 0;     // extracting, resampling and decoding, pauses excluded
  std::uint32_t channels = 0;       // of the last chunk
  bool usedCPU = false;
  bool usedGPU = false;
  std::string device;             // the device the last channel ended on, e.g. "CPU haswell"
  bool endedOnGPU = false;        // that device is the GPU
  std::string cpuReason;          // why the CPU ran although the GPU was asked for; empty otherwise
  double audioSecondsAtStop = 0;  // recognised before the user stopped the recording
  // Live recordings only.
  std::optional<std::chrono::steady_clock::time_point> firstDecodeTime;
  std::optional<std::chrono::steady_clock::time_point> firstChunkTime;
  std::optional<std::chrono::steady_clock::time_point> exportTime;
};

// "mixed" when channels ended on both the GPU and the CPU, "gpu" or "cpu" when only one was
// used, "none" when nothing was decoded, as the diagnostics log writes device_used.
const char* deviceUsedText(const TranscriptionMetrics& metrics);

// Whether a finished run that asked for the GPU ("gpu", or "auto" that got one) ended on the
// CPU: "GPU requested but CPU used". usedGPU is the result's.
bool endedOnTheCPU(SpeechDevice requested, bool usedGPU, const TranscriptionMetrics& metrics);

struct TranscriptionRequest {
  // The audio file; for a live recording its final path.
  std::filesystem::path source;
  // One of the application's own recordings in its own folder: the package goes into its
  // Transcripts folder and a native stereo file is recognised per channel.
  bool recordingFlag = false;
  // Present when the recording is still being written; then it is read while it grows.
  std::shared_ptr<Recording> recording;
  std::filesystem::path modelPath;
  ModelIdentity model;
  std::string language;  // "ru", "en" or empty for automatic
  SpeechDevice device = SpeechDevice::cpu;
  std::vector<std::string> terms;  // glossary prompt
  std::function<bool()> cancel;
  std::function<bool()> pause;
  std::function<void(const TranscriptionProgress&)> progress;
  std::function<void(const std::vector<Segment>&)> segments;  // all found so far, unsorted
  // Called once the speech engine is loaded, with the device it runs on and, when the GPU was
  // asked for but the CPU runs, the reason.
  std::function<void(const std::string& device, const std::string& cpuReason)> engine;
  // Empty: the real speech engine (Speech).
  RecognizerFactory recognizer;
  // Only the speech the voice detector finds is recognised, packed into full windows per
  // channel; off, every chunk of every channel goes to the engine whole.
  bool voiceDetection = true;
  // Empty: the built-in detector (SileroDetector).
  VoiceDetectorFactory detector;
};

struct TranscriptionResult {
  std::wstring directory;  // the package directory
  bool usedGPU = false;
  File source;  // held with read sharing only, so the source stays as transcribed
  TranscriptContent content;
};

// Recognises and publishes; every failure, a cancellation included, is an exception with a
// Russian message. draft holds the finished transcript until it is published, so it survives
// only a failed publication.
TranscriptionResult transcribe(const TranscriptionRequest& request, TranscriptionMetrics& metrics,
                               std::optional<TranscriptDraft>& draft);

}  // namespace purrnote
