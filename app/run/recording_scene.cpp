// Recordings laid out as the recent list finds them, for the self-check runs and the tests.
#include "app/run/recording_scene.h"

#include <cmath>

#include "capture/wav_header.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/handles.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

std::filesystem::path putRecording(const std::filesystem::path& path, WORD minute, const std::wstring& title,
                                   double seconds, WORD hoursBack) {
  std::filesystem::create_directories(path.parent_path());
  const auto frames = static_cast<std::uint64_t>(std::llround(seconds * recordingRate));
  const auto header = wavHeader(2, frames);
  std::string bytes(header.begin(), header.end());
  bytes.resize(bytes.size() + frames * 4, '\0');
  writeText(path, bytes);
  const File file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  SYSTEMTIME system{2025, 3, 5, 14, static_cast<WORD>(9 - hoursBack), minute, 0, 0};
  FILETIME time{};
  if (!file || !SystemTimeToFileTime(&system, &time) || !SetFileTime(file.get(), &time, nullptr, &time))
    fail("Не удалось подготовить записи для самопроверки.");
  if (!title.empty()) saveRecordingTitle(path, title);
  return path;
}

void putPackage(const std::filesystem::path& wav, const std::vector<Segment>& segments, double duration) {
  TranscriptDraft draft;
  draft.sourceSHA256 = hashFile(wav, {});
  draft.stereo = true;
  draft.duration = duration;
  draft.segments = segments;
  exportDraft(wav.parent_path() / L"Transcripts", draft);
}

}  // namespace purrnote
