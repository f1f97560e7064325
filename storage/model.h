// Which speech model file recognition accepts, and the quick check made before any work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace purrnote {

// Everything that identifies one exact model file. Callers receive it as a value so that
// tests can work with a small model of their own.
struct ModelIdentity {
  std::string name;         // written into transcripts as "model"
  std::wstring fileName;    // the file's name in the application data folder
  std::uint64_t size = 0;   // exact size in bytes
  std::string sha256;       // 64 lower-case hexadecimal digits, "modelRevision"
  std::string displayName;  // UTF-8, shown to people
};

// The published Whisper Large V3 Turbo Q5 model that the application downloads; its size and
// digest are build configuration.
extern const ModelIdentity speechModel;

// True when a regular file (no folder, no reparse point) of exactly the model's size is at
// path. The digest is not computed here: the download and each transcription compare it.
bool isValidModel(const std::filesystem::path& path, const ModelIdentity& model = speechModel);

}  // namespace purrnote
