// Installing, choosing and switching the speech model from the panel.
#include "app/queue/model_install.h"

#include <span>
#include <utility>
#include <vector>

#include "app/messages.h"
#include "foundation/errors.h"
#include "foundation/handles.h"
#include "storage/model_download.h"
#include "storage/sha256.h"
#include "foundation/text.h"

namespace purrnote {

// Runs a model download or the check of a chosen file on one worker thread and words its state for
// the panel. Both start methods call begin(), then the worker counts bytes into downloaded,
// watches cancel and closes with end(), which stores the error text and posts
// modelInstalledMessage. On that message finish() must run: it joins the thread, clears installing
// and hands back the result with the chosen path.
std::wstring modelCardText(bool installing, std::uint64_t downloaded, std::uint64_t size, bool verified) {
  if (installing)
    return L"Загрузка и проверка · " + std::to_wstring(downloaded / 1000000) + L" / " +
           std::to_wstring(size / 1000000) + L" МБ";
  if (verified) return L"SHA-256 проверен";
  return L"Распознавание работает локально после установки.";
}

std::wstring modelDifferenceText(SpeechModelKind kind) {
  if (kind == SpeechModelKind::parakeet)
    return L"Намного быстрее, язык определяет сама. Быстрая модель не использует глоссарий.";
  return L"Точнее; учитывает глоссарий и выбранный язык.";
}

std::wstring modelReadyText(const ModelIdentity& model) {
  return L"Модель " + utf16(model.label) + L" готова";
}

namespace {

// The SHA-256 of a file, counting the bytes read so far into `progress`; fails when cancelled.
std::string hashWithProgress(const std::filesystem::path& path, std::atomic<std::uint64_t>& progress,
                             const std::atomic<bool>& cancel) {
  // Sharing for reading alone keeps other programs from opening the file for writing while it is
  // hashed. The reparse flag opens a link itself instead of following it to its target.
  const File file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!file) fail("Не удалось прочитать файл.");
  SHA256 digest;
  std::vector<std::byte> buffer(1 << 20);
  for (;;) {
    if (cancel) fail("Операция отменена.");
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      fail("Не удалось прочитать файл.");
    if (got == 0) break;
    // Just the bytes read are hashed, as the last block is usually short: a file of 2.5 MiB gives
    // 1048576, 1048576 and 524288 bytes, then 0, which ends the loop.
    digest.update(std::span<const std::byte>(buffer.data(), got));
    progress += got;
  }
  return hexDigest(digest.finish());
}

}  // namespace

void ModelInstall::begin() {
  // Assigning to a joinable std::thread ends the program, so the previous worker is joined first.
  // Joining before the resets also keeps cancel from being cleared under a worker still stopping.
  if (thread.joinable()) thread.join();
  installing = true;
  cancel = false;
  downloaded = 0;
}

void ModelInstall::end(bool succeeded, std::wstring failure, HWND notify) {
  {
    // The text is in place before the message is posted, so finish() finds it; the lock is
    // released before posting.
    const std::lock_guard lock(mutex);
    error = std::move(failure);
  }
  PostMessageW(notify, modelInstalledMessage, succeeded ? 1 : 0, 0);
}

void ModelInstall::startDownload(std::filesystem::path target, ModelIdentity identity, std::wstring url,
                                 HWND notify) {
  begin();
  thread = std::thread(
      [this, target = std::move(target), identity = std::move(identity), url = std::move(url), notify] {
        std::wstring failure;
        try {
          downloadModel(
              target, downloaded, [this] { return cancel.load(); }, identity, url);
        } catch (const std::exception& error) {
          failure = utf16(error.what());
        }
        // Read before the call below moves failure away. An empty text means success.
        const bool succeeded = failure.empty();
        end(succeeded, std::move(failure), notify);
      });
}

void ModelInstall::startVerify(std::filesystem::path chosen, ModelIdentity identity, HWND notify) {
  begin();
  chosenFile = chosen;
  // Hashing 574 MB takes seconds: on a worker, with the download's progress line, so that the
  // panel keeps answering.
  thread = std::thread([this, chosen = std::move(chosen), identity = std::move(identity), notify] {
    bool matches = false;
    try {
      // The hash is computed just when isValidModel() accepts the file, so a file it rejects costs
      // no full read. A read error or a cancellation throws and leaves matches false.
      matches =
          isValidModel(chosen, identity) && hashWithProgress(chosen, downloaded, cancel) == identity.sha256;
    } catch (const std::exception&) {
    }
    // A cancelled check ends with no message of its own.
    const std::wstring name = identity.kind == SpeechModelKind::parakeet ? L"Parakeet" : L"Turbo Q5";
    end(matches, matches || cancel ? L"" : L"Выбранный файл не соответствует модели " + name + L".", notify);
  });
}

ModelInstall::Ended ModelInstall::finish(bool succeeded) {
  if (thread.joinable()) thread.join();
  installing = false;
  verified = succeeded;
  // The exchange empties chosenFile, so the next download does not report this path and the update
  // flow no longer sees model work.
  Ended ended{succeeded, std::exchange(chosenFile, {}), {}};
  const std::lock_guard lock(mutex);
  ended.error = std::move(error);
  return ended;
}

}  // namespace purrnote
