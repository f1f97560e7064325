// Sample conversions for recognition: channel extraction, mixing down and linear resampling.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace purrnote {

// Channel `channel` of `frames` interleaved frames, each sample scaled by 2^-15.
std::vector<float> extractChannel(std::span<const std::int16_t> interleaved, std::size_t frames,
                                  std::uint32_t channels, std::uint32_t channel);

// Linear interpolation from one rate to another, without filtering.
std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to);

// The same conversion fed block by block: the concatenated output equals resample() of the
// concatenated input, so a long stream can be converted without holding it whole.
class Resampler {
 public:
  Resampler(std::uint32_t from, std::uint32_t to);
  void push(std::span<const float> in, std::vector<float>& out);
  // Emits the outputs that interpolate towards the last input sample.
  void finish(std::vector<float>& out);

 private:
  void emit(std::uint64_t limit, bool atEnd, std::vector<float>& out);
  std::uint32_t from_;
  std::uint32_t to_;
  std::vector<float> pending_;  // input from sample base_ on
  std::uint64_t base_ = 0;
  std::uint64_t received_ = 0;
  std::uint64_t next_ = 0;  // index of the next output sample
};

// Converts interleaved 16-bit frames from one channel count and rate to another: many channels
// mix down to their average, one channel is copied into both of a stereo output, and a stereo
// output of a wider source keeps its first two channels.
class PcmConverter {
 public:
  PcmConverter(std::uint32_t fromChannels, std::uint32_t fromRate, std::uint32_t toChannels,
               std::uint32_t toRate);
  void push(std::span<const std::int16_t> interleaved, std::vector<std::int16_t>& out);
  void finish(std::vector<std::int16_t>& out);

 private:
  void interleave(std::vector<std::int16_t>& out);
  std::uint32_t fromChannels_;
  std::uint32_t toChannels_;
  std::vector<Resampler> resamplers_;
  std::vector<std::vector<float>> converted_;
};

}  // namespace purrnote
