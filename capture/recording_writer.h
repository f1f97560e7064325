// Writes one recording's WAV on a thread of its own: valid at every moment, published under its
// final name only when it holds sound.
#pragma once

#include <memory>
#include <thread>

#include "capture/chunk_queue.h"
#include "capture/recording.h"

namespace purrnote {

class RecordingWriter {
 public:
  // Starts the writer thread, which creates recording->inProgressPath at once.
  explicit RecordingWriter(std::shared_ptr<Recording> recording);
  // stop()
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Capture thread. False means the recording cannot continue: the writer failed, or the chunk
  // would leave more than four seconds of audio waiting (ChunkQueue::frameLimit frames).
  bool push(Chunk chunk);
  // Writes everything still queued, closes and (when it holds sound) publishes the file, and
  // joins the thread. Safe to call more than once.
  void stop();
  // The file could not be written completely or was not published. Final after stop().
  bool failed() const { return queue_.failed(); }

 private:
  void run();

  const std::shared_ptr<Recording> recording_;
  ChunkQueue queue_;
  std::thread thread_;
};

}  // namespace purrnote
