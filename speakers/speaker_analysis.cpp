#include "speakers/speaker_analysis.h"

#include <algorithm>
#include <cmath>

#include "foundation/errors.h"

namespace purrnote {

bool isDigestText(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void validate(const SpeakerAnalysis& analysis) {
  if (!isDigestText(analysis.sourceSHA256) || analysis.model.empty() || analysis.modelRevision.empty() ||
      !std::isfinite(analysis.duration) || !(analysis.duration > 0) || analysis.duration > 604800)
    fail("Некорректные сведения о разделении голосов.");
  for (const VoiceInterval& interval : analysis.intervals) {
    if (!std::isfinite(interval.start) || !std::isfinite(interval.end) || !(interval.start >= 0) ||
        !(interval.start < interval.end) || !(interval.end <= analysis.duration + 0.001) ||
        interval.speaker < 1)
      fail("Повреждён интервал голоса.");
  }
}

nlohmann::json parse(std::string_view text) {
  // The callback sees the depth outside the container being opened, so the top level is 0.
  const nlohmann::json::parser_callback_t limit = [](int depth, nlohmann::json::parse_event_t event,
                                                     nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= speakerFileReadDepth)
      fail("Недопустимый формат файла голосов.");
    return true;
  };
  return nlohmann::json::parse(text.begin(), text.end(), limit);
}

std::vector<VoiceInterval> intervalsFromEngine(const EngineSegment* segments, std::int64_t count,
                                               double duration) {
  std::vector<VoiceInterval> intervals;
  for (std::int64_t i = 0; i < count; ++i) {
    const double start = segments[i].start;
    const double end = std::min(duration, static_cast<double>(segments[i].end));
    if (!(start < end)) continue;
    // A speaker number the engine should never give cannot be counted from 1.
    const std::int32_t speaker =
        segments[i].speaker < 0 || segments[i].speaker == INT32_MAX ? 0 : segments[i].speaker + 1;
    intervals.push_back({start, end, speaker});
  }
  return intervals;
}

std::string speakerFileText(const SpeakerAnalysis& analysis, const nlohmann::json& transcriptReview) {
  nlohmann::json segments = nlohmann::json::array();
  for (const VoiceInterval& interval : analysis.intervals)
    segments.push_back({{"end", interval.end}, {"speaker", interval.speaker}, {"start", interval.start}});
  const nlohmann::json document = {
      {"duration", analysis.duration},
      {"layout", analysis.stereo ? "purrnote-stereo" : "mono"},
      {"model", analysis.model},
      {"modelRevision", analysis.modelRevision},
      {"schemaVersion", 1},
      {"segments", segments},
      {"source", analysis.stereo ? "mac" : "mono"},
      {"sourceSHA256", analysis.sourceSHA256},
      {"transcriptReview", transcriptReview},
  };
  return document.dump(2);
}

namespace {

// A speaker number as written: an integer from 1 to the largest the program keeps, read without
// wrapping; 0 stands for anything outside, which validation refuses.
std::int32_t speakerNumber(const nlohmann::json& speaker) {
  if (!speaker.is_number_integer()) fail("Недопустимый номер спикера.");
  if (speaker.is_number_unsigned()) {
    const auto value = speaker.get<std::uint64_t>();
    return value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
  }
  const auto value = speaker.get<std::int64_t>();
  return value >= 1 && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
}

double seconds(const nlohmann::json& segment, const char* key) {
  const auto found = segment.find(key);
  if (found == segment.end() || !found->is_number()) fail("Повреждён интервал голоса.");
  return found->get<double>();
}

}  // namespace

SpeakerAnalysis readSpeakerFile(const nlohmann::json& document, std::string_view sourceSHA256) {
  const auto is = [&](const char* key, std::string_view expected) {
    const auto found = document.find(key);
    return found != document.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
  };
  if (!document.is_object()) fail("Разделение голосов не соответствует записи.");
  const auto schema = document.find("schemaVersion");
  const auto segments = document.find("segments");
  const bool stereo = is("layout", "purrnote-stereo");
  const bool matches = schema != document.end() && schema->is_number_integer() && *schema == 1 &&
                       is("sourceSHA256", sourceSHA256) && (stereo || is("layout", "mono")) &&
                       is("source", stereo ? "mac" : "mono") && segments != document.end() &&
                       segments->is_array();
  if (!matches) fail("Разделение голосов не соответствует записи.");

  SpeakerAnalysis analysis;
  const auto text = [&](const char* key) {
    const auto found = document.find(key);
    if (found == document.end() || !found->is_string()) fail("Некорректные сведения о разделении голосов.");
    return found->get<std::string>();
  };
  analysis.model = text("model");
  analysis.modelRevision = text("modelRevision");
  const auto duration = document.find("duration");
  if (duration == document.end() || !duration->is_number())
    fail("Некорректные сведения о разделении голосов.");
  analysis.duration = duration->get<double>();
  analysis.sourceSHA256 = sourceSHA256;
  analysis.stereo = stereo;
  for (const nlohmann::json& segment : *segments) {
    if (!segment.is_object()) fail("Повреждён интервал голоса.");
    const auto speaker = segment.find("speaker");
    if (speaker == segment.end()) fail("Недопустимый номер спикера.");
    analysis.intervals.push_back(
        {seconds(segment, "start"), seconds(segment, "end"), speakerNumber(*speaker)});
  }
  validate(analysis);
  return analysis;
}

SpeakerAnalysis analysisFromFile(const nlohmann::json& document, const TranscriptContent& transcript) {
  SpeakerAnalysis analysis = readSpeakerFile(document, transcript.sourceSHA256);
  if (analysis.stereo != transcript.stereo || std::fabs(analysis.duration - transcript.duration) > 0.001)
    fail("Разделение голосов не соответствует записи.");
  return analysis;
}

}  // namespace purrnote
