// The transcription queue's bookkeeping: jobs, outcomes per source, row states and the texts
// shown when a job ends. Pure rules, changed on the panel thread only.
#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/shared/row_state.h"
#include "capture/recording.h"
#include "storage/transcript.h"

namespace purrnote {

// One queued transcription.
struct Job {
  std::filesystem::path path;            // normal form, compared as is
  bool recordingFlag = false;            // one of the application's recordings in its own folder
  std::shared_ptr<Recording> recording;  // set for the job created when a recording starts
  std::vector<std::string> terms;        // glossary snapshot taken when it was queued

  // The file name without its extension.
  std::wstring title() const;
};

// How a finished job came back from its worker.
struct JobEnd {
  bool published = false;
  std::wstring error;                    // empty for a cancellation
  std::optional<TranscriptDraft> draft;  // set only when publication failed
  bool cancelRequested = false;
  int device = 0;  // 1 GPU used, 2 GPU requested but CPU used, 0 CPU
};

class QueueRules {
 public:
  std::deque<Job> queue;
  std::optional<Job> active;
  std::set<std::wstring> completed;
  std::set<std::wstring> cancelled;
  std::map<std::wstring, std::wstring> failed;
  std::map<std::wstring, TranscriptDraft> unsaved;

  // True when a job for path is active or waiting.
  bool holds(const std::filesystem::path& path) const;
  // Queues the job unless its path is being moved, is active or already waits; an explicit
  // request replaces an earlier outcome. False when the job was ignored.
  bool add(Job job, const std::filesystem::path& moving);
  // The job of a recording that really started; nothing when the path already has an
  // outcome since the start or a job.
  bool addRecording(const std::shared_ptr<Recording>& recording, const std::filesystem::path& moving);
  // A recording ended without a saved WAV: its waiting jobs go.
  void dropRecording(const Recording* recording);
  // A recording moved to another folder keeps its outcome under its new path.
  void rename(const std::wstring& from, const std::wstring& to);
  // Moves the first waiting job into the active slot.
  bool start();
  // Books the active job's outcome and returns the status line text; the active slot is emptied.
  std::wstring finish(JobEnd end);

  // rowState for a row with this path; packaged: its Transcripts folder holds the three files.
  RowState rowState(const std::filesystem::path& path, bool packaged, bool modelUsable,
                    bool recognitionOn) const;
};

// The normal form of a path used for every comparison: no long-path prefix.
std::filesystem::path normalJobPath(const std::filesystem::path& path);

// Whether the pause or cancel of the job row (row -1) or of recent-list row `row` belongs to the
// active job, given the recent-list row that holds it (-1 when none does).
bool actsOnActiveJob(int row, int activeIndex);

// A file chosen in the picker: its final path in normal form and whether it is one of the
// application's recordings in its own folder. Fails with a Russian sentence.
struct ChosenAudio {
  std::filesystem::path path;
  bool recordingFlag = false;
};
ChosenAudio chosenAudio(const std::filesystem::path& picked);

// The status line after a recording's WAV was published.
std::wstring publishedStatus(const QueueRules& rules, const Recording& recording);

}  // namespace purrnote
