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
    const std::int32_t speaker = segments[i].speaker < 0 || segments[i].speaker == INT32_MAX
                                     ? 0
                                     : segments[i].speaker + 1;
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

SpeakerAnalysis analysisFromFile(const nlohmann::json& document, const TranscriptContent& transcript) {
  SpeakerAnalysis analysis;
  analysis.model = document.at("model").get<std::string>();
  analysis.modelRevision = document.at("modelRevision").get<std::string>();
  analysis.duration = document.at("duration").get<double>();
  const auto is = [&](const char* key, std::string_view expected) {
    const auto found = document.find(key);
    return found != document.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
  };
  const auto schema = document.find("schemaVersion");
  const auto segments = document.find("segments");
  const bool matches = schema != document.end() && schema->is_number_integer() && *schema == 1 &&
                       is("sourceSHA256", transcript.sourceSHA256) &&
                       is("layout", transcript.stereo ? "purrnote-stereo" : "mono") &&
                       is("source", transcript.stereo ? "mac" : "mono") &&
                       std::fabs(analysis.duration - transcript.duration) <= 0.001 &&
                       segments != document.end() && segments->is_array();
  if (!matches) fail("Разделение голосов не соответствует записи.");
  for (const nlohmann::json& segment : *segments) {
    const nlohmann::json& speaker = segment.at("speaker");
    if (!speaker.is_number_integer()) fail("Недопустимый номер спикера.");
    VoiceInterval interval;
    // Numbers outside the 32-bit range cannot be a speaker; 0 makes the check below refuse them.
    if (speaker.is_number_unsigned()) {
      const auto value = speaker.get<std::uint64_t>();
      interval.speaker = value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
    } else {
      const auto value = speaker.get<std::int64_t>();
      interval.speaker = value >= 1 && value <= INT32_MAX ? static_cast<std::int32_t>(value) : 0;
    }
    interval.start = segment.at("start").get<double>();
    interval.end = segment.at("end").get<double>();
    analysis.intervals.push_back(interval);
  }
  analysis.sourceSHA256 = transcript.sourceSHA256;
  analysis.stereo = transcript.stereo;
  validate(analysis);
  return analysis;
}

}  // namespace purrnote
