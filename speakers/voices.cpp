#include "speakers/voices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>

#include "speakers/review.h"
#include "foundation/errors.h"

namespace purrnote {

namespace {

// Decodes UTF-8 leniently: a broken sequence counts as one unit that is no control character.
std::vector<char32_t> codePoints(const std::string& text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (length == 1 || i + length > text.size()) {
      points.push_back(byte < 0x80 ? byte : 0xFFFD);
      ++i;
      continue;
    }
    char32_t point = byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    points.push_back(point);
    i += length;
  }
  return points;
}

// What iswcntrl calls a control character: C0, DEL, C1 and the line and paragraph separators.
bool isControl(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point < 0xA0) || point == 0x2028 || point == 0x2029;
}

double dot(const VoiceVector& a, const VoiceVector& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

long long roundedSample(double seconds) { return std::llround(seconds * 16000.0); }

}  // namespace

std::string voiceName(const std::string& name, bool emptyAllowed) {
  const std::size_t first = name.find_first_not_of(' ');
  const std::string trimmed =
      first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
  std::size_t units = 0;
  bool control = false;
  for (const char32_t point : codePoints(trimmed)) {
    units += point > 0xFFFF ? 2 : 1;
    control = control || isControl(point);
  }
  if ((trimmed.empty() && !emptyAllowed) || units > 64 || control)
    fail("Введите имя длиной до 64 символов в одну строку.");
  return trimmed;
}

void validateVectors(const std::vector<VoiceVector>& vectors) {
  if (vectors.size() < 2 || vectors.size() > 5) fail("Нужны от двух до пяти чистых реплик одного голоса.");
  for (const VoiceVector& vector : vectors) {
    const double squares = dot(vector, vector);
    if (vector.size() != voiceVectorSize || !std::isfinite(squares) || std::fabs(squares - 1) > 0.005)
      fail("Недопустимые признаки голоса.");
  }
  for (std::size_t i = 1; i < vectors.size(); ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (!(dot(vectors[i], vectors[j]) >= 0.45)) fail("Выбранные реплики слишком различаются.");
}

std::string voiceStateText(const VoiceState& state, const std::string& modelName,
                           const std::string& modelRevision) {
  nlohmann::json profiles = nlohmann::json::array();
  for (const auto& [name, vectors] : state.profiles)
    profiles.push_back(
        {{"model", modelName}, {"modelRevision", modelRevision}, {"name", name}, {"vectors", vectors}});
  nlohmann::json document = {{"profiles", profiles}, {"schemaVersion", 1}};
  if (!state.microphoneName.empty()) document["microphoneName"] = state.microphoneName;
  return document.dump();
}

VoiceState voiceStateFromFile(const nlohmann::json& document, const std::string& modelName,
                              const std::string& modelRevision) {
  const auto schema = document.find("schemaVersion");
  const auto profiles = document.find("profiles");
  if (schema == document.end() || !schema->is_number_integer() || *schema != 1 ||
      profiles == document.end() || !profiles->is_array() || profiles->size() > maxVoiceProfiles)
    fail("Неизвестный формат голосовых профилей.");
  VoiceState state;
  state.microphoneName = voiceName(document.value("microphoneName", std::string()), true);
  for (const nlohmann::json& profile : *profiles) {
    if (profile.at("model").get<std::string>() != modelName ||
        profile.at("modelRevision").get<std::string>() != modelRevision)
      fail("Несовместимый голосовой профиль.");
    auto vectors = profile.at("vectors").get<std::vector<VoiceVector>>();
    validateVectors(vectors);
    const std::string name = voiceName(profile.at("name").get<std::string>(), false);
    if (!state.profiles.emplace(name, std::move(vectors)).second) fail("Повторяющийся голосовой профиль.");
  }
  return state;
}

VoiceClips candidateClips(const SpeakerAnalysis& analysis) {
  // Events grouped by time: +1 where a voice starts, -1 where it ends.
  std::map<double, std::map<std::int32_t, int>> events;
  for (const VoiceInterval& interval : analysis.intervals) {
    ++events[interval.start][interval.speaker];
    --events[interval.end][interval.speaker];
  }
  struct Stretch {
    double start, end;
    std::int32_t speaker;
  };
  std::vector<Stretch> stretches;
  std::map<std::int32_t, int> active;
  double previous = 0;
  bool first = true;
  for (const auto& [time, changes] : events) {
    if (!first && time > previous && active.size() == 1) {
      const std::int32_t speaker = active.begin()->first;
      if (!stretches.empty() && stretches.back().end == previous && stretches.back().speaker == speaker)
        stretches.back().end = time;
      else
        stretches.push_back({previous, time, speaker});
    }
    for (const auto& [speaker, change] : changes) {
      if ((active[speaker] += change) <= 0) active.erase(speaker);
    }
    previous = time;
    first = false;
  }

  const std::map<std::int32_t, int> numbers = speakerNumbers(analysis);
  VoiceClips clips;
  for (const Stretch& stretch : stretches) {
    const double start = stretch.start + 0.1;
    const double end = std::min(start + 8.0, stretch.end - 0.1);
    if (end - start < 2.0) continue;
    clips[numbers.at(stretch.speaker)].push_back({start, end, numbers.at(stretch.speaker)});
  }
  return clips;
}

SampleRange clipSamples(const VoiceInterval& clip, std::size_t count) {
  const long long first = std::max(0LL, roundedSample(clip.start));
  const long long last = std::min(static_cast<long long>(count), roundedSample(clip.end));
  const auto from = static_cast<std::size_t>(std::min(first, static_cast<long long>(count)));
  return {from, std::max(from, static_cast<std::size_t>(std::max(0LL, last)))};
}

bool voicedEnough(std::span<const float> samples) {
  int voiced = 0;
  for (std::size_t at = 0; at + 320 <= samples.size(); at += 320) {
    double energy = 0;
    for (std::size_t i = at; i < at + 320; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    if (energy > 0.00032 && ++voiced >= 50) return true;
  }
  return false;
}

VoiceVector unitVector(std::span<const float> values) {
  double squares = 0;
  for (const float value : values) squares += static_cast<double>(value) * value;
  const double length = std::sqrt(squares);
  if (!std::isfinite(length) || !(length > 0)) return {};
  VoiceVector unit(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) unit[i] = static_cast<float>(values[i] / length);
  return unit;
}

VoiceNames matchVoices(const VoiceState& state, const VoiceVectors& candidates, bool stereo) {
  VoiceNames names;
  if (!state.profiles.empty()) {
    for (const auto& [number, vectors] : candidates) {
      if (vectors.size() < 2) continue;
      std::set<std::string> votes;
      bool everyVote = true;
      for (const VoiceVector& vector : vectors) {
        std::vector<std::pair<double, std::string>> scores;
        for (const auto& [name, profile] : state.profiles) {
          double sum = 0;
          for (const VoiceVector& stored : profile) sum += dot(vector, stored);
          scores.emplace_back(sum / static_cast<double>(profile.size()), name);
        }
        std::sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) {
          return a.first != b.first ? a.first > b.first : a.second > b.second;
        });
        const bool voted = scores[0].first >= 0.72 &&
                            (scores.size() == 1 || scores[0].first - scores[1].first >= 0.12);
        if (!voted) {
          everyVote = false;
          break;
        }
        votes.insert(scores[0].second);
      }
      if (everyVote && votes.size() == 1) names[number] = *votes.begin();
    }
    // One profile never names two voices of one recording.
    std::map<std::string, int> uses;
    for (const auto& [number, name] : names) ++uses[name];
    std::erase_if(names, [&](const auto& entry) { return uses[entry.second] > 1; });
  }
  if (stereo && !state.microphoneName.empty()) names[1] = state.microphoneName;
  return names;
}

}  // namespace purrnote
