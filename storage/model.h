// Which speech model file recognition accepts, and the quick check made before any work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace purrnote {

// Which recognition library reads a model file.
enum class SpeechModelKind { whisper = 0, parakeet = 1 };

// Everything that identifies one exact model file. Callers receive it as a value so that
// tests can work with a small model of their own.
struct ModelIdentity {
  std::string name;         // written into transcripts as "model"
  std::wstring fileName;    // the file's name in the application data folder
  std::uint64_t size = 0;   // exact size in bytes
  std::string sha256;       // 64 lower-case hexadecimal digits, "modelRevision"
  std::string displayName;  // UTF-8, shown to people
  SpeechModelKind kind = SpeechModelKind::whisper;
  std::string label = "Q5";  // the short name in messages: "Модель Q5 не установлена…"
  std::string url;           // the HTTPS download; empty when the build offers none
};

// The published Whisper Large V3 Turbo Q5 model that the application downloads; its size and
// digest are build configuration.
extern const ModelIdentity speechModel;

// The published Parakeet TDT 0.6B v3 model, when the build names one (its address, size and
// digest are build configuration); without them the build offers only Turbo.
std::optional<ModelIdentity> parakeetModel();

// The models this build accepts: Turbo first, then Parakeet when the build names it.
std::vector<ModelIdentity> offeredModels();

// The identity among models of the file at path, judged by its size and SHA-256 (only files of a
// listed size are hashed); fails with "Файл не является моделью распознавания, которую знает
// Purrnote." when none matches, or with the hashing's own failure.
ModelIdentity identifyModel(const std::filesystem::path& path, std::span<const ModelIdentity> models);

// True when a regular file (no folder, no reparse point) of exactly the model's size is at
// path. The digest is not computed here: the download and each transcription compare it.
bool isValidModel(const std::filesystem::path& path, const ModelIdentity& model = speechModel);

}  // namespace purrnote
