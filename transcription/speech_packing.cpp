#include "transcription/speech_packing.h"

#include <algorithm>
#include <cmath>

namespace purrnote {

namespace {

constexpr double rate = 16000;
// A window with less room than this left takes no further stretch of speech worth waiting for.
constexpr std::size_t usefulRoom = 16000 + packGapSamples;

double seconds(std::size_t samples) {
  return static_cast<double>(samples) / rate;
}

}  // namespace

std::vector<SpeechPack> SpeechPacker::add(std::span<const float> samples, double offset,
                                          const std::vector<SpeechRegion>& regions) {
  std::vector<SpeechPack> full;
  for (const SpeechRegion& region : regions) {
    const std::size_t end = std::min(region.end, samples.size());
    if (region.start >= end) continue;
    append(samples.subspan(region.start, end - region.start), offset + seconds(region.start), full);
  }
  heardUntil_ = offset + seconds(samples.size());
  return full;
}

std::vector<SpeechPack> SpeechPacker::flush() {
  std::vector<SpeechPack> full;
  if (pending()) full.push_back(std::move(current_));
  current_ = {};
  return full;
}

void SpeechPacker::append(std::span<const float> speech, double sourceStart, std::vector<SpeechPack>& full) {
  speechSamples_ += speech.size();
  while (!speech.empty()) {
    const PackPiece* last = pending() ? &current_.pieces.back() : nullptr;
    // Stretches cut apart only by a chunk boundary continue the same piece.
    const bool follows =
        last && std::fabs(last->sourceStart + seconds(last->length) - sourceStart) < 0.5 / rate;
    const std::size_t gap = last && !follows ? packGapSamples : 0;
    const std::size_t room = window_ - current_.samples.size();
    std::size_t take = speech.size();
    if (take + gap > room) {
      if (pending()) {
        full.push_back(std::move(current_));
        current_ = {};
        continue;
      }
      take = window_;  // longer than a whole window: cut where the window ends
    }
    current_.samples.insert(current_.samples.end(), gap, 0.0f);
    if (follows) {
      current_.pieces.back().length += take;
    } else {
      current_.pieces.push_back({current_.samples.size(), take, sourceStart});
    }
    current_.samples.insert(current_.samples.end(), speech.begin(), speech.begin() + static_cast<std::ptrdiff_t>(take));
    speech = speech.subspan(take);
    sourceStart += seconds(take);
    if (window_ - current_.samples.size() < usefulRoom) {
      full.push_back(std::move(current_));
      current_ = {};
    }
  }
}

double sourceTime(const std::vector<PackPiece>& pieces, double packSeconds, bool isEnd) {
  if (pieces.empty()) return 0;
  const double at = packSeconds * rate;
  if (!isEnd) {
    for (const PackPiece& piece : pieces) {
      const double begin = static_cast<double>(piece.packStart);
      if (at < begin + static_cast<double>(piece.length))
        return piece.sourceStart + std::max(0.0, at - begin) / rate;
    }
    const PackPiece& last = pieces.back();
    return last.sourceStart + seconds(last.length);
  }
  for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
    const double begin = static_cast<double>(piece->packStart);
    if (at > begin) return piece->sourceStart + std::min(at - begin, static_cast<double>(piece->length)) / rate;
  }
  return pieces.front().sourceStart;
}

void mapToSource(const std::vector<PackPiece>& pieces, std::vector<Segment>& segments) {
  std::vector<Segment> mapped;
  for (Segment& segment : segments) {
    const double start = sourceTime(pieces, segment.start, false);
    const double end = sourceTime(pieces, segment.end, true);
    // Only a segment lying wholly in the silence between two pieces ends before it starts.
    if (start >= end) continue;
    segment.start = start;
    segment.end = end;
    mapped.push_back(std::move(segment));
  }
  segments = std::move(mapped);
}

}  // namespace purrnote
