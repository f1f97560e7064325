// The update menu's decisions: when it asks, when it refuses, what a check, a download, a
// cancellation or a changed queue lead to — with a host that records what the panel would do.
#include "app/panel/update_flow.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

namespace purrnote {
namespace {

// Joined to either question when work is pending. It starts with a blank line of its own, so the
// expected text is the plain question plus this, compared exactly.
constexpr wchar_t lossWarning[] =
    L"\n\nВ очереди есть задания или несохранённый текст. При перезапуске они будут потеряны.";

// The callbacks keep a pointer to the fixture, so a flow must not outlive it; the tests make
// theirs as locals. The mutex covers pending and the released and done flags, which change while a
// worker may be running. What a worker reads without it, failure and offered, is set before
// choose() starts one.
class UpdateFlowTest : public ::testing::Test {
 protected:
  UpdateHost host() {
    UpdateHost h;
    h.idle = [this] { return idle; };
    // Locks because a test adds to pending during a download. The mutex is not recursive, so
    // pending work must not be asked for while holding it.
    h.pendingWork = [this] {
      const std::lock_guard lock(mutex);
      return pending;
    };
    h.status = [this](const std::wstring& text) { statuses.push_back(text); };
    h.ask = [this](const std::wstring& question) {
      questions.push_back(question);
      return answer;
    };
    h.pickPackage = [this] { return picked; };
    // Only records the end. The flow hears of it when finishWorker calls finish() on the test's
    // own thread, so a test decides what changes in between.
    h.workerDone = [this](bool download) {
      const std::lock_guard lock(mutex);
      done = true;
      doneDownload = download;
      changed.notify_all();
    };
    // The result comes after the wait, so even a cancelled check returns its build, and the flow
    // has to drop it.
    h.check = [this](const CancelCheck& cancel) {
      waitForRelease(cancel);
      if (!failure.empty()) throw std::runtime_error(failure);
      return offered;
    };
    h.download = [this](const UpdateTarget& target, const CancelCheck& cancel) {
      waitForRelease(cancel);
      downloadedTarget = target;
      return std::string("package bytes");
    };
    h.stageFile = [this](const std::filesystem::path& file) { stagedFile = file; };
    h.stageBytes = [this](std::string_view bytes, const UpdateTarget& target) {
      stagedBytes = std::string(bytes);
      stagedTarget = target;
    };
    h.handOver = [this] { ++handedOver; };
    return h;
  }

  // The worker waits here until the test lets it go (or sees the cancellation it waits for).
  void waitForRelease(const CancelCheck& cancel) {
    std::unique_lock lock(mutex);
    // Evaluated on entry and after each wake-up. A cancellation notifies nobody, so a worker
    // already asleep goes on at release(). A release that comes before the worker gets here is not
    // lost, since the flag stays set.
    changed.wait(lock, [&] { return released || (waitForCancel && cancel()); });
  }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
  // Lets the worker finish and hands its end to the flow, as the panel's message does.
  void finishWorker(UpdateFlow& flow, bool closing = false) {
    release();
    std::unique_lock lock(mutex);
    // A failed assertion leaves only this function, before finish() is called; the calling test
    // goes on.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return done; }));
    // Reset before finish(), which after a check may start the download: its worker needs released
    // to be false and done to be its own. Reset afterwards, this could wipe out the download's
    // done, and the next wait would time out.
    done = false;
    released = false;
    const bool download = doneDownload;
    // finish() may ask for the pending work, which takes the same mutex; still holding it here
    // would deadlock.
    lock.unlock();
    flow.finish(download, closing);
  }

  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool waitForCancel = false;
  bool done = false;
  bool doneDownload = false;

  bool idle = true;
  bool answer = true;
  std::set<std::wstring> pending;
  std::filesystem::path picked = L"C:\\next.purrnoteupdate";
  std::optional<UpdateTarget> offered = UpdateTarget{"0.8.0", "10.0.19041", std::string(64, 'a'), 68, 5000};
  std::string failure;

  std::vector<std::wstring> statuses;
  std::vector<std::wstring> questions;
  std::optional<UpdateTarget> downloadedTarget;
  std::filesystem::path stagedFile;
  std::string stagedBytes;
  std::optional<UpdateTarget> stagedTarget;
  int handedOver = 0;
};

TEST_F(UpdateFlowTest, APackageFileWaitsForAnIdlePanelAndAsksOnlyWhenWorkWouldBeLost) {
  UpdateFlow flow(host());
  EXPECT_EQ(flow.menu(), (std::vector<std::wstring>{L"Проверить обновления", L"Из файла…"}));

  idle = false;
  flow.choose(1);
  EXPECT_EQ(statuses, std::vector<std::wstring>{updateBusyText});
  EXPECT_TRUE(stagedFile.empty());

  // Nothing queued, nothing unsaved: staged at once, then the panel hands over.
  idle = true;
  flow.choose(1);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(stagedFile, picked);
  EXPECT_EQ(handedOver, 1);

  // Work that a restart would lose: the question says so, and No keeps everything.
  stagedFile.clear();
  pending = {L"C:\\Рабочие\\a.wav"};
  answer = false;
  flow.choose(1);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], std::wstring(L"Установить выбранный пакет Purrnote?") + lossWarning);
  EXPECT_TRUE(stagedFile.empty());
  answer = true;
  flow.choose(1);
  EXPECT_EQ(stagedFile, picked);
  EXPECT_EQ(handedOver, 2);

  // No file chosen: nothing asked, nothing staged.
  stagedFile.clear();
  picked.clear();
  flow.choose(1);
  // The two questions are the earlier No and Yes. Work is still pending, so only the empty path
  // can have prevented a third.
  EXPECT_EQ(questions.size(), 2u);
  EXPECT_TRUE(stagedFile.empty());
}

TEST_F(UpdateFlowTest, ACheckOffersTheBuildAndYesDownloadsAndStagesIt) {
  UpdateFlow flow(host());
  flow.choose(0);
  EXPECT_EQ(statuses.back(), L"Проверяем обновления…");
  EXPECT_EQ(flow.menu(), std::vector<std::wstring>{L"Отменить проверку или загрузку"});
  finishWorker(flow);
  // Nothing is pending, yet the download is asked about, unlike a package file; only the loss
  // warning is left out.
  ASSERT_EQ(questions, std::vector<std::wstring>{L"Скачать и установить Purrnote 0.8.0 (сборка 68)?"});
  EXPECT_EQ(statuses.back(), L"Скачиваем и проверяем обновление…");
  // The first finishWorker ended the check, and its Yes started a second worker, which now waits
  // for the next call.
  EXPECT_TRUE(flow.working());
  finishWorker(flow);
  EXPECT_EQ(downloadedTarget, offered);
  EXPECT_EQ(stagedBytes, "package bytes");
  EXPECT_EQ(stagedTarget, offered);
  EXPECT_EQ(handedOver, 1);
}

TEST_F(UpdateFlowTest, ADownloadEndsUnstagedWhenTheQueueChangedAfterYes) {
  UpdateFlow flow(host());
  // Yes accepts the loss of a.wav alone. Once b.wav joins during the download, the set no longer
  // matches the one agreed to, and the package is dropped.
  pending = {L"C:\\Рабочие\\a.wav"};
  flow.choose(0);
  finishWorker(flow);
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0], std::wstring(L"Скачать и установить Purrnote 0.8.0 (сборка 68)?") + lossWarning);
  {
    const std::lock_guard lock(mutex);
    pending.insert(L"C:\\Личные\\b.wav");
  }
  finishWorker(flow);
  EXPECT_EQ(statuses.back(), L"Очередь или несохранённый текст изменились. Проверьте обновление ещё раз.");
  EXPECT_TRUE(stagedBytes.empty());
  EXPECT_EQ(handedOver, 0);
}

// How a check ends when it does not lead to a download.
TEST_F(UpdateFlowTest, EveryOtherEndOfACheckLeavesAStatusAndNothingStaged) {
  struct Case {
    const char* name;
    bool cancelled;
    std::string failure;
    bool found;
    bool yes;
    bool idleAtAnswer;
    bool closing;
    std::wstring status;  // empty: none after the check's own
  };
  // Where a build is found, the answer is Yes in every case but "answered no", so the
  // cancellation, the recording or the closing alone must stop the download.
  const Case cases[] = {
      {"cancelled after finding a build", true, "", true, true, true, false, L"Обновление отменено."},
      {"feed error", false, "Подпись манифеста Purrnote не подтверждена.", true, true, true, false,
       L"Подпись манифеста Purrnote не подтверждена."},
      {"no newer build", false, "", false, true, true, false, L"Подходящих новых обновлений нет."},
      {"answered no", false, "", true, false, true, false, L"Обновление отменено."},
      {"a recording started meanwhile", false, "", true, true, false, false, updateBusyText},
      {"the panel closes", false, "", true, true, true, true, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    statuses.clear();
    questions.clear();
    failure = c.failure;
    offered = c.found ? std::optional(UpdateTarget{"0.8.0", "10.0.1", std::string(64, 'a'), 68, 5000})
                      : std::nullopt;
    answer = c.yes;
    waitForCancel = c.cancelled;
    idle = true;
    UpdateFlow flow(host());
    flow.choose(0);
    if (c.cancelled) flow.choose(0);  // the menu's only entry while the worker runs
    // Changed only after choose(), which needs an idle panel to start the check; this is the state
    // the flow meets when the check ends.
    idle = c.idleAtAnswer;
    finishWorker(flow, c.closing);
    // The first status is the check's own. A cancelled check also ends with two, so the cancelling
    // choice adds none by itself.
    EXPECT_EQ(statuses.size(), c.status.empty() ? 1u : 2u);
    if (!c.status.empty()) {
      EXPECT_EQ(statuses.back(), c.status);
    }
    EXPECT_FALSE(flow.working());
    EXPECT_TRUE(stagedBytes.empty());
    EXPECT_EQ(handedOver, 0);
  }
}

}  // namespace
}  // namespace purrnote
