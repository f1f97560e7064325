#include "transcription/pipeline.h"

#include <objbase.h>

#include <algorithm>
#include <thread>

#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/recording_files.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "transcription/media.h"
#include "transcription/recorded_frames.h"
#include "transcription/samples.h"
#include "transcription/speech_packing.h"
#include "transcription/spoken_language.h"

namespace purrnote {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr const char* cancelled = "Распознавание отменено.";
constexpr std::uint32_t recordingRate = 24000;
constexpr std::uint32_t speechRate = 16000;
constexpr std::uint64_t chunkFrames = 672000;  // 28 s at 24 kHz
constexpr std::uint32_t chunkSeconds = 28;
constexpr auto pausePoll = std::chrono::milliseconds(80);
constexpr auto audioPoll = std::chrono::milliseconds(100);
// While the engine would wait for audio anyway, speech that has waited this long in an unfilled
// window is recognised, so that text still follows soon on a machine that keeps up.
constexpr double earlyFlushSeconds = 20;

class SpeechRecognizer final : public Recognizer {
 public:
  SpeechRecognizer(const std::filesystem::path& model, SpeechDevice device,
                   const std::vector<std::string>& terms, SpeechLibrary& library)
      : speech_(model, device, terms, library) {}
  bool usesGPU() const override { return speech_.usesGPU(); }
  std::string deviceName() const override { return speech_.deviceName(); }
  std::string cpuReason() const override { return speech_.cpuReason(); }
  std::string language() const override { return speech_.language(); }
  void decode(std::span<const float> samples, double offset, const std::string& source,
              const std::string& language, const std::function<bool()>& cancel,
              std::vector<Segment>& segments, const std::function<void(int)>& progress,
              const std::function<void(CpuFallback)>& fallback) override {
    speech_.decode(samples, offset, source, language, cancel, segments, progress, fallback);
  }

 private:
  Speech speech_;
};

// The real engine over the library that reads this kind of model.
RecognizerFactory speechRecognizer(SpeechModelKind kind) {
  return
      [kind](const std::filesystem::path& model, SpeechDevice device, const std::vector<std::string>& terms) {
        SpeechLibrary& library = kind == SpeechModelKind::parakeet ? parakeetLibrary() : whisperLibrary();
        return std::make_unique<SpeechRecognizer>(model, device, terms, library);
      };
}

bool regularFile(const BY_HANDLE_FILE_INFORMATION& info) {
  return !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

// The model file, held open with read sharing for the whole run so that it cannot change.
File checkedModel(const std::filesystem::path& path, const ModelIdentity& identity,
                  const std::function<bool()>& cancel) {
  const std::string invalid = "Модель " + identity.label + " не установлена или не прошла проверку.";
  File model(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!model || !GetFileInformationByHandle(model.get(), &info) || !regularFile(info) ||
      ((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow) != identity.size)
    fail(invalid);
  std::string digest;
  try {
    digest = hashHandle(model.get(), cancel, nullptr);
  } catch (const std::exception&) {
    if (cancel && cancel()) throw;
    fail(invalid);
  }
  if (digest != identity.sha256) fail(invalid);
  return model;
}

class Run {
 public:
  Run(const TranscriptionRequest& request, TranscriptionMetrics& metrics)
      : request_(request), metrics_(metrics) {}

  TranscriptionResult execute(std::optional<TranscriptDraft>& draft);

 private:
  bool cancelRequested() const { return request_.cancel && request_.cancel(); }
  bool pauseRequested() const { return request_.pause && request_.pause(); }
  void gate() const;
  void report() const {
    if (request_.progress) request_.progress(progress_);
  }
  void setPhase(std::uint32_t phase) {
    if (progress_.phase == phase) return;
    progress_.phase = phase;
    report();
  }
  void noteDevice() {
    metrics_.device = recognizer_->deviceName();
    metrics_.endedOnGPU = recognizer_->usesGPU();
    metrics_.cpuReason = recognizer_->cpuReason();
  }
  void readRecording();
  File openSource() const;
  void readFile();
  void chunk(std::span<const std::int16_t> data, std::size_t frames, std::uint32_t channels,
             std::uint32_t rate, double offset);
  void decodeChannel(const std::vector<float>& samples, double seconds, std::uint32_t index,
                     std::uint32_t channels, double offset);
  void detectChannel(const std::vector<float>& samples, std::uint32_t index, double offset);
  void recognisePacks(std::vector<SpeechPack> packs, std::uint32_t index, double settled);
  void flushPacks(std::optional<double> heard);
  void engine(std::span<const float> samples, double offset, std::uint32_t index, std::uint32_t channels,
              std::vector<Segment>& found, const std::function<void(int)>& onProgress,
              const std::function<void()>& restart);
  std::filesystem::path packageDirectory(const std::string& sha) const;

  const TranscriptionRequest& request_;
  TranscriptionMetrics& metrics_;
  TranscriptionProgress progress_;
  std::unique_ptr<Recognizer> recognizer_;
  std::unique_ptr<VoiceDetector> detector_;  // none: every chunk goes to the engine whole
  std::vector<SpeechPacker> packers_;        // one per channel
  std::vector<SpokenLanguage> languages_;    // one per channel
  std::vector<Segment> segments_;
  SHA256 recordedData_;  // what was read of a live recording, after its header
  bool stereo_ = false;
  std::uint64_t framesFed_ = 0;
  std::uint32_t sourceRate_ = recordingRate;
};

void Run::gate() const {
  while (pauseRequested() && !cancelRequested()) std::this_thread::sleep_for(pausePoll);
  if (cancelRequested()) fail(cancelled);
}

TranscriptionResult Run::execute(std::optional<TranscriptDraft>& draft) {
  const ComApartment com(COINIT_MULTITHREADED);
  const File model = checkedModel(request_.modelPath, request_.model, request_.cancel);
  metrics_.model = request_.model.name;
  metrics_.glossary = request_.terms.empty()                             ? GlossaryUse::none
                      : request_.model.kind == SpeechModelKind::parakeet ? GlossaryUse::unused
                                                                         : GlossaryUse::prompt;
  gate();
  const RecognizerFactory create =
      request_.recognizer ? request_.recognizer : speechRecognizer(request_.model.kind);
  recognizer_ = create(request_.modelPath, request_.device, request_.terms);
  noteDevice();
  if (request_.voiceDetection) {
    detector_ = request_.detector ? request_.detector() : std::make_unique<SileroDetector>();
    metrics_.speechSeconds = 0;
  }
  if (request_.engine) request_.engine(metrics_.device, metrics_.cpuReason);

  if (request_.recording) readRecording();
  File source = openSource();
  if (!request_.recording) readFile();

  gate();
  if (segments_.empty()) fail("Речь не распознана.");
  std::stable_sort(segments_.begin(), segments_.end(),
                   [](const Segment& a, const Segment& b) { return a.start < b.start; });
  const double duration = static_cast<double>(framesFed_) / sourceRate_;
  progress_.finishedAudio = progress_.expectedAudio = duration;
  progress_.position = 0;
  setPhase(savingPhase);

  const std::string sha =
      hashHandle(source.get(), request_.cancel, request_.recording ? &recordedData_ : nullptr);
  gate();
  {
    const File again(CreateFileW(longPathForm(request_.source).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION now{};
    if (!again || !GetFileInformationByHandle(source.get(), &held) ||
        !GetFileInformationByHandle(again.get(), &now) || !regularFile(now) ||
        fileIdentity(held) != fileIdentity(now))
      fail("Исходный файл изменился во время распознавания.");
  }

  draft = TranscriptDraft{sha, stereo_, duration, segments_, request_.model.name, request_.model.sha256};
  const std::filesystem::path directory = packageDirectory(sha);
  TranscriptContent existing;
  bool alreadyThere = hasCompleteTranscript(directory, sha, &existing);
  if (!alreadyThere) {
    try {
      exportDraft(directory, *draft);
    } catch (const std::exception&) {
      // Another run published the same source first: its package serves as well.
      if (!hasCompleteTranscript(directory, sha, &existing)) throw;
      alreadyThere = true;
    }
  }

  TranscriptionResult result;
  result.directory = directory.wstring();
  result.usedGPU = recognizer_->usesGPU();
  result.source = std::move(source);
  result.content = alreadyThere ? std::move(existing)
                                : TranscriptContent{draft->segments, {}, false, sha, duration, stereo_};
  if (request_.recording) metrics_.exportTime = SteadyClock::now();
  draft.reset();
  setPhase(donePhase);
  return result;
}

void Run::readRecording() {
  Recording& recording = *request_.recording;
  const std::uint32_t channels = recording.channels;
  stereo_ = channels == 2;
  std::vector<std::int16_t> buffer(chunkFrames * channels);
  for (;;) {
    gate();
    // The writer publishes its last frame count and the saved flag before stopped is set.
    const bool stopped = recording.stopped.load();
    const bool saved = recording.saved.load();
    const std::uint64_t written = recording.framesWritten.load();
    if (stopped && !saved) fail("Запись не была сохранена.");
    if (stopped && framesFed_ == written) break;
    const std::uint64_t available = written - framesFed_;
    if (!stopped && (available < chunkFrames || !recording.identified.load())) {
      flushPacks(static_cast<double>(written) / recordingRate);
      setPhase(waitingPhase);
      std::this_thread::sleep_for(audioPoll);
      continue;
    }
    const std::uint64_t count = std::min(available, chunkFrames);
    // The writer renames the file when it stops; until then the in-progress name is read.
    const std::filesystem::path& path = stopped ? recording.finalPath : recording.inProgressPath;
    if (!readRecordedFrames(path, recording.fileIdentity, channels, framesFed_, count,
                            std::as_writable_bytes(std::span(buffer)), recordedData_)) {
      if (stopped) fail("Не удалось прочитать WAV.");
      std::this_thread::sleep_for(audioPoll);
      continue;
    }
    chunk(buffer, static_cast<std::size_t>(count), channels, recordingRate,
          static_cast<double>(framesFed_) / recordingRate);
    framesFed_ += count;
  }
  flushPacks(std::nullopt);
}

File Run::openSource() const {
  // Read sharing only: from now on nobody may write the source until the result is let go.
  // The long-path form opens recordings deep in synced folders too.
  File source(CreateFileW(longPathForm(request_.source).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) fail("Исходный файл недоступен или открыт на запись.");
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(source.get(), &info))
    fail("Исходный файл недоступен или открыт на запись.");
  if (request_.recording && fileIdentity(info) != request_.recording->fileIdentity) fail(sourceWavChanged);
  if (!regularFile(info)) fail(plainAudioFileNeeded);
  return source;
}

void Run::readFile() {
  const MediaFoundation mediaFoundation;
  stereo_ = request_.recordingFlag && nativeWavChannels(longPathForm(request_.source)) == 2;
  Media media(request_.source, stereo_, false);
  const std::uint32_t channels = media.channels;
  sourceRate_ = media.rate;
  progress_.expectedAudio = media.duration;
  setPhase(recognisingPhase);

  const std::size_t chunkSamples = std::size_t{channels} * sourceRate_ * chunkSeconds;
  std::vector<std::int16_t> pcm;
  bool more = true;
  for (;;) {
    gate();
    while (more && pcm.size() < chunkSamples) more = media.read(pcm);
    const std::size_t frames = std::min(chunkSamples, pcm.size()) / channels;
    if (frames == 0) break;
    chunk(pcm, frames, channels, sourceRate_, static_cast<double>(framesFed_) / sourceRate_);
    pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(frames * channels));
    framesFed_ += frames;
  }
  flushPacks(std::nullopt);
}

void Run::chunk(std::span<const std::int16_t> data, std::size_t frames, std::uint32_t channels,
                std::uint32_t rate, double offset) {
  setPhase(recognisingPhase);
  const double seconds = static_cast<double>(frames) / rate;
  if (detector_ && packers_.size() != channels) packers_.resize(channels);
  for (std::uint32_t k = 0; k < channels; ++k) {
    gate();
    const auto started = SteadyClock::now();
    const std::vector<float> samples = resample(extractChannel(data, frames, channels, k), rate, speechRate);
    if (request_.recording && !metrics_.firstDecodeTime) metrics_.firstDecodeTime = SteadyClock::now();
    if (detector_)
      detectChannel(samples, k, offset);
    else
      decodeChannel(samples, seconds, k, channels, offset);
    metrics_.processingSeconds += std::chrono::duration<double>(SteadyClock::now() - started).count();
  }
  metrics_.channels = channels;
  metrics_.audioSeconds += seconds;
  if (request_.recording) {
    Recording& recording = *request_.recording;
    const std::lock_guard lock(recording.mutex);
    if (!metrics_.firstChunkTime) metrics_.firstChunkTime = SteadyClock::now();
    if (!recording.userStopped) metrics_.audioSecondsAtStop = metrics_.audioSeconds;
  }
  // With the detector each channel's share was counted as its speech was settled.
  if (!detector_) {
    progress_.recordChunk(seconds);
    report();
  }
  if (request_.segments) request_.segments(segments_);
}

void Run::decodeChannel(const std::vector<float>& samples, double seconds, std::uint32_t index,
                        std::uint32_t channels, double offset) {
  progress_.beginChannel(seconds, index, channels, SteadyClock::now());
  report();
  const auto onProgress = [&](int percent) {
    if (progress_.reportChannel(percent, SteadyClock::now())) report();
  };
  engine(samples, offset, index, channels, segments_, onProgress,
         [&] { progress_.beginChannel(seconds, index, channels, SteadyClock::now()); });
  progress_.finishChannel(SteadyClock::now());
  report();
}

void Run::detectChannel(const std::vector<float>& samples, std::uint32_t index, double offset) {
  SpeechPacker& packer = packers_[index];
  const double settled = packer.settled();
  const double speech = packer.speechSeconds();
  std::vector<SpeechPack> packs = packer.add(samples, offset, detector_->speech(samples));
  *metrics_.speechSeconds += packer.speechSeconds() - speech;
  recognisePacks(std::move(packs), index, settled);
}

// Recognises the windows that left channel index's packer. Progress counts the audio they
// settled, from settled to where the packer stands now, as this channel's share.
void Run::recognisePacks(std::vector<SpeechPack> packs, std::uint32_t index, double settled) {
  const auto channels = static_cast<std::uint32_t>(packers_.size());
  const double work = (packers_[index].settled() - settled) / channels;
  if (work <= 0 && packs.empty()) return;
  progress_.beginChannel(work, 0, 1, SteadyClock::now());
  report();
  double total = 0;
  for (const SpeechPack& pack : packs) total += static_cast<double>(pack.samples.size());
  double done = 0;
  for (SpeechPack& pack : packs) {
    gate();
    const double size = static_cast<double>(pack.samples.size());
    const auto onProgress = [&](int percent) {
      const double share = (done + size * std::clamp(percent, 0, 100) / 100) / total;
      if (progress_.reportChannel(static_cast<int>(share * 100), SteadyClock::now())) report();
    };
    std::vector<Segment> found;
    engine(pack.samples, 0, index, channels, found, onProgress,
           [&] { progress_.beginChannel(work, 0, 1, SteadyClock::now()); });
    mapToSource(pack.pieces, found);
    segments_.insert(segments_.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    done += size;
  }
  progress_.finishChannel(SteadyClock::now());
  progress_.recordChunk(work);
  report();
}

// Recognises the unfilled windows: all of them at the end of the audio (heard empty), or while
// waiting for audio those whose oldest speech was heard earlyFlushSeconds or more before heard.
void Run::flushPacks(std::optional<double> heard) {
  bool recognised = false;
  for (std::uint32_t k = 0; k < packers_.size(); ++k) {
    SpeechPacker& packer = packers_[k];
    if (!packer.pending() || (heard && *heard - packer.oldestPending() < earlyFlushSeconds)) continue;
    gate();
    setPhase(recognisingPhase);
    const auto started = SteadyClock::now();
    const double settled = packer.settled();
    recognisePacks(packer.flush(), k, settled);
    metrics_.processingSeconds += std::chrono::duration<double>(SteadyClock::now() - started).count();
    recognised = true;
  }
  if (recognised && request_.segments) request_.segments(segments_);
}

// One call of the engine for channel index; the fallback to the CPU restarts the progress of
// what is being recognised. Under the automatic setting the channel's language, once found,
// goes with every later window, so each costs one encoder pass instead of two.
void Run::engine(std::span<const float> samples, double offset, std::uint32_t index, std::uint32_t channels,
                 std::vector<Segment>& found, const std::function<void(int)>& onProgress,
                 const std::function<void()>& restart) {
  const std::string source = channels == 1 ? "mono" : index == 0 ? "microphone" : "mac";
  const auto onFallback = [&](CpuFallback stage) {
    if (stage == CpuFallback::switching)
      progress_.switchToCPU();
    else
      restart();
    report();
  };
  const std::function<bool()> cancel = [this] { return cancelRequested(); };
  if (languages_.size() < channels) languages_.resize(channels, SpokenLanguage(request_.language));
  SpokenLanguage& language = languages_[index];
  recognizer_->decode(samples, offset, source, language.next(), cancel, found, onProgress, onFallback);
  if (cancelRequested()) fail(cancelled);
  language.heard(recognizer_->language(), static_cast<double>(samples.size()) / speechRate);
  ++metrics_.engineWindows;
  const bool gpu = recognizer_->usesGPU();
  metrics_.usedGPU |= gpu;
  metrics_.usedCPU |= !gpu;
  noteDevice();
}

std::filesystem::path Run::packageDirectory(const std::string& sha) const {
  const std::filesystem::path folder = request_.source.parent_path();
  realDirectory(folder);
  const std::filesystem::path transcripts = folder / L"Transcripts";
  if (request_.recordingFlag) return transcripts;
  if (GetFileAttributesW(transcripts.c_str()) == INVALID_FILE_ATTRIBUTES) {
    try {
      privateDirectory(transcripts);
    } catch (const std::exception&) {
      // Another run may have created it in the meantime.
      if (GetFileAttributesW(transcripts.c_str()) == INVALID_FILE_ATTRIBUTES) throw;
    }
  }
  realDirectory(transcripts);
  return transcripts / utf16(sha);
}

}  // namespace

const char* deviceUsedText(const TranscriptionMetrics& metrics) {
  if (metrics.usedGPU && metrics.usedCPU) return "mixed";
  if (metrics.usedGPU) return "gpu";
  if (metrics.usedCPU) return "cpu";
  return "none";
}

bool endedOnTheCPU(SpeechDevice requested, bool usedGPU, const TranscriptionMetrics& metrics) {
  return !usedGPU && (requested == SpeechDevice::gpu || metrics.usedGPU);
}

const char* outcomeText(TranscriptionOutcome outcome) {
  switch (outcome) {
    case TranscriptionOutcome::completed: return "completed";
    case TranscriptionOutcome::cancelled: return "cancelled";
    case TranscriptionOutcome::failed: return "failed";
  }
  return "failed";
}

TranscriptionResult transcribe(const TranscriptionRequest& request, TranscriptionMetrics& metrics,
                               std::optional<TranscriptDraft>& draft) {
  return Run(request, metrics).execute(draft);
}

}  // namespace purrnote
