/*
 * Turns 16-bit PCM into floats and back and changes the rate by linear interpolation, either over
 * a whole vector or block by block. In the streaming path each output channel is mixed or picked
 * from the input, passes through its own Resampler and waits in converted_ until the channels are
 * interleaved again. Blocks must arrive in stream order, with finish called after the last one to
 * release the outputs still held back.
 */
#include "transcription/samples.h"

#include <algorithm>
#include <cmath>

namespace purrnote {

namespace {

constexpr float sampleScale = 1.0f / 32768.0f;

float interpolate(float from, float to, double position, std::uint64_t index) {
  const float fraction = static_cast<float>(position - static_cast<double>(index));
  return from + (to - from) * fraction;
}

// 1.0 scales to 32768, one above the largest 16-bit value, so it is clamped to 32767; -1.0 fits
// exactly.
std::int16_t toSample(float value) {
  return static_cast<std::int16_t>(std::clamp(std::lround(value * 32768.0f), -32768L, 32767L));
}

}  // namespace

std::vector<float> extractChannel(std::span<const std::int16_t> interleaved, std::size_t frames,
                                  std::uint32_t channels, std::uint32_t channel) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = static_cast<float>(interleaved[i * channels + channel]) * sampleScale;
  return samples;
}

std::vector<float> resample(const std::vector<float>& in, std::uint32_t from, std::uint32_t to) {
  if (from == to) return in;
  if (in.empty()) return {};
  const std::uint64_t length = in.size();
  const std::uint64_t count = std::uint64_t{to} * length / from;
  std::vector<float> out(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    // From 44100 to 16000, output 1 lies at input position 2.75625: k is 2 and the result is 75.6%
    // of the way from in[2] to in[3].
    const double position = static_cast<double>(i) * from / to;
    const auto k = static_cast<std::uint64_t>(position);
    // Past the last input there is nothing to interpolate towards, so its value is held.
    const std::uint64_t next = std::min(k + 1, length - 1);
    out[i] = interpolate(in[k], in[next], position, k);
  }
  return out;
}

Resampler::Resampler(std::uint32_t from, std::uint32_t to) : from_(from), to_(to) {}

void Resampler::push(std::span<const float> in, std::vector<float>& out) {
  if (from_ == to_) {
    out.insert(out.end(), in.begin(), in.end());
    return;
  }
  pending_.insert(pending_.end(), in.begin(), in.end());
  received_ += in.size();
  // The limit comes from the running total, not the block size, so rounding down never accumulates
  // over blocks.
  emit(std::uint64_t{to_} * received_ / from_, false, out);
  // Keep only the input that later outputs still interpolate from.
  const auto needed = static_cast<std::uint64_t>(static_cast<double>(next_) * from_ / to_);
  // From 48000 to 16000, a first block of 4 samples yields output 0; output 1 needs input 3, so 3
  // samples are dropped and base_ becomes 3. The inner min keeps the unsigned subtraction from
  // wrapping.
  const std::uint64_t drop = std::min<std::uint64_t>(needed - std::min(needed, base_), pending_.size());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
  base_ += drop;
}

// A repeated call adds nothing, because next_ has already reached the limit.
void Resampler::finish(std::vector<float>& out) {
  if (from_ == to_ || received_ == 0) return;
  emit(std::uint64_t{to_} * received_ / from_, true, out);
}

void Resampler::emit(std::uint64_t limit, bool atEnd, std::vector<float>& out) {
  for (; next_ < limit; ++next_) {
    const double position = static_cast<double>(next_) * from_ / to_;
    const auto k = static_cast<std::uint64_t>(position);
    // Until the end of the stream an output waits for the sample after its position.
    if (!atEnd && k + 1 >= received_) break;
    const std::uint64_t next = std::min(k + 1, received_ - 1);
    // k and next count from the start of the stream, while pending_[0] is sample base_.
    out.push_back(interpolate(pending_[k - base_], pending_[next - base_], position, k));
  }
}

// Both channel counts must be at least 1: one is a divisor, and interleave reads converted_[0].
PcmConverter::PcmConverter(std::uint32_t fromChannels, std::uint32_t fromRate, std::uint32_t toChannels,
                           std::uint32_t toRate)
    : fromChannels_(fromChannels),
      toChannels_(toChannels),
      resamplers_(toChannels, Resampler(fromRate, toRate)),
      converted_(toChannels) {}

void PcmConverter::push(std::span<const std::int16_t> interleaved, std::vector<std::int16_t>& out) {
  // An incomplete frame at the end is dropped, not carried into the next call, so blocks must hold
  // whole frames.
  const std::size_t frames = interleaved.size() / fromChannels_;
  std::vector<float> channel(frames);
  for (std::uint32_t c = 0; c < toChannels_; ++c) {
    for (std::size_t i = 0; i < frames; ++i) {
      const std::int16_t* frame = interleaved.data() + i * fromChannels_;
      if (toChannels_ == 1) {
        float sum = 0;
        for (std::uint32_t j = 0; j < fromChannels_; ++j) sum += static_cast<float>(frame[j]);
        channel[i] = sum / static_cast<float>(fromChannels_) * sampleScale;
      } else {
        // For a mono source the min turns c = 1 into index 0, which stays inside the frame.
        channel[i] = static_cast<float>(frame[std::min(c, fromChannels_ - 1)]) * sampleScale;
      }
    }
    resamplers_[c].push(channel, converted_[c]);
  }
  interleave(out);
}

void PcmConverter::finish(std::vector<std::int16_t>& out) {
  for (std::uint32_t c = 0; c < toChannels_; ++c) resamplers_[c].finish(converted_[c]);
  interleave(out);
}

void PcmConverter::interleave(std::vector<std::int16_t>& out) {
  // Every channel gets the same input, so every channel has the same number of outputs.
  const std::size_t frames = converted_[0].size();
  for (std::size_t i = 0; i < frames; ++i)
    for (std::uint32_t c = 0; c < toChannels_; ++c) out.push_back(toSample(converted_[c][i]));
  // Without this the next push would write the same frames again.
  for (std::vector<float>& channel : converted_) channel.clear();
}

}  // namespace purrnote
