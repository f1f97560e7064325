// Prints the built-in voice detector's speech probability for each 512-sample window of a
// 16 kHz mono float file, one per line, for the check of the model's conversion.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "transcription/voice_detector.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fputs("usage: voice_probabilities SAMPLES.f32\n", stderr);
    return 2;
  }
  try {
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.is_open() || bytes.size() % sizeof(float) != 0) {
      std::fputs("the samples cannot be read\n", stderr);
      return 1;
    }
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(samples.data()));
    purrnote::SileroDetector detector;
    for (const float probability : detector.probabilities(samples)) std::printf("%.6f\n", probability);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
