// Reading recorded 16-bit stereo WAV files back as two channels, and measuring a tone in them.
#pragma once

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

}  // namespace purrnote::testing
