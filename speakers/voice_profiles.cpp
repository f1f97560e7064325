#include "speakers/voice_profiles.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "speakers/diarization.h"
#include "speakers/engine_library.h"
#include "speakers/path_locks.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

constexpr std::uint64_t maxProfileBytes = 2097152;

std::filesystem::path profileFolder(const std::filesystem::path& appData) { return appData / L"VoiceProfiles"; }

std::string readHeld(HANDLE file, std::uint64_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  DWORD got = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(size), &got, nullptr) || got != size)
    fail("Некорректный файл голосовых профилей.");
  return bytes;
}

// Embedding functions of the engine and their destroyers.
using CreateExtractor = const void* (*)(const void*);
using Destroy = void (*)(const void*);
using Dimension = std::int32_t (*)(const void*);
using CreateStream = const void* (*)(const void*);
using Accept = void (*)(const void*, std::int32_t, const float*, std::int32_t);
using Finished = void (*)(const void*);
using Ready = std::int32_t (*)(const void*, const void*);
using Compute = const float* (*)(const void*, const void*);
using DestroyEmbedding = void (*)(const float*);

// The library's extractor configuration: model, threads, debug, provider.
struct ExtractorConfig {
  const char* model = nullptr;
  std::int32_t threads = 0;
  std::int32_t debug = 0;
  const char* provider = nullptr;
};
static_assert(sizeof(ExtractorConfig) == 24);

template <class Pointer, class Free>
auto guarded(Pointer pointer, Free free) {
  return std::unique_ptr<std::remove_pointer_t<Pointer>, Free>(pointer, free);
}

}  // namespace

VoiceState readVoiceState(const std::filesystem::path& appData, const SpeakerPackage& table) {
  const std::filesystem::path folder = profileFolder(appData);
  if (missing(folder)) return {};
  const File heldFolder = lockPath(folder, PathKind::directory, OwnerCheck::yes);
  const std::filesystem::path file = folder / L"profiles.json";
  if (missing(file)) return {};
  const File held = lockPath(file, PathKind::file, OwnerCheck::yes);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(held.get(), &size) || size.QuadPart <= 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > maxProfileBytes)
    fail("Некорректный файл голосовых профилей.");
  return voiceStateFromFile(parse(readHeld(held.get(), static_cast<std::uint64_t>(size.QuadPart))),
                            speakerModelName, speakerModelRevision(table));
}

namespace {

bool sameIgnoringCase(const std::string& one, const std::string& other) {
  const std::wstring a = utf16(one), b = utf16(other);
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Reads the state under the writer lock, lets `change` edit it and replaces the file with the
// result (or removes it when nothing is left).
void changeVoiceState(const std::filesystem::path& appData, const SpeakerPackage& table,
                      const std::function<void(VoiceState&)>& change) {
  const std::filesystem::path folder = profileFolder(appData);
  const File heldFolder = lockDirectory(folder, OwnerCheck::yes);

  const std::filesystem::path lockFile = folder / L".write-lock";
  if (missing(lockFile)) {
    try {
      newPrivateFile(lockFile, 0);
    } catch (const std::exception&) {
      if (missing(lockFile)) throw;
    }
  }
  // No sharing at all: one writer in any process holds it.
  const File writer(CreateFileW(lockFile.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!writer) fail("Профили сейчас изменяются. Повторите действие.");

  VoiceState state = readVoiceState(appData, table);
  change(state);

  const std::filesystem::path file = folder / L"profiles.json";
  if (!state.microphoneName.empty() || !state.profiles.empty()) {
    const std::filesystem::path temporary = folder / (L".profiles-" + uniqueText());
    try {
      writeText(temporary, voiceStateText(state, speakerModelName, speakerModelRevision(table)));
      if (publishByRename(temporary, file, Replacing::yes) != ERROR_SUCCESS)
        fail("Не удалось сохранить голосовые профили.");
    } catch (...) {
      DeleteFileW(temporary.c_str());
      throw;
    }
  } else if (!missing(file) && !DeleteFileW(file.c_str())) {
    failWithLastError("Не удалось удалить голосовые профили.");
  }
}

}  // namespace

void editVoiceState(const std::filesystem::path& appData, const std::string& rawName,
                    const std::optional<std::vector<VoiceVector>>& vectors, bool microphone,
                    const SpeakerPackage& table) {
  const std::string name = voiceName(rawName, microphone);
  if (vectors && !microphone) validateVectors(*vectors);
  changeVoiceState(appData, table, [&](VoiceState& state) {
    if (microphone) {
      state.microphoneName = name;
    } else if (vectors) {
      for (const auto& [existing, stored] : state.profiles)
        if (sameIgnoringCase(name, existing)) fail("Профиль с таким именем уже существует.");
      if (state.profiles.size() >= maxVoiceProfiles) fail("Достигнут предел 32 голосовых профилей.");
      state.profiles.emplace(name, *vectors);
    } else {
      state.profiles.erase(name);
    }
  });
}

void renameVoiceProfile(const std::filesystem::path& appData, const std::string& oldName,
                        const std::string& rawName, const SpeakerPackage& table) {
  const std::string name = voiceName(rawName, false);
  changeVoiceState(appData, table, [&](VoiceState& state) {
    const auto found = state.profiles.find(oldName);
    if (found == state.profiles.end()) fail("Профиль для переименования не найден.");
    // Only another profile can be in the way: a change of letter case keeps the same one.
    for (const auto& [existing, stored] : state.profiles)
      if (existing != oldName && sameIgnoringCase(name, existing))
        fail("Профиль с таким именем уже существует.");
    std::vector<VoiceVector> vectors = std::move(found->second);
    state.profiles.erase(found);
    state.profiles.emplace(name, std::move(vectors));
  });
}

VoiceVectors extractVoiceCandidates(const std::filesystem::path& audio, const SpeakerAnalysis& analysis,
                                    const std::filesystem::path& appData, const CancelCheck& cancel,
                                    VoiceClips* clipsOut, const SpeakerPackage& table) {
  if (analysis.model != speakerModelName || analysis.modelRevision != speakerModelRevision(table) ||
      analysis.duration > 7200)
    return {};
  const File heldAudio = lockPath(audio, PathKind::file, OwnerCheck::no);
  if (hashHandle(heldAudio.get(), cancel, nullptr) != analysis.sourceSHA256) fail("Запись изменилась.");
  const VoiceClips clips = candidateClips(analysis);
  if (cancel && cancel()) return {};

  constexpr char incompatible[] = "Несовместимая модель признаков голоса.";
  const SpeakerEngine engine(appData / speakerModelsFolder, table);
  const auto create = engine.function<CreateExtractor>("SherpaOnnxCreateSpeakerEmbeddingExtractor");
  const auto destroy = engine.function<Destroy>("SherpaOnnxDestroySpeakerEmbeddingExtractor");
  const auto dimension = engine.function<Dimension>("SherpaOnnxSpeakerEmbeddingExtractorDim", incompatible);
  const auto createStream = engine.function<CreateStream>("SherpaOnnxSpeakerEmbeddingExtractorCreateStream");
  const auto destroyStream = engine.function<Destroy>("SherpaOnnxDestroyOnlineStream");
  const auto accept = engine.function<Accept>("SherpaOnnxOnlineStreamAcceptWaveform");
  const auto finished = engine.function<Finished>("SherpaOnnxOnlineStreamInputFinished");
  const auto ready = engine.function<Ready>("SherpaOnnxSpeakerEmbeddingExtractorIsReady");
  const auto compute = engine.function<Compute>("SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding");
  const auto destroyEmbedding = engine.function<DestroyEmbedding>("SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding");

  ExtractorConfig config;
  config.model = engine.embeddingModel().c_str();
  config.threads = 1;
  config.provider = "cpu";
  const auto extractor = guarded(create(&config), destroy);
  if (!extractor || dimension(extractor.get()) != static_cast<std::int32_t>(voiceVectorSize)) fail(incompatible);

  double duration = 0;
  const std::vector<float> samples = speakerSamples(audio, analysis.stereo, duration, cancel);
  VoiceVectors result;
  for (const auto& [number, voiceClips] : clips) {
    if (voiceClips.size() < 2) continue;
    if (result.size() >= 32) break;
    // Lengths in samples: clips of one length in seconds differ in their last bits of double
    // precision, which must not undo their time order.
    const auto length = [&](const VoiceInterval& clip) {
      const SampleRange range = clipSamples(clip, samples.size());
      return range.last - range.first;
    };
    std::vector<VoiceInterval> longest = voiceClips;
    std::stable_sort(longest.begin(), longest.end(),
                     [&](const VoiceInterval& a, const VoiceInterval& b) { return length(a) > length(b); });
    if (longest.size() > 5) longest.resize(5);
    for (const VoiceInterval& clip : longest) {
      if (cancel && cancel()) return {};
      const SampleRange range = clipSamples(clip, samples.size());
      if (range.last - range.first < 320) continue;
      const std::span<const float> part(samples.data() + range.first, range.last - range.first);
      if (!voicedEnough(part)) continue;
      const auto stream = guarded(createStream(extractor.get()), destroyStream);
      if (!stream) fail("Не удалось открыть обработчик признаков голоса.");
      accept(stream.get(), 16000, part.data(), static_cast<std::int32_t>(part.size()));
      finished(stream.get());
      if (!ready(extractor.get(), stream.get())) continue;
      const auto embedding = guarded(compute(extractor.get(), stream.get()), destroyEmbedding);
      if (!embedding) continue;
      VoiceVector vector = unitVector(std::span<const float>(embedding.get(), voiceVectorSize));
      if (vector.empty()) continue;
      result[number].push_back(std::move(vector));
      if (clipsOut) (*clipsOut)[number].push_back(clip);
    }
  }
  std::erase_if(result, [](const auto& entry) { return entry.second.size() < 2; });
  return result;
}

}  // namespace purrnote
