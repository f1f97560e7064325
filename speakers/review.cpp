#include "speakers/review.h"

#include <algorithm>
#include <numeric>

#include <nlohmann/json.hpp>

namespace purrnote {

namespace {

constexpr char dash[] = " \u2014 ";
constexpr char dot[] = " \u00b7 ";

std::string numbered(int number) {
  return "Спикер " + std::to_string(number);
}

std::string labelOf(int number, const VoiceNames& names) {
  const auto found = names.find(number);
  return found == names.end() ? numbered(number) : found->second;
}

const char* reasonOf(const std::string& issue) {
  if (issue == "missingVoice") return "нет голоса";
  if (issue == "multipleVoices") return "несколько голосов";
  return "частичное покрытие";
}

// How much of a line one voice may leave uncovered and still be the line's voice. Segment times
// of the speech engine and voice edges of the speaker engine are each good to tens of
// milliseconds only: on the two-voice calls of the tests the edges lie up to 49 ms off the turns,
// and a line spoken by one voice lacks 2 to 138 ms of it (bench/speaker_benchmark prints the
// figures). A quarter of a second, or a fiftieth of a long line, stays well above that and below
// a pause that means another voice or none.
double allowedShortfall(double length) {
  return std::max(0.25, length / 50);
}

// One speaker's share of a segment: the length of the union of its intervals inside it.
struct Overlap {
  double length = 0;
  double counted = 0;
};

}  // namespace

std::map<std::int32_t, int> speakerNumbers(const SpeakerAnalysis& analysis) {
  std::map<std::int32_t, int> numbers;
  for (const VoiceInterval& interval : analysis.intervals) numbers.emplace(interval.speaker, 0);
  int next = analysis.stereo ? 2 : 1;
  for (auto& [speaker, number] : numbers) number = next++;
  return numbers;
}

SpeakerReview reviewSpeakers(const SpeakerAnalysis& analysis, const std::vector<Segment>& segments,
                             const VoiceNames& names) {
  std::vector<VoiceInterval> intervals = analysis.intervals;
  std::stable_sort(intervals.begin(), intervals.end(),
                   [](const VoiceInterval& a, const VoiceInterval& b) { return a.start < b.start; });
  const std::map<std::int32_t, int> numbers = speakerNumbers(analysis);

  std::vector<std::size_t> order(segments.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return segments[a].start < segments[b].start; });

  SpeakerReview review;
  review.labels.resize(segments.size());
  nlohmann::json entries = nlohmann::json::array();
  std::string body;
  const std::string covered = analysis.stereo ? "mac" : "mono";
  std::size_t cursor = 0;
  for (const std::size_t index : order) {
    const Segment& segment = segments[index];
    std::string& label = review.labels[index];
    if (analysis.stereo && segment.source == "microphone") {
      label = labelOf(1, names);
      continue;
    }
    if (segment.source != covered) continue;

    while (cursor < intervals.size() && intervals[cursor].end <= segment.start) ++cursor;
    std::map<std::int32_t, Overlap> overlaps;
    for (std::size_t i = cursor; i < intervals.size() && intervals[i].start < segment.end; ++i) {
      Overlap& overlap = overlaps[intervals[i].speaker];
      const double lo = std::max({intervals[i].start, segment.start, overlap.counted});
      const double hi = std::min(intervals[i].end, segment.end);
      if (lo < hi) {
        overlap.length += hi - lo;
        overlap.counted = hi;
      }
    }
    std::vector<std::pair<double, std::int32_t>> ranked;
    for (const auto& [speaker, overlap] : overlaps)
      if (overlap.length > 0) ranked.emplace_back(overlap.length, speaker);
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second > b.second;
    });

    const double length = segment.end - segment.start;
    std::string issue;
    if (ranked.empty())
      issue = "missingVoice";
    else if (ranked.size() >= 2)
      issue = "multipleVoices";
    else if (ranked[0].first + allowedShortfall(length) < length)
      issue = "partialCoverage";

    const bool attributed = !ranked.empty() && ranked[0].first >= length / 2 &&
                            (ranked.size() == 1 || ranked[0].first >= 2 * ranked[1].first);
    int number = 0;
    if (attributed) {
      number = numbers.at(ranked[0].second);
      label = issue.empty() ? labelOf(number, names) : numbered(number);
    }
    if (issue.empty()) continue;

    nlohmann::json entry = {
        {"segmentIndex", index}, {"start", segment.start}, {"end", segment.end}, {"issue", issue}};
    if (attributed) entry["speaker"] = number;
    entries.push_back(entry);
    body += timestamp(segment.start) + dash + reasonOf(issue) + ": " + segment.text + "\r\n";
    label = label.empty() ? "Голос не определён" : label + " · проверить";
  }

  if (!body.empty()) review.report = "Реплики для проверки\r\n" + body + "\r\n";
  review.report += "Интервалы голосов\r\n";
  for (const VoiceInterval& interval : intervals)
    review.report += timestamp(interval.start) + dash + timestamp(interval.end) + dot +
                     labelOf(numbers.at(interval.speaker), names) + "\r\n";

  review.summary = "Спикеров: " + std::to_string((analysis.stereo ? 1 : 0) + numbers.size()) +
                   ". Реплик для проверки: " + std::to_string(entries.size()) + ".";
  const nlohmann::json document = {
      {"schemaVersion", 1}, {"sourceSHA256", analysis.sourceSHA256}, {"transcriptReview", entries}};
  review.json = document.dump(2);
  return review;
}

}  // namespace purrnote
