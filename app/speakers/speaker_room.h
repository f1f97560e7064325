// The speaker state of the open transcript, the diarization worker process, the voice-candidate
// thread and the Speakers dialog (resource 201) that shows and edits them.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speakers/engine_package.h"
#include "speakers/package_fetch.h"
#include "speakers/review.h"
#include "speakers/speaker_analysis.h"
#include "speakers/voices.h"
#include "foundation/handles.h"
#include "app/transcript/transcript_look.h"
#include "storage/transcript.h"

namespace purrnote {

// Control identifiers of dialog 201.
namespace speakerControl {
inline constexpr int voices = 210, status = 211, analyse = 212, install = 213, name = 214, saveName = 215,
                     profiles = 216, deleteProfile = 217, report = 218, clips = 219, download = 220;
}

// What the room needs from outside; every member may be replaced by tests.
struct SpeakerHost {
  std::function<std::filesystem::path()> appData;  // where the engine and the profiles live
  std::filesystem::path workerProgram;             // the executable started with "--speaker-worker"
  SpeakerPackage table = shippedSpeakerPackage;
  std::function<void()> transcriptChanged;  // the labels changed: render the transcript again
  std::function<std::filesystem::path(HWND owner)> pickPackage;
  // The update channel's origin, which serves the speaker package too; empty when the build
  // has no channel, and then the package comes only from a file.
  std::string packageOrigin;
  std::function<int()> palette;  // the transcript window's: 0 light, 1 dark violet, 2 dark blue
  // MessageBoxW; tests answer without a window.
  std::function<int(HWND owner, const std::wstring& text, UINT type)> ask;
};

class SpeakerRoom {
 public:
  SpeakerHost host;

  SpeakerRoom() = default;
  // Cancels the candidate thread and joins it; closing the job ends a running worker.
  ~SpeakerRoom();
  SpeakerRoom(const SpeakerRoom&) = delete;
  SpeakerRoom& operator=(const SpeakerRoom&) = delete;

  // The transcript the window shows now (its audio, whether it is a recording of the
  // application's own, and the package content); none drops everything.
  void reload(const std::wstring& audio, bool native, const std::optional<TranscriptContent>& content);
  void updateVoiceLabels();
  // Labels per transcript segment (UTF-8), and the review JSON for exports; empty without an analysis.
  const std::vector<std::string>& labels() const { return review_.labels; }
  std::string reviewJson() const { return analysis_ ? review_.json : std::string(); }
  bool hasAnalysis() const { return analysis_.has_value(); }

  // The analysis worker process.
  void startWorker();
  void cancelWorker();
  bool workerRunning() const { return worker_.valid(); }
  // The package's download from the channel ("Скачать пакет голосов").
  bool downloading() const { return fetch_.running(); }
  // On every timer tick: a finished worker, the package download, then the candidate thread.
  void poll();

  // Before the panel goes: the candidate thread is cancelled and joined, the worker's job closed
  // (which ends the worker).
  void stop();

  // The dialog: opened modeless over the owner, or brought to the front.
  void show(HWND owner, HINSTANCE instance);
  HWND dialog() const { return dialog_; }
  void refreshDialog();
  const std::wstring& status() const { return status_; }
  // Dialog commands, also called by tests.
  void command(int id, int notification);

 private:
  static INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK controlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR id, DWORD_PTR data);
  void prepareControls();
  void finishWorker();
  void pollCandidates();
  void refreshClips();
  void installPackage();
  void downloadPackage();
  void finishDownload();
  void saveName();
  void deleteProfile();
  void reread();
  // What button 212 offers now: analyse, cancel, or a way out of a result that cannot be used.
  enum class Action { analyse, cancel, analyseAgain, removeAndAnalyse };
  struct ActionButton {
    Action action;
    const wchar_t* caption;
    bool enabled;
  };
  ActionButton actionButton() const;
  void runAction();
  bool ownWorker() const { return worker_.valid() && workerAudio_ == audio_; }
  bool cancelReady() const;
  // A result of models other than the installed table's: its voices cannot be matched.
  bool otherModels() const;
  // Whether the installed engine exists and fails its check; remembered until an install works.
  void checkInstalledPackage();
  // The transcript window's colours on the dialog's background, texts, fields and own drawing.
  void applyTheme();
  INT_PTR controlColours(HDC dc, bool field);
  void drawItem(const DRAWITEMSTRUCT& item);
  INT_PTR notify(NMHDR& header);
  void clipTip(NMTTDISPINFOW& tip);
  bool placeClipTip();

  std::wstring audio_;
  bool native_ = false;
  std::optional<TranscriptContent> content_;
  std::optional<SpeakerAnalysis> analysis_;
  SpeakerReview review_;
  VoiceState voices_;
  VoiceVectors vectors_;
  VoiceClips clips_;
  bool candidatesAllowed_ = false;
  bool candidatesDone_ = false;
  std::atomic<bool> candidateCancel_{false};
  std::atomic<bool> candidateFinished_{false};
  std::thread candidateThread_;
  VoiceVectors threadVectors_;
  VoiceClips threadClips_;
  std::string threadError_;
  // Clip list rows in time order: the index of each row's clip (and vector) of the voice.
  std::vector<std::size_t> clipRows_;
  File worker_, workerJob_;
  std::wstring workerAudio_;
  bool workerCancelled_ = false;
  SpeakerPackageFetch fetch_;
  // A press of "Отменить" counts only once a double click's time has passed since the start.
  ULONGLONG workerStarted_ = 0;
  bool cancelShown_ = false;    // the dialog was refreshed once "Отменить" became pressable
  bool resultDamaged_ = false;  // a stored result exists but could not be read
  bool packageDamaged_ = false;
  std::wstring status_;
  HWND dialog_ = nullptr, tip_ = nullptr;
  std::wstring tipText_;
  int tipRow_ = -1;
  Brush windowBrush_, fieldBrush_;
  TranscriptColors colours_{};
};

}  // namespace purrnote
