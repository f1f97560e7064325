// Parakeet models in the file layout whisper.cpp's parakeet library loads: a tiny one with
// random weights for tests (tokens come out, their text means nothing), and a weightless one
// with the production model's shapes for benchmarks.
#pragma once

#include <filesystem>
#include <string>

#include "storage/model.h"

namespace purrnote::testing {

// The tiny model's bytes; always the same.
std::string parakeetTestModelBytes();

// The identity that matches parakeetTestModelBytes().
ModelIdentity parakeetTestModelIdentity();

// Writes the tiny model into folder under the identity's file name and returns its path.
std::filesystem::path writeParakeetTestModel(const std::filesystem::path& folder);

// Parakeet TDT 0.6B v3's shapes (FastConformer of 24 layers of 1024, 8 heads, 128 mels, a
// prediction network of 2 × 640, 8192 tokens) in Q5_0 without tensors: the library allocates
// the full-size weights and runs the whole encoder on them. On zero weights the decoder emits
// one empty token per encoder frame.
ModelIdentity productionShapedParakeetIdentity();
std::filesystem::path writeProductionShapedParakeet(const std::filesystem::path& folder);

}  // namespace purrnote::testing
