/*
 * Stateless steps around a model run: find the audible part of a chunk, copy and pad it, build the
 * glossary prompt, and map the recognised pieces back to source time. The span found first also
 * fixes the time range that collectSegments needs, so both must come from the same chunk.
 */
#include "transcription/speech_audio.h"

#include <algorithm>
#include <cmath>

namespace purrnote {

namespace {

// For samples scaled by 2^-15, a 16-bit value of ±1 (about 3.1e-5) is silence and ±2 (about
// 6.1e-5) is sound.
constexpr float silenceLevel = 6e-5f;
constexpr std::size_t margin = speechRate / 10;
constexpr std::size_t maxPromptTokens = 64;
constexpr std::size_t termTokenBuffer = 202;
constexpr std::string_view blanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::optional<SoundSpan> soundSpan(std::span<const float> samples) {
  const auto loud = [](float sample) { return std::fabs(sample) >= silenceLevel; };
  const auto first = std::find_if(samples.begin(), samples.end(), loud);
  if (first == samples.end()) return std::nullopt;
  const auto last = std::find_if(samples.rbegin(), samples.rend(), loud);
  const std::size_t firstIndex = static_cast<std::size_t>(first - samples.begin());
  // The reverse distance counts the quiet samples at the end. For 10000 samples with sound from
  // 2000 to 5000 it is 4999, so lastIndex is 5000, start 400, end 6601 and count 6201.
  const std::size_t lastIndex = samples.size() - 1 - static_cast<std::size_t>(last - samples.rbegin());
  // Compared before subtracting, since the unsigned difference would wrap near the chunk's start.
  const std::size_t start = firstIndex > margin ? firstIndex - margin : 0;
  const std::size_t end = std::min(lastIndex + 1 + margin, samples.size());
  return SoundSpan{start, end - start};
}

std::vector<float> paddedSound(std::span<const float> samples, SoundSpan span) {
  const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(span.start);
  std::vector<float> sound(begin, begin + static_cast<std::ptrdiff_t>(span.count));
  if (sound.size() < speechRate) sound.resize(speechRate, 0.0f);
  return sound;
}

int speechThreads(unsigned processors) {
  // hardware_concurrency may return 0 when the count is unknown; 0 - 1 would wrap and yield 8
  // threads.
  if (processors < 2) return 1;
  return static_cast<int>(std::min(processors - 1, 8u));
}

std::vector<std::int32_t> promptTokens(const std::vector<std::string>& terms, const Tokenizer& tokenize,
                                       std::int32_t endOfText) {
  std::vector<std::int32_t> prompt;
  std::vector<std::int32_t> buffer(termTokenBuffer);
  for (const std::string& term : terms) {
    const std::string text = (prompt.empty() ? " " : ", ") + term;
    const int count = tokenize(text, buffer);
    // Skips the term instead of stopping, as a later one may still fit: at 60 tokens a term of 6
    // is passed over and one of 4 is taken.
    if (count < 1 || prompt.size() + static_cast<std::size_t>(count) > maxPromptTokens) continue;
    const auto tokens = std::span(buffer).first(static_cast<std::size_t>(count));
    if (!std::all_of(tokens.begin(), tokens.end(),
                     [&](std::int32_t token) { return token >= 0 && token < endOfText; }))
      continue;
    prompt.insert(prompt.end(), tokens.begin(), tokens.end());
  }
  return prompt;
}

void collectSegments(const std::vector<RecognisedText>& recognised, double base, double limit,
                     const std::string& source, std::vector<Segment>& segments) {
  for (const RecognisedText& piece : recognised) {
    const std::string_view text = trimmed(piece.text);
    const double start = std::max(base + static_cast<double>(piece.t0) / 100.0, base);
    // With base 61 and limit 63, times 150 and 250 give 62.5 to 63.5, cut to 63. A piece starting
    // at 200 or later ends up with start >= end and is dropped.
    const double end = std::min(base + static_cast<double>(piece.t1) / 100.0, limit);
    if (text.empty() || start >= end) continue;
    segments.push_back(Segment{start, end, std::string(text), source});
  }
}

}  // namespace purrnote
