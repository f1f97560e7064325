// The library-free arithmetic of recognising one chunk: trimming silence, padding, prompt
// tokens, thread count and turning the library's segments into ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "storage/transcript.h"

namespace purrnote {

inline constexpr int speechRate = 16000;

// The part of a chunk handed to the model: the sound with 0.1 s of margin on each side.
struct SoundSpan {
  std::size_t start = 0;
  std::size_t count = 0;  // samples before padding
};

// Nothing when every sample is quieter than 6e-5 (digital silence) or the chunk is empty.
std::optional<SoundSpan> soundSpan(std::span<const float> samples);

// The span's samples, padded with zeros at the end to at least one second.
std::vector<float> paddedSound(std::span<const float> samples, SoundSpan span);

// One processor is left free for the rest of the machine; never more than 8 threads.
int speechThreads(unsigned processors);

// Tokenizes text into tokens and returns the count, or a negative count when the buffer is
// too small (the library's convention).
using Tokenizer = std::function<int(const std::string& text, std::span<std::int32_t> tokens)>;

// The glossary as at most 64 prompt tokens: " term" for the first accepted term and
// ", term" for the later ones; a term that does not fit or yields special tokens is skipped.
std::vector<std::int32_t> promptTokens(const std::vector<std::string>& terms, const Tokenizer& tokenize,
                                       std::int32_t endOfText);

// One segment as the library reports it: times in hundredths of a second from the start
// of the audio it was given.
struct RecognisedText {
  std::int64_t t0 = 0;
  std::int64_t t1 = 0;
  std::string text;
};

// Appends the non-empty segments, shifted to base and clipped to [base, limit].
void collectSegments(const std::vector<RecognisedText>& recognised, double base, double limit,
                     const std::string& source, std::vector<Segment>& segments);

}  // namespace purrnote
