// What a speaker package holds: its four parts with their sizes and digests, and the model
// identity every speaker file and voice profile carries. Pure data.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace purrnote {

struct PackagePart {
  const wchar_t* name;
  std::uint64_t size;
  const char* sha256;  // 64 lower-case hexadecimal digits
};

// The parts in package order: the two engine libraries, then the segmentation and the
// embedding model. Install and verification take the table as a value, so that tests can
// use packages of their own.
using SpeakerPackage = std::array<PackagePart, 4>;

// The engine build that ships (sherpa-onnx 2.0.3 for 64-bit Windows) with its two models.
extern const SpeakerPackage shippedSpeakerPackage;

// The installed engine's folder inside the application-data folder.
inline constexpr wchar_t speakerModelsFolder[] = L"SpeakerModels-2.0.3";

inline constexpr char speakerModelName[] = "sherpa-onnx-pyannote-3.0-3dspeaker-eres2net";

std::uint64_t packageSize(const SpeakerPackage& package);

// "sherpa-onnx-2.0.3-" + 8 digits of the segmentation model's digest + "-" + 8 of the
// embedding model's: it changes whenever either model does.
std::string speakerModelRevision(const SpeakerPackage& package);

}  // namespace purrnote
