// Reading recorded 16-bit stereo WAV files back as two channels, measuring a tone in them, and
// tones for the speech engine.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace purrnote::testing {

struct StereoChannels {
  std::vector<double> left, right;  // full scale 1.0
};

// The two channels of a 16-bit stereo WAV file with the plain 44-byte header.
StereoChannels stereoChannels(std::string_view file);

// Power of one frequency in a 24 kHz channel, summed over 20 ms blocks: Wine's jittering packet
// timestamps break the phase between packets. A full tone of amplitude a gives (a · 480 / 2)²
// per block.
double tonePower(const std::vector<double>& channel, double frequency);

// total samples at 16 kHz of silence with a 440 Hz tone of amplitude 0.3 and length samples
// from silenceBefore on.
std::vector<float> toneAt(std::size_t silenceBefore, std::size_t length, std::size_t total);

}  // namespace purrnote::testing
