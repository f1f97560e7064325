#include "speakers/engine_package.h"

namespace purrnote {

// The parts come from speakers/speaker-package.table through the build (cmake/SpeakerPackage.cmake).
const SpeakerPackage shippedSpeakerPackage = {{PURRNOTE_SPEAKER_PARTS}};

std::uint64_t packageSize(const SpeakerPackage& package) {
  std::uint64_t size = 0;
  for (const PackagePart& part : package) size += part.size;
  return size;
}

std::string speakerModelRevision(const SpeakerPackage& package) {
  return "sherpa-onnx-2.0.3-" + std::string(package[2].sha256, 8) + "-" + std::string(package[3].sha256, 8);
}

}  // namespace purrnote
