// A weightless whisper.cpp model for tests and benchmarks: the real file layout (header,
// mel filters, a vocabulary of the 256 single bytes) without tensors. whisper.cpp loads it
// as an empty model and runs the full encoder and decoder on zero weights.
#pragma once

#include <filesystem>
#include <string>

#include "storage/model.h"

namespace purrnote::testing {

// The file's bytes; always the same.
std::string testModelBytes();

// The identity that matches testModelBytes() (name, file name, size and SHA-256).
ModelIdentity testModelIdentity();

// Writes the model into folder under the identity's file name and returns its path.
std::filesystem::path writeTestModel(const std::filesystem::path& folder);

// The same kind of file with the production model's layer shapes and Q5_0 type, for
// benchmarks: whisper.cpp allocates and runs the full-size encoder on it.
ModelIdentity productionShapedModelIdentity();
std::filesystem::path writeProductionShapedModel(const std::filesystem::path& folder);

}  // namespace purrnote::testing
