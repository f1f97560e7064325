// The voice detector's model, converted at build time and carried inside the program.
#include <cstddef>
#include <span>

#include "foundation/errors.h"
#include "storage/sha256.h"
#include "transcription/voice_detector.h"

#ifndef PURRNOTE_VOICE_MODEL_FILE
#error "PURRNOTE_VOICE_MODEL_FILE names the converted voice detector model"
#endif

// The file goes into read-only data as it is; two labels mark where it starts and ends.
asm(".section .rdata,\"dr\"\n"
    ".p2align 4\n"
    "purrnoteVoiceModelStart:\n"
    ".incbin \"" PURRNOTE_VOICE_MODEL_FILE "\"\n"
    "purrnoteVoiceModelEnd:\n"
    ".text\n");
extern "C" const std::byte purrnoteVoiceModelStart[];
extern "C" const std::byte purrnoteVoiceModelEnd[];

namespace purrnote {

std::span<const std::byte> voiceDetectorModel() {
  const std::span<const std::byte> model(purrnoteVoiceModelStart, purrnoteVoiceModelEnd);
  static const bool intact = hashBytes(model) == PURRNOTE_VOICE_MODEL_SHA256;
  if (!intact) fail("Детектор речи повреждён.");
  return model;
}

}  // namespace purrnote
