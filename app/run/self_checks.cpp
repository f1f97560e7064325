// The panel's built-in self-checks, run by the "--self-test-" modes.
#include "app/panel/app_seam.h"
#include "app/shared/status_texts.h"
#include "app/run/self_checks.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/panel/panel_layout.h"
#include "app/queue/queue_rules.h"
#include "app/recent/recent_rows.h"
#include "app/run/recording_scene.h"
#include "app/transcript/transcript_text.h"
#include "library/titles.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

void check(bool condition, const char* failure) {
  if (!condition) fail(failure);
}

// A folder of its own for one check, removed with everything in it when the check ends.
class ScratchRoot {
 public:
  explicit ScratchRoot(const std::filesystem::path& parent)
      : path_((parent.empty() ? std::filesystem::temp_directory_path() : parent) /
              (L"purrnote-self-test-" + uniqueText())) {
    privateDirectory(path_);
  }
  ~ScratchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchRoot(const ScratchRoot&) = delete;
  ScratchRoot& operator=(const ScratchRoot&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

const PlacedControl* placedControl(const std::vector<PlacedControl>& controls, int id) {
  const auto found =
      std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.id == id; });
  return found == controls.end() ? nullptr : &*found;
}

// Runs the panel's messages until the recent list's refresh has arrived.
void settleHistory(App& app) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  MSG msg;
  while (!AppSeam(app).recent().scanner().settled() && std::chrono::steady_clock::now() < deadline) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  check(AppSeam(app).recent().scanner().settled(), "Список последних записей не обновился.");
}

std::vector<std::wstring> displayTitles(const App& app) {
  std::vector<std::wstring> titles;
  for (const Row& row : app.recent().rows()) titles.push_back(displayTitle(row));
  return titles;
}

}  // namespace

void checkRecordingQueue(App& app) {
  constexpr char failed[] = "Самопроверка очереди распознавания не пройдена.";
  const ScratchRoot root({});
  const std::filesystem::path first = putRecording(root.path() / L"Встреча.wav", 1);
  const std::filesystem::path second = putRecording(root.path() / L"Обзор.wav", 2);
  const std::filesystem::path third = putRecording(root.path() / L"Планёрка.wav", 3);
  // Nothing may start without a model: the check looks at the queue, not at recognition.
  AppSeam(app).settings().modelDisabled = false;
  AppSeam(app).settings().modelPath = root.path() / L"нет модели.bin";
  AppSeam(app).queue().rules() = QueueRules{};

  AppSeam(app).enqueue(Job{first, false, nullptr, {}});
  AppSeam(app).enqueue(Job{first, false, nullptr, {}});
  AppSeam(app).enqueue(Job{second, false, nullptr, {}});
  check(AppSeam(app).queue().rules().queue.size() == 2 && !AppSeam(app).queue().rules().active, failed);
  check(AppSeam(app).rowState(first, false, true) == RowState::queued, failed);
  check(AppSeam(app).rowState(third, false, true) == RowState::untranscribed, failed);
  check(AppSeam(app).rowState(third, false, false) == RowState::modelMissing, failed);
  // A recording being moved stays out of the queue.
  check(!AppSeam(app).queue().rules().add(Job{third, false, nullptr, {}}, third) &&
            !AppSeam(app).queue().rules().holds(third),
        failed);

  check(AppSeam(app).queue().rules().start() && AppSeam(app).queue().rules().active->path == first, failed);
  check(AppSeam(app).rowState(first, false, false) == RowState::active &&
            AppSeam(app).queue().rules().holds(first),
        failed);
  JobEnd cancelled;
  cancelled.cancelRequested = true;
  check(AppSeam(app).queue().rules().finish(cancelled) == cancelledStatus, failed);
  check(AppSeam(app).rowState(first, false, false) == RowState::cancelled, failed);
  check(AppSeam(app).queue().rules().start() && AppSeam(app).queue().rules().active->path == second, failed);
  JobEnd broken;
  broken.error = L"Не удалось прочитать аудиофайл.";
  AppSeam(app).queue().rules().finish(broken);
  check(AppSeam(app).rowState(second, false, false) == RowState::failed &&
            !AppSeam(app).queue().rules().active && AppSeam(app).queue().rules().queue.empty(),
        failed);
  // Asking again replaces the earlier outcome.
  AppSeam(app).enqueue(Job{second, false, nullptr, {}});
  check(AppSeam(app).rowState(second, false, true) == RowState::queued, failed);
  AppSeam(app).queue().rules() = QueueRules{};
}

void checkWorkRow(App& app) {
  constexpr char failed[] = "Самопроверка строки распознавания не пройдена.";
  const ScratchRoot root({});
  const std::filesystem::path path = putRecording(root.path() / L"Встреча.wav", 1);
  AppSeam(app).settings().modelPath = root.path() / L"нет модели.bin";
  AppSeam(app).queue().rules() = QueueRules{};
  const std::vector<Row> rows = AppSeam(app).recent().rows();
  Row line;
  line.path = normalPath(path);
  line.folderLabel = L"Рабочие";
  AppSeam(app).recent().rows() = {line, line};
  AppSeam(app).recent().rows()[0].path = normalPath(root.path() / L"Другая.wav");
  check(AppSeam(app).queue().rules().add(Job{normalJobPath(path), false, nullptr, {}}, {}) &&
            AppSeam(app).queue().rules().start(),
        failed);

  // The job's recent row carries its pause and cancel buttons.
  check(AppSeam(app).activeHistoryIndex() == 1, failed);
  PanelView view = app.view();
  check(view.activeHistoryRow == 1 && !view.separateJobRow, failed);
  std::vector<PlacedControl> placed = panelControls(view);
  const PlacedControl* open = placedControl(placed, 301);
  const PlacedControl* pause = placedControl(placed, 321);
  const PlacedControl* cancel = placedControl(placed, 341);
  check(open && open->text == L"Открыть" && open->rect == PanelRect{479, 408, 534, 425}, failed);
  check(
      pause && pause->text == L"Приостановить распознавание" && pause->rect == PanelRect{538, 408, 575, 425},
      failed);
  check(cancel && cancel->text == L"Отменить распознавание" && cancel->rect == PanelRect{579, 408, 616, 425},
        failed);
  check(!placedControl(placed, 320) && !placedControl(placed, 228), failed);
  // Its line draws the work row in place of the state label, in the theme's colours.
  PanelLook look = app.look();
  check(look.rows.size() == 2 && look.rows[1].work && !look.rows[1].work->caption.empty(), failed);
  check(look.rows[1].label.empty() && !look.rows[0].work && !look.separateWork, failed);
  // Whether a control's pause or cancel reaches the job in the recent row `active`.
  const auto acts = [](int id, int active) {
    const std::optional<JobControl> job = jobControl(id);
    return job && actsOnActiveJob(job->row, active);
  };
  check(acts(control::firstHistoryPause + 1, 1) && acts(control::firstHistoryCancel + 1, 1), failed);
  check(!acts(control::firstHistoryPause, 1) && !acts(control::pauseJob, 1), failed);

  // Without a recent row the job gets a row of its own.
  AppSeam(app).recent().rows().clear();
  view = app.view();
  placed = panelControls(view);
  check(view.separateJobRow && view.activeHistoryRow == -1, failed);
  const PlacedControl* own = placedControl(placed, control::openJob);
  check(own && own->text == L"Открыть запись Встреча", failed);
  check(placedControl(placed, control::pauseJob) && placedControl(placed, control::cancelJob), failed);
  look = app.look();
  check(look.separateWork && look.separateWork->title == L"Встреча" && look.rows.empty(), failed);
  check(acts(control::pauseJob, -1) && !acts(control::firstHistoryPause, -1), failed);

  AppSeam(app).queue().rules() = QueueRules{};
  AppSeam(app).recent().rows() = rows;
}

void checkCatArtwork(const App& app) {
  constexpr char failed[] = "Самопроверка рисунков кота не пройдена.";
  const Artwork& artwork = app.window().artwork();
  check(artwork.recordAtlas && artwork.recordAtlas.get()->GetWidth() == 5 * 120 &&
            artwork.recordAtlas.get()->GetHeight() == 8 * 90,
        failed);
  check(artwork.panelAtlas && artwork.panelAtlas.get()->GetWidth() == 5 * 84 &&
            artwork.panelAtlas.get()->GetHeight() == 8 * 84,
        failed);
  for (int state = 0; state < trayPoseCount; ++state) {
    const Png& pose = artwork.trayPoses[static_cast<std::size_t>(state)];
    check(pose && pose.get()->GetWidth() == 84 && pose.get()->GetHeight() == 84, failed);
    check(static_cast<bool>(trayIcon(artwork, state, 32)), failed);
  }

  // Ears for the sources heard, eyes for recording, an open mouth while a channel is recognised.
  const std::uint64_t now = 100000;
  CatSignals signals;
  check(catFrameAt(signals, now, false) == CatFrame{0, 0}, failed);
  signals.sources = 3;
  signals.lastSound = {now - 100, now - 100};
  signals.recording = true;
  check(catFrameAt(signals, now, false) == CatFrame{0, 7}, failed);
  signals.lastSound = {now - 100, now - 1000};
  check(catFrameAt(signals, now, false) == CatFrame{0, 5}, failed);
  signals.decoding = true;
  check(catFrameAt(signals, now, false) == CatFrame{4, 5}, failed);
}

void checkTranscriptNavigation() {
  constexpr char failed[] = "Самопроверка навигации по транскрипту не пройдена.";
  const std::vector<Segment> segments{
      {1, 4, "Первая строка", "microphone"}, {2, 5, "Вторая\nстрока", "mac"}, {6, 8, "Третья", "microphone"}};
  const RenderedTranscript shown = renderTranscriptText(segments, false, "Проверка.");
  check(shown.spans.size() == 3, failed);
  const auto link = [&](std::size_t k) {
    const TranscriptSpan& span = shown.spans[k];
    return shown.text.substr(static_cast<std::size_t>(span.linkStart),
                             static_cast<std::size_t>(span.linkEnd - span.linkStart));
  };
  check(link(0) == L"00:00:01,000" && link(1) == L"00:00:02,000" && link(2) == L"00:00:06,000", failed);
  for (const TranscriptSpan& span : shown.spans) {
    check(shown.text[static_cast<std::size_t>(span.lineStart)] == L'[', failed);
    check(shown.text[static_cast<std::size_t>(span.linkEnd)] == L']', failed);
    check(shown.text[static_cast<std::size_t>(span.lineEnd)] == L'\r', failed);
  }
  // The line break inside a segment's text stays inside its line.
  check(shown.text.find(L'\n') == std::wstring::npos, failed);

  const struct {
    double t;
    std::vector<std::size_t> playing;
  } times[] = {{0, {0}}, {2, {0, 1}}, {4, {1}}, {5.5, {1}}, {8, {2}}, {100, {2}}};
  for (const auto& row : times) check(spansAt(row.t, shown.spans) == row.playing, failed);
  check(spansAt(1, {}).empty(), failed);
  check(spanAtPosition(shown.spans, shown.spans[1].lineStart) == 1, failed);
  check(spanAtPosition(shown.spans, shown.spans[2].lineEnd) == 2, failed);
  check(spanAtPosition(shown.spans, 0) == -1, failed);

  check(spanTarget(shown.spans[1], 60000) == 2000 && spanTarget(shown.spans[2], 1500) == 1500, failed);
  check(mediaTime(L"12345") == 12345u && !mediaTime(L"12a") && !mediaTime(L"") && !mediaTime(L"4294967296"),
        failed);
  check(clockText(3661000) == L"01:01:01", failed);
  check(sliderRange(1050) == 11 && sliderPosition(1050, 1050) == 11 && sliderPosition(1000, 1050) == 10,
        failed);
}

void checkRecordingHistory(App& app, const std::filesystem::path& folder) {
  constexpr char failed[] = "Самопроверка списка последних записей не пройдена.";
  const ScratchRoot root(folder);
  const std::filesystem::path work = root.path() / L"Рабочие";
  const std::filesystem::path personal = root.path() / L"Личные";
  const std::filesystem::path own =
      putRecording(work / L"2025-03-14 09-05-07" / L"2025-03-14 09-05-07.wav", 5);
  const std::filesystem::path loose = putRecording(work / L"Встреча.wav", 4);
  const std::filesystem::path hidden = putRecording(personal / L"Обзор.wav", 3);
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN);
  // Neither an upper-case extension nor a recording in progress is listed, however new.
  putRecording(work / L"Запись.WAV", 30);
  putRecording(work / L"Встреча.recording.wav", 31);
  for (WORD n = 1; n <= 8; ++n)
    putRecording(personal / (L"Старая " + std::to_wstring(n) + L".wav"), n, L"", 1, 1);
  saveRecordingTitle(own, L"Январь");
  saveRecordingTitle(hidden, L"Апрель");
  putPackage(own, {{0.25, 0.75, "Готово", "microphone"}}, 1);

  AppSeam(app).settings().destinations = {work, personal};
  AppSeam(app).settings().modelDisabled = true;
  AppSeam(app).recent().setSort(HistorySort::date, false);
  AppSeam(app).refreshHistory();
  settleHistory(app);
  check(AppSeam(app).recent().rows().size() == historyLength, failed);
  const Row& newest = AppSeam(app).recent().rows()[0];
  check(newest.path == normalPath(own) && newest.ownFolder && newest.folderIndex == 0, failed);
  check(newest.folderLabel == L"Рабочие" && newest.title == L"Январь", failed);
  check(AppSeam(app).recent().rows()[1].path == normalPath(loose) &&
            AppSeam(app).recent().rows()[1].title.empty() && !AppSeam(app).recent().rows()[1].date.empty(),
        failed);
  check(AppSeam(app).recent().rows()[2].path == normalPath(hidden) &&
            AppSeam(app).recent().rows()[2].folderLabel == L"Личные",
        failed);
  // Only the ten newest: the oldest of the eleven is left out.
  check(AppSeam(app).recent().rows().back().path == normalPath(personal / L"Старая 2.wav"), failed);
  check(AppSeam(app).recent().latestRecording()[0] == normalPath(own) &&
            AppSeam(app).recent().latestRecording()[1] == normalPath(hidden),
        failed);

  // The panel's row buttons follow the states: the packaged recording opens, the rest wait for a model.
  const auto rowButton = [&](int index) {
    const HWND button = GetDlgItem(app.panel(), control::firstHistoryRow + index);
    wchar_t text[64]{};
    if (button) GetWindowTextW(button, text, 64);
    return std::wstring(text);
  };
  check(rowButton(0) == L"Открыть" && rowButton(1) == L"Настроить модель" &&
            rowButton(9) == L"Настроить модель",
        failed);
  RECT box{};
  GetWindowRect(GetDlgItem(app.panel(), control::firstHistoryRow + 1), &box);
  MapWindowPoints(nullptr, app.panel(), reinterpret_cast<POINT*>(&box), 2);
  const PanelRect expected = scaledRect({479, 408, 616, 425}, AppSeam(app).window().state().dpi);
  check(box.left == expected.left && box.top == expected.top && box.right == expected.right, failed);

  // Titles in the user's order (dates before words), then flipped.
  AppSeam(app).sortHistory(HistorySort::title);
  settleHistory(app);
  std::vector<std::wstring> titles = displayTitles(app);
  check(titles.size() == historyLength && titles[8] == L"Апрель" && titles[9] == L"Январь", failed);
  check(placedControl(panelControls(app.view()), control::sortByTitle)->text == L"Название ↑", failed);
  AppSeam(app).sortHistory(HistorySort::title);
  settleHistory(app);
  titles = displayTitles(app);
  check(titles[0] == L"Январь" && titles[1] == L"Апрель", failed);

  // Folders: "Личные" before "Рабочие", newest first within each.
  AppSeam(app).sortHistory(HistorySort::folder);
  settleHistory(app);
  check(AppSeam(app).recent().rows().front().path == normalPath(hidden) &&
            AppSeam(app).recent().rows().back().path == normalPath(loose),
        failed);

  // A new title shows in its row after the next refresh.
  saveRecordingTitle(loose, L"  Планёрка  ");
  AppSeam(app).sortHistory(HistorySort::date);
  settleHistory(app);
  check(!AppSeam(app).recent().ascending() && AppSeam(app).recent().rows()[0].path == normalPath(own),
        failed);
  check(AppSeam(app).recent().rows()[1].title == L"Планёрка", failed);
  AppSeam(app).recent().rows().clear();
}

}  // namespace purrnote
