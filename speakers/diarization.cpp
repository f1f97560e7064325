#include "speakers/diarization.h"

#include <windows.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "speakers/engine_install.h"
#include "speakers/engine_library.h"
#include "speakers/path_locks.h"
#include "speakers/review.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"
#include "transcription/media.h"

namespace purrnote {

namespace {

// The library's diarization configuration as the pinned 2.0.3 build reads it (offsets taken from
// that library's code): segmentation {model, window shift ratio, threads, debug, provider},
// embedding {model, threads, debug, provider}, clustering {speakers, threshold, confidence},
// then the two durations; its segments carry a confidence after the speaker. Unnamed values stay
// zero: the library's default window shift and provider, no confidence.
struct DiarizationConfig {
  const char* segmentationModel = nullptr;
  float windowShiftRatio = 0;
  std::int32_t segmentationThreads = 0;
  std::int32_t segmentationDebug = 0;
  const char* segmentationProvider = nullptr;
  const char* embeddingModel = nullptr;
  std::int32_t embeddingThreads = 0;
  std::int32_t embeddingDebug = 0;
  const char* embeddingProvider = nullptr;
  std::int32_t speakers = 0;
  float threshold = 0;
  std::int32_t computeConfidence = 0;
  float shortestSpeech = 0;
  float shortestPause = 0;
};
static_assert(sizeof(DiarizationConfig) == 80);
static_assert(offsetof(DiarizationConfig, embeddingModel) == 0x20 &&
              offsetof(DiarizationConfig, speakers) == 0x38 &&
              offsetof(DiarizationConfig, shortestPause) == 0x48);
static_assert(sizeof(EngineSegment) == 16);

using Create = const void* (*)(const DiarizationConfig*);
using Destroy = void (*)(const void*);
using Process = const void* (*)(const void*, const float*, std::int32_t);
using Count = std::int32_t (*)(const void*);
using Sorted = const EngineSegment* (*)(const void*);
using DestroySegments = void (*)(const EngineSegment*);

constexpr double maxSeconds = 7200.001;
constexpr std::uint64_t maxFrames = 115200000;  // two hours at 16 kHz
constexpr char tooLong[] = "Разделение голосов доступно для записей до двух часов.";

// An engine object with the destroy function that frees it.
template <class Pointer, class Free>
auto guarded(Pointer pointer, Free free) {
  return std::unique_ptr<std::remove_pointer_t<Pointer>, Free>(pointer, free);
}

std::vector<VoiceInterval> diarize(const SpeakerEngine& engine, const std::vector<float>& samples,
                                   double duration) {
  const auto create = engine.function<Create>("SherpaOnnxCreateOfflineSpeakerDiarization");
  const auto destroy = engine.function<Destroy>("SherpaOnnxDestroyOfflineSpeakerDiarization");
  const auto process = engine.function<Process>("SherpaOnnxOfflineSpeakerDiarizationProcess");
  const auto count = engine.function<Count>("SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments");
  const auto sorted = engine.function<Sorted>("SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime");
  const auto destroySegments = engine.function<DestroySegments>("SherpaOnnxOfflineSpeakerDiarizationDestroySegment");
  const auto destroyResult = engine.function<Destroy>("SherpaOnnxOfflineSpeakerDiarizationDestroyResult");

  DiarizationConfig config;
  config.segmentationModel = engine.segmentationModel().c_str();
  config.segmentationThreads = 1;
  config.embeddingModel = engine.embeddingModel().c_str();
  config.embeddingThreads = 1;
  config.speakers = -1;  // not fixed: the clustering threshold decides
  config.threshold = 0.9f;
  config.shortestSpeech = 0.3f;
  config.shortestPause = 0.5f;
  const auto diarization = guarded(create(&config), destroy);
  if (!diarization) fail("Не удалось загрузить модель голосов.");

  const auto result =
      guarded(process(diarization.get(), samples.data(), static_cast<std::int32_t>(samples.size())), destroyResult);
  if (!result) fail("Движок не вернул результат.");
  const std::int32_t segments = count(result.get());
  const auto array = guarded(sorted(result.get()), destroySegments);
  if (segments < 0 || segments > maxEngineSegments || (!array && segments != 0))
    fail("Движок вернул некорректные интервалы.");
  return intervalsFromEngine(array.get(), segments, duration);
}

void publishResult(const std::filesystem::path& audio, const SpeakerAnalysis& analysis, const std::string& text,
                   const TranscriptContent& content) {
  const std::filesystem::path speakers = audio.parent_path() / L"Speakers";
  const File heldSpeakers = lockDirectory(speakers, OwnerCheck::no);
  const std::filesystem::path stage = speakers / (L".purrnote-speakers-" + uniqueText());
  const std::filesystem::path target = speakers / utf16(analysis.sourceSHA256);
  privateDirectory(stage);
  try {
    writeText(stage / L"diarization.json", text);
    if (publishByRename(stage, target, Replacing::no) != ERROR_SUCCESS)
      fail("Не удалось сохранить разделение голосов.");
  } catch (...) {
    DeleteFileW((stage / L"diarization.json").c_str());
    RemoveDirectoryW(stage.c_str());
    // Another worker may have published the same content first.
    bool published = false;
    try {
      published = savedSpeakers(audio, content).has_value();
    } catch (const std::exception&) {
    }
    if (!published) throw;
  }
}

}  // namespace

std::vector<float> speakerSamples(const std::filesystem::path& audio, bool stereo, double& duration,
                                  const CancelCheck& cancel) {
  const MediaFoundation foundation;
  Media media(audio, stereo, true);
  if (media.duration > maxSeconds) fail(tooLong);
  std::vector<float> samples;
  std::vector<std::int16_t> block;
  const std::size_t channels = media.channels;
  for (bool more = true; more;) {
    if (cancel && cancel()) fail("Обработка голосов отменена.");
    block.clear();
    more = media.read(block);
    const std::size_t frames = block.size() / channels;
    if (samples.size() + frames > maxFrames) fail(tooLong);
    for (std::size_t frame = 0; frame < frames; ++frame)
      samples.push_back(static_cast<float>(block[frame * channels + channels - 1]) / 32768.0f);
  }
  duration = media.duration > 0 ? media.duration : static_cast<double>(samples.size()) / 16000.0;
  if (samples.empty()) fail("В записи нет аудио.");
  return samples;
}

std::optional<SpeakerAnalysis> savedSpeakers(const std::filesystem::path& audio, const TranscriptContent& content) {
  const std::filesystem::path speakers = audio.parent_path() / L"Speakers";
  if (content.sourceSHA256.empty() || missing(speakers)) return std::nullopt;
  if (!isDigestText(content.sourceSHA256)) fail("Недопустимый отпечаток WAV.");
  const std::filesystem::path result = speakers / utf16(content.sourceSHA256);
  if (missing(result)) return std::nullopt;
  const File heldSpeakers = lockPath(speakers, PathKind::directory, OwnerCheck::no);
  const File heldResult = lockPath(result, PathKind::directory, OwnerCheck::no);
  return analysisFromFile(parse(readTranscriptFile(result / L"diarization.json")), content);
}

void analyzeSpeakers(const std::filesystem::path& audio, bool native, const std::filesystem::path& appData,
                     const std::string& expectedSha, const SpeakerPackage& table) {
  if (CompareStringOrdinal(audio.extension().c_str(), -1, L".wav", -1, TRUE) != CSTR_EQUAL) fail("Выберите WAV.");
  // Neither the recording nor its folder can change, move or vanish while it is analysed.
  const File heldFolder = lockPath(audio.parent_path(), PathKind::directory, OwnerCheck::no);
  const File heldAudio = lockPath(audio, PathKind::file, OwnerCheck::no);

  TranscriptContent content;
  if (savedTranscript(audio, native, &content).empty()) fail("Для анализа откройте готовый текст WAV.");
  if (content.sourceSHA256 != expectedSha) fail("Запись изменилась после открытия текста.");
  if (savedSpeakers(audio, content)) return;

  std::string text;
  {
    const SpeakerEngine engine(appData / speakerModelsFolder, table);
    double measured = 0;
    const std::vector<float> samples = speakerSamples(audio, content.stereo, measured, {});
    if (std::fabs(measured - content.duration) > 0.001) fail("Длительность записи не соответствует тексту.");

    SpeakerAnalysis analysis;
    analysis.sourceSHA256 = content.sourceSHA256;
    analysis.model = speakerModelName;
    analysis.modelRevision = speakerModelRevision(table);
    analysis.duration = content.duration;
    analysis.stereo = content.stereo;
    analysis.intervals = diarize(engine, samples, content.duration);
    validate(analysis);
    const SpeakerReview review = reviewSpeakers(analysis, content.segments, {});
    text = speakerFileText(analysis, nlohmann::json::parse(review.json)["transcriptReview"]);
    publishResult(audio, analysis, text, content);
  }
}

void checkSpeakers(const std::filesystem::path& package, const std::filesystem::path& appData,
                   const std::filesystem::path& audio, const SpeakerPackage& table) {
  installSpeakerModels(package, appData, table);
  const SpeakerEngine engine(appData / speakerModelsFolder, table);
  double duration = 0;
  const std::vector<float> samples = speakerSamples(audio, false, duration, {});
  if (diarize(engine, samples, duration).empty()) fail("Движок не нашёл голосов в записи.");
}

}  // namespace purrnote
