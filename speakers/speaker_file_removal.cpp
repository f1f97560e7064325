#include "speakers/speaker_file_removal.h"

#include <windows.h>

#include "foundation/errors.h"
#include "foundation/text.h"
#include "speakers/path_locks.h"
#include "speakers/speaker_analysis.h"
#include "storage/files.h"
#include "storage/publish.h"

namespace purrnote {

void removeSavedSpeakers(const std::filesystem::path& audio, const TranscriptContent& content) {
  const std::filesystem::path speakers = audio.parent_path() / L"Speakers";
  if (content.sourceSHA256.empty() || missing(speakers)) return;
  if (!isDigestText(content.sourceSHA256)) fail("Недопустимый отпечаток WAV.");
  const std::filesystem::path result = speakers / utf16(content.sourceSHA256);
  if (missing(result)) return;
  const File heldSpeakers = lockPath(speakers, PathKind::directory, OwnerCheck::no);
  // A link in the result's place is refused here, before anything is renamed.
  lockPath(result, PathKind::directory, OwnerCheck::no);
  const std::filesystem::path staged = speakers / (L".purrnote-speakers-" + uniqueText());
  if (publishByRename(result, staged, Replacing::no) != ERROR_SUCCESS)
    fail("Не удалось удалить сохранённое разделение голосов.");
  // A staging folder is never read, so one that cannot be emptied may stay.
  try {
    lockPath(staged, PathKind::directory, OwnerCheck::no);
    DeleteFileW((staged / L"diarization.json").c_str());
  } catch (const std::exception&) {
  }
  RemoveDirectoryW(staged.c_str());
}

}  // namespace purrnote
