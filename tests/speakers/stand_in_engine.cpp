// A stand-in for the speaker engine library with the same exports, for what the real engine
// cannot be made to do on purpose: fail to load its models, crash, hang or return garbage.
// Its behaviour is the first word of the segmentation model file it is given:
//   "segments" then lines "start end speaker": those segments, whatever the audio;
//   "tones": one segment per stretch of sound, speaker 0 for low and 1 for high tones;
//   "no-model", "no-result", "garbage", "too-many", "crash", "hang";
//   "vanish": the process ends with exit code 0 midway, as a killed one can look under Wine.
// Embeddings are 512 numbers peaking at an index set by the clip's pitch, so one voice gives
// close vectors and another voice distant ones.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The engine's own layouts (speakers/diarization.cpp).
struct Segment {
  float start, end;
  std::int32_t speaker;
  float confidence;
};

struct Config {
  const char* segmentationModel;
  float windowShiftRatio;
  std::int32_t segmentationThreads, segmentationDebug;
  const char* segmentationProvider;
  const char* embeddingModel;
  std::int32_t embeddingThreads, embeddingDebug;
  const char* embeddingProvider;
  std::int32_t speakers;
  float threshold;
  std::int32_t computeConfidence;
  float shortestSpeech, shortestPause;
};
static_assert(sizeof(Config) == 80 && sizeof(Segment) == 16);

struct Engine {
  std::string mode;
  std::vector<Segment> segments;
};

struct Result {
  std::vector<Segment> segments;
  std::int32_t count;
  bool nullArray;
};

struct Stream {
  std::vector<float> samples;
};

std::wstring wide(const char* text) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring result(length > 0 ? length : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
  result.resize(result.size() - 1);
  return result;
}

// Crossings of zero per sounding sample: a rough pitch that tells two tones or two voices apart.
// Samples within the noise floor are passed over: the floor between syllables crosses zero at
// random, nearly every other sample, and would make any voice with pauses sound high.
double crossings(const float* samples, std::size_t count) {
  constexpr float noiseFloor = 0.01f;
  std::size_t changes = 0, sounding = 0;
  bool negative = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (std::fabs(samples[i]) < noiseFloor) continue;
    if (sounding++ > 0 && (samples[i] < 0) != negative) ++changes;
    negative = samples[i] < 0;
  }
  return sounding > 1 ? static_cast<double>(changes) / static_cast<double>(sounding - 1) : 0;
}

// Stretches of 100 ms windows with sound, split where the pitch jumps.
std::vector<Segment> tones(const float* samples, std::int32_t count) {
  std::vector<Segment> found;
  const std::int32_t window = 1600;
  int previous = -1;
  for (std::int32_t at = 0; at + window <= count; at += window) {
    double energy = 0;
    for (std::int32_t i = at; i < at + window; ++i) energy += samples[i] * samples[i];
    int speaker = -1;
    if (energy / window > 1e-4) speaker = crossings(samples + at, window) > 0.05 ? 1 : 0;
    const float start = at / 16000.0f, end = (at + window) / 16000.0f;
    if (speaker >= 0 && speaker == previous)
      found.back().end = end;
    else if (speaker >= 0)
      found.push_back({start, end, speaker, 0});
    previous = speaker;
  }
  return found;
}

}  // namespace

extern "C" {

__declspec(dllexport) const void* SherpaOnnxCreateOfflineSpeakerDiarization(const Config* config) {
  std::ifstream file(wide(config->segmentationModel).c_str());
  auto* engine = new Engine;
  file >> engine->mode;
  if (engine->mode == "no-model" || config->speakers != -1 || std::fabs(config->threshold - 0.9f) > 1e-6f ||
      config->segmentationThreads != 1 || config->embeddingThreads != 1 || !config->embeddingModel) {
    delete engine;
    return nullptr;
  }
  Segment segment{};
  while (file >> segment.start >> segment.end >> segment.speaker) engine->segments.push_back(segment);
  return engine;
}

__declspec(dllexport) void SherpaOnnxDestroyOfflineSpeakerDiarization(const void* engine) {
  delete static_cast<const Engine*>(engine);
}

__declspec(dllexport) const void* SherpaOnnxOfflineSpeakerDiarizationProcess(const void* handle, const float* samples,
                                                                              std::int32_t count) {
  const auto* engine = static_cast<const Engine*>(handle);
  if (engine->mode == "crash") *static_cast<volatile int*>(nullptr) = 1;
  if (engine->mode == "hang") Sleep(INFINITE);
  if (engine->mode == "vanish") ExitProcess(0);
  if (engine->mode == "no-result") return nullptr;
  auto* result = new Result{engine->segments, 0, false};
  if (engine->mode == "tones") result->segments = tones(samples, count);
  result->count = static_cast<std::int32_t>(result->segments.size());
  if (engine->mode == "garbage") result->nullArray = true, result->count = 3;
  if (engine->mode == "too-many") result->count = 500001;
  return result;
}

__declspec(dllexport) std::int32_t SherpaOnnxOfflineSpeakerDiarizationResultGetNumSegments(const void* result) {
  return static_cast<const Result*>(result)->count;
}

__declspec(dllexport) const Segment* SherpaOnnxOfflineSpeakerDiarizationResultSortByStartTime(const void* handle) {
  const auto* result = static_cast<const Result*>(handle);
  if (result->nullArray || result->segments.empty()) return nullptr;
  auto* copy = new Segment[result->segments.size()];
  for (std::size_t i = 0; i < result->segments.size(); ++i) copy[i] = result->segments[i];
  return copy;
}

__declspec(dllexport) void SherpaOnnxOfflineSpeakerDiarizationDestroySegment(const Segment* segments) {
  delete[] segments;
}

__declspec(dllexport) void SherpaOnnxOfflineSpeakerDiarizationDestroyResult(const void* result) {
  delete static_cast<const Result*>(result);
}

__declspec(dllexport) const void* SherpaOnnxCreateSpeakerEmbeddingExtractor(const void*) {
  static int extractor;
  return &extractor;
}

__declspec(dllexport) std::int32_t SherpaOnnxSpeakerEmbeddingExtractorDim(const void*) { return 512; }

__declspec(dllexport) void SherpaOnnxDestroySpeakerEmbeddingExtractor(const void*) {}

__declspec(dllexport) const void* SherpaOnnxSpeakerEmbeddingExtractorCreateStream(const void*) { return new Stream; }

__declspec(dllexport) void SherpaOnnxOnlineStreamAcceptWaveform(const void* stream, std::int32_t, const float* samples,
                                                                std::int32_t count) {
  auto* target = const_cast<Stream*>(static_cast<const Stream*>(stream));
  target->samples.insert(target->samples.end(), samples, samples + count);
}

__declspec(dllexport) void SherpaOnnxOnlineStreamInputFinished(const void*) {}

__declspec(dllexport) std::int32_t SherpaOnnxSpeakerEmbeddingExtractorIsReady(const void*, const void* stream) {
  return !static_cast<const Stream*>(stream)->samples.empty();
}

__declspec(dllexport) const float* SherpaOnnxSpeakerEmbeddingExtractorComputeEmbedding(const void*,
                                                                                        const void* handle) {
  const auto* stream = static_cast<const Stream*>(handle);
  const double pitch = crossings(stream->samples.data(), stream->samples.size());
  auto* vector = new float[512];
  const double peak = std::fmin(511, pitch * 2000);
  for (int i = 0; i < 512; ++i) vector[i] = static_cast<float>(std::exp(-(i - peak) * (i - peak) / 8.0));
  return vector;
}

__declspec(dllexport) void SherpaOnnxSpeakerEmbeddingExtractorDestroyEmbedding(const float* vector) {
  delete[] vector;
}

__declspec(dllexport) void SherpaOnnxDestroyOnlineStream(const void* stream) {
  delete static_cast<const Stream*>(stream);
}

}  // extern "C"
