// Transcript packages on disk: atomic publication, reading back and the completeness verdict.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "foundation/handles.h"
#include "storage/transcript.h"

namespace purrnote {

// Verdicts of transcriptPackage.
inline constexpr int noTranscript = 0;
inline constexpr int incompleteTranscript = 1;
inline constexpr int completeTranscript = 2;

// Called with the staging directory once its files are written, just before it is published.
using StagedPackage = std::function<void(const std::filesystem::path& staging)>;

// Publishes the three files of a package as one new directory; the directory must not exist.
void exportDraft(const std::filesystem::path& directory, const TranscriptDraft& draft,
                 const StagedPackage& staged = {});

// The whole of a small result file; empty when it is missing, a directory, empty or over 32 MiB.
std::string readResultFile(const std::filesystem::path& path);
inline std::string readTranscriptFile(const std::filesystem::path& path) {
  return readResultFile(path);
}

// Holds a package directory open so that it cannot be deleted or moved while it is read;
// none when nothing is there.
std::optional<File> resultDirectory(const std::filesystem::path& directory);

// A valid transcript.json for the source, or none.
std::optional<TranscriptContent> readTranscript(const std::filesystem::path& jsonFile,
                                                const std::string& sourceSHA256, const WavInfo& info);

// noTranscript, incompleteTranscript or completeTranscript; out receives a complete package.
int transcriptPackage(const std::filesystem::path& directory, const std::string& sourceSHA256,
                      const WavInfo& info, TranscriptContent* out = nullptr);

// Whether the directory holds a complete package for the source; never throws.
bool hasCompleteTranscript(const std::filesystem::path& directory, const std::string& sourceSHA256,
                           TranscriptContent* out = nullptr);

// The directory of the complete package beside an audio file; empty when the audio file or the
// "Transcripts" folder is missing or no package there is complete for it. Fails when the audio
// cannot be read or "Transcripts" is not a real folder, so the caller can say why.
std::wstring savedTranscript(const std::filesystem::path& audio, bool recording,
                             TranscriptContent* out = nullptr);

// True when a recording in its own folder has "transcript.json", "transcript.txt" and
// "transcript.srt" as regular files in its Transcripts folder (the cheap check of a row).
bool hasPackageFiles(const std::filesystem::path& recording);

}  // namespace purrnote
