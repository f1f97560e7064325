#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/panel/panel_layout.h"
#include "foundation/text.h"

namespace purrnote {
namespace {

std::set<int> shownIds(const PanelView& view) {
  std::set<int> ids;
  for (const PlacedControl& control : panelControls(view)) ids.insert(control.id);
  return ids;
}

const PlacedControl* find(const std::vector<PlacedControl>& controls, int id) {
  const auto found =
      std::find_if(controls.begin(), controls.end(), [&](const auto& c) { return c.id == id; });
  return found == controls.end() ? nullptr : &*found;
}

TEST(PanelLayout, EachViewShowsItsOwnControls) {
  PanelView recording;
  PanelView choosing;
  choosing.choiceOpen = true;
  PanelView naming = choosing;
  naming.destinationPicked = true;
  PanelView settings;
  settings.settingsView = true;
  PanelView model = settings;
  model.modelExpanded = true;
  // The folder choice left open behind the settings tab must not show through.
  PanelView settingsDuringChoice = settings;
  settingsDuringChoice.choiceOpen = true;
  const std::set<int> settingsIds{200, 201, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 233};
  std::set<int> modelIds = settingsIds;
  modelIds.insert({225, 226, 227});
  const struct {
    const char* name;
    PanelView view;
    std::set<int> ids;
    int height;
  } cases[] = {
      {"recording", recording, {200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 213, 231, 232, 234}, 640},
      {"choosing", choosing, {200, 201, 210, 211, 212, 213}, 640},
      {"naming", naming, {200, 201, 212, 213, 235, 236}, 640},
      {"settings", settings, settingsIds, 498},
      {"model section", model, modelIds, 640},
      {"settings during a choice", settingsDuringChoice, settingsIds, 498},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(shownIds(row.view), row.ids);
    EXPECT_EQ(panelClientHeight(row.view), row.height);
    // One control per identifier in any state.
    EXPECT_EQ(panelControls(row.view).size(), row.ids.size());
  }
}

TEST(PanelLayout, ControlsThatMoveOrChangeTheirText) {
  PanelView view;
  const auto idle = panelControls(view);
  EXPECT_EQ(find(idle, 209)->text, L"Начать запись");
  EXPECT_EQ(find(idle, 207)->text, L"Проверить микрофон");
  EXPECT_EQ(find(idle, 208)->text, L"Проверить звук ПК");
  EXPECT_EQ(find(idle, 213)->rect, (PanelRect{591, 602, 615, 626}));

  view.recordingOrResuming = true;
  view.checkSource = 1;
  const auto busy = panelControls(view);
  EXPECT_EQ(find(busy, 209)->text, L"Остановить запись");
  EXPECT_EQ(find(busy, 207)->text, L"Проверить микрофон");
  EXPECT_EQ(find(busy, 208)->text, L"Остановить проверку звука ПК");

  PanelView choosing;
  choosing.choiceOpen = true;
  EXPECT_EQ(find(panelControls(choosing), 212)->rect, (PanelRect{283, 377, 353, 405}));
  choosing.destinationLabels[1] = L"Семья";
  EXPECT_EQ(find(panelControls(choosing), 211)->text, L"Семья");
  choosing.destinationPicked = true;
  EXPECT_EQ(find(panelControls(choosing), 212)->rect, (PanelRect{257, 377, 344, 405}));
  EXPECT_EQ(find(panelControls(choosing), 235)->kind, ControlKind::edit);

  PanelView settings;
  settings.settingsView = true;
  EXPECT_EQ(find(panelControls(settings), 213)->rect, (PanelRect{591, 460, 615, 484}));
  settings.modelExpanded = true;
  const struct {
    const char* name;
    void (*change)(PanelView&);
    int id;
    const wchar_t* text;
  } texts[] = {
      {"automatic language", [](PanelView&) {}, 214, L"Автоматически"},
      {"Russian", [](PanelView& v) { v.language = L"ru"; }, 214, L"Русский"},
      {"English", [](PanelView& v) { v.language = L"en"; }, 214, L"Английский"},
      {"unknown language", [](PanelView& v) { v.language = L"de"; }, 214, L"Автоматически"},
      {"system theme", [](PanelView&) {}, 215, L"Системная"},
      {"dark blue theme", [](PanelView& v) { v.theme = 3; }, 215, L"Тёмно-синяя"},
      {"CPU", [](PanelView&) {}, 233, L"Устройство · CPU"},
      {"automatic device", [](PanelView& v) { v.speechDevice = SpeechDevice::automatic; }, control::speechDevice, L"Устройство · Авто"},
      {"GPU", [](PanelView& v) { v.speechDevice = SpeechDevice::gpu; }, control::speechDevice, L"Устройство · GPU"},
      {"no model", [](PanelView&) {}, 225, L"Установить модель"},
      {"usable model", [](PanelView& v) { v.modelUsable = true; }, 225, L"Проверить модель"},
      {"downloading", [](PanelView& v) { v.modelDownloading = v.modelUsable = true; }, 225,
       L"Отменить загрузку"},
      {"recognition on", [](PanelView&) {}, 227, L"Отключить"},
      {"recognition off", [](PanelView& v) { v.recognitionDisabled = true; }, 227, L"Включить"},
  };
  for (const auto& row : texts) {
    SCOPED_TRACE(row.name);
    PanelView changed = settings;
    row.change(changed);
    EXPECT_EQ(find(panelControls(changed), row.id)->text, row.text);
  }
}

TEST(PanelLayout, TheRunningJobsRecentRowCarriesPauseAndCancel) {
  PanelView view;
  view.historyButtons = {L"Открыть", L"Открыть", L"Повторить"};
  const auto idle = panelControls(view);
  EXPECT_EQ(find(idle, 301)->rect, (PanelRect{479, 408, 616, 425}));
  EXPECT_EQ(find(idle, 321), nullptr);
  EXPECT_EQ(find(idle, 341), nullptr);

  view.activeHistoryRow = 1;
  const auto running = panelControls(view);
  EXPECT_EQ(find(running, 300)->rect, (PanelRect{479, 390, 616, 407}));
  EXPECT_EQ(find(running, 301)->rect, (PanelRect{479, 408, 534, 425}));
  EXPECT_EQ(find(running, 301)->text, L"Открыть");
  EXPECT_EQ(find(running, 321)->rect, (PanelRect{538, 408, 575, 425}));
  EXPECT_EQ(find(running, 321)->text, L"Приостановить распознавание");
  EXPECT_EQ(find(running, 341)->rect, (PanelRect{579, 408, 616, 425}));
  EXPECT_EQ(find(running, 341)->text, L"Отменить распознавание");
  for (const int other : {320, 322, 340, 342}) EXPECT_EQ(find(running, other), nullptr) << other;
  // Its job has a row, so the separate job row stays away.
  EXPECT_EQ(find(running, 228), nullptr);

  view.jobPaused = true;
  EXPECT_EQ(find(panelControls(view), 321)->text, L"Продолжить распознавание");
  view.settingsView = true;
  EXPECT_EQ(find(panelControls(view), 321), nullptr);
}

TEST(PanelLayout, EveryRectangleScalesWithTheDpi) {
  EXPECT_EQ(scaledRect({23, 68, 317, 92}, 144), (PanelRect{35, 102, 476, 138}));
  EXPECT_EQ(scaledRect({591, 602, 615, 626}, 96), (PanelRect{591, 602, 615, 626}));
  // MulDiv rounds halves away from zero: 27 * 1.5 = 40.5 becomes 41.
  EXPECT_EQ(scaledRect({27, 157, 59, 191}, 144), (PanelRect{41, 236, 89, 287}));
  EXPECT_EQ(scaledRect({20, 282, 104, 337}, 120), (PanelRect{25, 353, 130, 421}));
}

}  // namespace
}  // namespace purrnote
