// The one way past the App's public face: self-checks and tests arrange the parts' state and
// call the App's own handlers through it. No room of the desktop program includes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/panel/app.h"

namespace purrnote {

// Passes calls straight to the App's own members and adds no checks, so the rules that hold in the
// program hold here too. The accessors hand out references to the App's live parts, not copies: a
// state set through one of them is what the next handler sees. Usual use is to arrange the state
// first, then call a handler and read the state back.
class AppSeam {
 public:
  // Only a reference is kept, so the App must outlive this object.
  explicit AppSeam(App& app) : app_(app) {}

  Settings& settings() { return app_.settings_; }
  PanelWindow& window() { return app_.window_; }
  Recorder& recorder() { return app_.recorder_; }
  TranscriptionQueue& queue() { return app_.queue_; }
  RecentList& recent() { return app_.recent_; }
  TranscriptWindow& transcript() { return app_.transcript_; }
  SpeakerRoom& speakers() { return app_.speakers_; }

  void command(int id) { app_.command(id); }
  void onTimer(std::uint64_t now) { app_.onTimer(now); }
  void onCaptureFinished(WPARAM forRecording, std::uint64_t now) {
    app_.onCaptureFinished(forRecording, now);
  }
  // The time is an argument, so a caller can reach a deadline without waiting: a resume event with
  // now equal to resumeDeadline already passes the time check in recoverRecording.
  void onPowerBroadcast(WPARAM event, std::uint64_t now) { app_.onPowerBroadcast(event, now); }
  void onModelInstalled(WPARAM succeeded) { app_.onModelInstalled(succeeded); }
  void updateCatFrame(std::uint64_t now) { app_.updateCatFrame(now); }
  void drawEverything(HDC dc) { app_.drawEverything(dc); }
  void useConfiguredMicrophone() { app_.useConfiguredMicrophone(); }

  void requestRecord(std::uint64_t now) { app_.requestRecord(now); }
  void pickDestination(int index, std::uint64_t now) { app_.pickDestination(index, now); }
  void confirmRecordingChoice() { app_.confirmRecordingChoice(); }
  bool recordingChoiceKey(HWND window, WPARAM key) { return app_.recordingChoiceKey(window, key); }
  void pauseNameCountdown() { app_.pauseNameCountdown(); }
  bool composingName() const { return app_.composingName(); }
  void startSegment(const std::filesystem::path& destination) { app_.startSegment(destination); }

  // The job is taken by value and moved on, so the caller's own copy is unaffected.
  void enqueue(Job job) { app_.enqueue(std::move(job)); }
  // This overload looks for package files on disk when recordingFlag is set; the one for a Row
  // relies on row.packaged.
  RowState rowState(const std::filesystem::path& path, bool recordingFlag, bool modelUsable) const {
    return app_.rowState(path, recordingFlag, modelUsable);
  }
  int activeHistoryIndex() const { return app_.activeHistoryIndex(); }
  RowState rowState(const Row& row, bool modelUsable) const { return app_.rowState(row, modelUsable); }
  bool modelUsable() const { return app_.modelUsable(); }
  TranscriptionProgress currentProgress() const { return app_.currentProgress(); }
  void verifyModelFile(const std::filesystem::path& chosen) { app_.verifyModelFile(chosen); }

  void refreshHistory() { app_.refreshHistory(); }
  void sortHistory(HistorySort clicked) { app_.sortHistory(clicked); }
  bool canMoveHistory(const Row& row) const { return app_.canMoveHistory(row); }
  void beginHistoryMove(const Row& row) { app_.beginHistoryMove(row); }
  void displayTranscript(const std::wstring& path, bool ownFolder,
                         const std::filesystem::path& packageDirectory, const TranscriptContent& content) {
    app_.displayTranscript(path, ownFolder, packageDirectory, content);
  }

 private:
  App& app_;
};

}  // namespace purrnote
