#include "capture/recording_writer.h"

#include <chrono>

#include "capture/writer.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"

namespace purrnote {

namespace {

// How far the header may lag behind the data after a crash.
constexpr auto checkpointInterval = std::chrono::seconds(2);

void identify(const Writer& writer, Recording& recording) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(writer.file.get(), &info)) fail("Не удалось проверить файл записи.");
  recording.fileIdentity = fileIdentity(info);
  recording.identified = true;
}

void writeQueued(Writer& writer, ChunkQueue& queue, Recording& recording) {
  auto lastCheckpoint = std::chrono::steady_clock::now();
  while (const auto chunk = queue.take()) {
    writer.write(*chunk);
    recording.framesWritten = writer.framesWritten;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCheckpoint >= checkpointInterval) {
      writer.flush();
      lastCheckpoint = now;
    }
  }
}

}  // namespace

RecordingWriter::RecordingWriter(std::shared_ptr<Recording> recording)
    : recording_(std::move(recording)), queue_(recording_->channels), thread_([this] { run(); }) {}

RecordingWriter::~RecordingWriter() {
  stop();
}

bool RecordingWriter::push(Chunk chunk) {
  return queue_.push(std::move(chunk));
}

void RecordingWriter::stop() {
  queue_.stop();
  if (thread_.joinable()) thread_.join();
}

void RecordingWriter::run() {
  Recording& recording = *recording_;
  Writer writer;
  writer.channels = recording.channels;
  try {
    // Readers (recognition) may open the growing file; nobody else may write it.
    writer.file = newPrivateFile(recording.inProgressPath, FILE_SHARE_READ | FILE_SHARE_DELETE);
  } catch (const std::exception&) {
    queue_.markFailed();
    return;
  }
  try {
    writer.checkpoint();
    identify(writer, recording);
    writeQueued(writer, queue_, recording);
    writer.flush();
    writer.file.reset();
  } catch (const std::exception&) {
    queue_.markFailed();
    // Leave a header that covers exactly the frames that reached the file.
    try {
      writer.flush();
    } catch (const std::exception&) {
    }
    return;
  }
  // Pure digital silence is no recording; it stays under its in-progress name.
  if (!writer.hasSound ||
      publishByRename(recording.inProgressPath, recording.finalPath, Replacing::no) != ERROR_SUCCESS) {
    queue_.markFailed();
    return;
  }
  recording.saved = true;
}

}  // namespace purrnote
