// The strict examination of one finished WAV: layout, digest, transcript and speaker status.
#include "library/recording_details.h"

#include <windows.h>

#include <cmath>
#include <optional>

#include "foundation/errors.h"
#include "speakers/speaker_analysis.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/recording_files.h"
#include "storage/recording_names.h"
#include "storage/sha256.h"
#include "foundation/text.h"
#include "storage/transcript_package.h"

namespace purrnote {

namespace {

constexpr char unavailableWav[] = "Исходный WAV недоступен или открыт на запись.";

bool linkOrFolder(const BY_HANDLE_FILE_INFORMATION& information) {
  return information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
}

WavLayout layoutOf(HANDLE file, const BY_HANDLE_FILE_INFORMATION& information) {
  const std::uint64_t size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return wavLayout(
      [file](std::uint64_t offset, void* buffer, std::uint32_t length) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        return ReadFile(file, buffer, length, &read, &at) && read == length;
      },
      size);
}

// "ready" with the package directory, "incomplete" or "missing".
void transcriptStatus(const std::filesystem::path& folder, const std::string& sha, const WavInfo& info,
                      RecordingDetails& details) {
  const std::filesystem::path transcripts = folder / L"Transcripts";
  const std::optional<File> held = resultDirectory(transcripts);
  if (!held) return;
  const int direct = transcriptPackage(transcripts, sha, info);
  if (direct == completeTranscript) {
    details.transcript = "ready";
    details.transcriptDirectory = transcripts;
    return;
  }
  const std::filesystem::path byContent = transcripts / utf16(sha);
  const std::optional<File> heldByContent = resultDirectory(byContent);
  const int nested = heldByContent ? transcriptPackage(byContent, sha, info) : noTranscript;
  if (nested == completeTranscript) {
    details.transcript = "ready";
    details.transcriptDirectory = byContent;
  } else if (direct == incompleteTranscript || nested == incompleteTranscript ||
             readTranscript(transcripts / utf16(sha + ".json"), sha, info)) {
    details.transcript = "incomplete";
  }
}

// "ready" with the speaker file, "unavailable" for anything unusable, or "missing". The file is
// judged by the same reader as the worker's and the panel's, so all three agree on it.
void speakerStatus(const std::filesystem::path& folder, const std::string& sha, const WavInfo& info,
                   RecordingDetails& details) {
  try {
    const std::filesystem::path speakers = folder / L"Speakers";
    const std::optional<File> heldSpeakers = resultDirectory(speakers);
    if (!heldSpeakers) return;
    const std::filesystem::path result = speakers / utf16(sha);
    const std::optional<File> heldResult = resultDirectory(result);
    if (!heldResult) return;
    const std::filesystem::path file = result / L"diarization.json";
    const SpeakerAnalysis analysis = readSpeakerFile(parse(readResultFile(file)), sha);
    // A two-channel file that is no native recording is analysed as one mixed channel, and its
    // speaker file says "mono" like a mono one.
    const bool channelsMatch =
        analysis.stereo ? info.channels == 2 : info.channels == 1 || (info.channels == 2 && info.monoAllowed);
    const bool matches = channelsMatch && std::fabs(analysis.duration - info.duration) <= 0.001;
    details.diarization = matches ? "ready" : "unavailable";
    if (!matches) return;
    details.diarizationFile = file;
  } catch (const std::exception&) {
    details.diarization = "unavailable";
  }
}

}  // namespace

RecordingDetails recordingDetails(const std::filesystem::path& path) {
  // The folder is held real while it is examined; its path needs no resolving beyond 260 characters.
  const std::filesystem::path wav = longPathForm(path);
  const std::filesystem::path folder = wav.parent_path();
  const File folderLock = realDirectory(folder);

  // Read sharing only: nobody can write, rename or delete the file while it is examined.
  const File file(CreateFileW(wav.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION opened{};
  if (!file || !GetFileInformationByHandle(file.get(), &opened) || linkOrFolder(opened)) fail(unavailableWav);

  const WavLayout layout = layoutOf(file.get(), opened);
  RecordingDetails details;
  details.sourceSHA256 = hashHandle(file.get(), {}, nullptr);
  details.duration =
      static_cast<double>(layout.dataSize / layout.blockAlign) / static_cast<double>(layout.sampleRate);

  WavInfo info;
  info.duration = details.duration;
  info.channels = layout.channels;
  info.monoAllowed = !compatibleFolder(wav);
  transcriptStatus(folder, details.sourceSHA256, info, details);
  speakerStatus(folder, details.sourceSHA256, info, details);

  const File again(CreateFileW(wav.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  BY_HANDLE_FILE_INFORMATION now{};
  if (!again || !GetFileInformationByHandle(again.get(), &now) || linkOrFolder(now) ||
      fileIdentity(opened) != fileIdentity(now))
    fail("Запись изменилась во время проверки.");
  return details;
}

}  // namespace purrnote
