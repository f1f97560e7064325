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
  // With text in the search box its results stand in for the recent rows.
  PanelView searching = recording;
  searching.searching = true;
  searching.historyButtons = {L"Открыть", L"Открыть"};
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
  const std::set<int> settingsIds{control::recordingTab,
                                  control::settingsTab,
                                  control::quit,
                                  control::language,
                                  control::theme,
                                  control::changeFirstDestination,
                                  control::changeSecondDestination,
                                  control::copyFirstPath,
                                  control::copySecondPath,
                                  control::otherAudioFile,
                                  control::showInExplorer,
                                  control::logs,
                                  control::update,
                                  control::modelSection,
                                  control::speechDevice};
  std::set<int> modelIds = settingsIds;
  modelIds.insert({control::modelAction, control::modelFile, control::recognitionSwitch});
  PanelView modelChoice = model;
  modelChoice.modelChoice = true;
  std::set<int> choiceIds = modelIds;
  choiceIds.insert({control::turboModel, control::parakeetModel});
  const struct {
    const char* name;
    PanelView view;
    std::set<int> ids;
    int height;
  } cases[] = {
      {"recording",
       recording,
       {control::recordingTab, control::settingsTab, control::online, control::offline,
        control::microphoneSource, control::pcSoundSource, control::microphoneMenu, control::microphoneCheck,
        control::pcSoundCheck, control::record, control::quit, control::sortByDate, control::sortByFolder,
        control::sortByTitle, control::searchBox},
       640},
      {"searching",
       searching,
       {control::recordingTab, control::settingsTab, control::online, control::offline,
        control::microphoneSource, control::pcSoundSource, control::microphoneMenu, control::microphoneCheck,
        control::pcSoundCheck, control::record, control::quit, control::sortByDate, control::sortByFolder,
        control::sortByTitle, control::searchBox, control::searchResults},
       640},
      {"choosing",
       choosing,
       {control::recordingTab, control::settingsTab, control::firstDestination, control::secondDestination,
        control::cancelChoice, control::quit},
       640},
      {"naming",
       naming,
       {control::recordingTab, control::settingsTab, control::cancelChoice, control::quit,
        control::recordingName, control::startRecording},
       640},
      {"settings", settings, settingsIds, 498},
      {"model section", model, modelIds, 640},
      {"model section with Turbo and Parakeet", modelChoice, choiceIds, 640},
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
  EXPECT_EQ(find(idle, control::record)->text, L"Начать запись");
  EXPECT_EQ(find(idle, control::microphoneCheck)->text, L"Проверить микрофон");
  EXPECT_EQ(find(idle, control::pcSoundCheck)->text, L"Проверить звук ПК");
  EXPECT_EQ(find(idle, control::quit)->rect, (PanelRect{591, 602, 615, 626}));

  view.recordingOrResuming = true;
  view.checkSource = 1;
  const auto busy = panelControls(view);
  EXPECT_EQ(find(busy, control::record)->text, L"Остановить запись");
  EXPECT_EQ(find(busy, control::microphoneCheck)->text, L"Проверить микрофон");
  EXPECT_EQ(find(busy, control::pcSoundCheck)->text, L"Остановить проверку звука ПК");

  PanelView choosing;
  choosing.choiceOpen = true;
  EXPECT_EQ(find(panelControls(choosing), control::cancelChoice)->rect, (PanelRect{283, 377, 353, 405}));
  choosing.destinationLabels[1] = L"Семья";
  EXPECT_EQ(find(panelControls(choosing), control::secondDestination)->text, L"Семья");
  choosing.destinationPicked = true;
  EXPECT_EQ(find(panelControls(choosing), control::cancelChoice)->rect, (PanelRect{257, 377, 344, 405}));
  EXPECT_EQ(find(panelControls(choosing), control::recordingName)->kind, ControlKind::edit);

  PanelView settings;
  settings.settingsView = true;
  EXPECT_EQ(find(panelControls(settings), control::quit)->rect, (PanelRect{591, 460, 615, 484}));
  settings.modelExpanded = true;
  const struct {
    const char* name;
    void (*change)(PanelView&);
    int id;
    const wchar_t* text;
  } texts[] = {
      {"automatic language", [](PanelView&) {}, control::language, L"Автоматически"},
      {"Russian", [](PanelView& v) { v.language = L"ru"; }, control::language, L"Русский"},
      {"English", [](PanelView& v) { v.language = L"en"; }, control::language, L"Английский"},
      {"unknown language", [](PanelView& v) { v.language = L"de"; }, control::language, L"Автоматически"},
      {"system theme", [](PanelView&) {}, control::theme, L"Системная"},
      {"dark blue theme", [](PanelView& v) { v.theme = 3; }, control::theme, L"Тёмно-синяя"},
      {"CPU", [](PanelView&) {}, control::speechDevice, L"Устройство · CPU"},
      {"automatic device", [](PanelView& v) { v.speechDevice = SpeechDevice::automatic; },
       control::speechDevice, L"Устройство · Авто"},
      {"GPU", [](PanelView& v) { v.speechDevice = SpeechDevice::gpu; }, control::speechDevice,
       L"Устройство · GPU"},
      {"no model", [](PanelView&) {}, control::modelAction, L"Установить модель"},
      {"usable model", [](PanelView& v) { v.modelUsable = true; }, control::modelAction, L"Проверить модель"},
      {"downloading", [](PanelView& v) { v.modelDownloading = v.modelUsable = true; }, control::modelAction,
       L"Отменить загрузку"},
      {"recognition on", [](PanelView&) {}, control::recognitionSwitch, L"Отключить"},
      {"recognition off", [](PanelView& v) { v.recognitionDisabled = true; }, control::recognitionSwitch,
       L"Включить"},
  };
  for (const auto& row : texts) {
    SCOPED_TRACE(row.name);
    PanelView changed = settings;
    row.change(changed);
    EXPECT_EQ(find(panelControls(changed), row.id)->text, row.text);
  }

  // The card that offers Turbo and Parakeet is taller: its buttons move down.
  EXPECT_EQ(find(panelControls(settings), control::modelAction)->rect, (PanelRect{28, 531, 217, 560}));
  settings.modelChoice = true;
  EXPECT_EQ(find(panelControls(settings), control::modelAction)->rect, (PanelRect{28, 559, 217, 588}));
  EXPECT_EQ(find(panelControls(settings), control::recognitionSwitch)->rect, (PanelRect{224, 559, 341, 588}));
}

TEST(PanelLayout, TheRunningJobsRecentRowCarriesPauseAndCancel) {
  PanelView view;
  view.historyButtons = {L"Открыть", L"Открыть", L"Повторить"};
  const auto idle = panelControls(view);
  EXPECT_EQ(find(idle, control::firstHistoryRow + 1)->rect, (PanelRect{479, 408, 616, 425}));
  EXPECT_EQ(find(idle, control::firstHistoryPause + 1), nullptr);
  EXPECT_EQ(find(idle, control::firstHistoryCancel + 1), nullptr);

  view.activeHistoryRow = 1;
  const auto running = panelControls(view);
  EXPECT_EQ(find(running, control::firstHistoryRow)->rect, (PanelRect{479, 390, 616, 407}));
  EXPECT_EQ(find(running, control::firstHistoryRow + 1)->rect, (PanelRect{479, 408, 534, 425}));
  EXPECT_EQ(find(running, control::firstHistoryRow + 1)->text, L"Открыть");
  EXPECT_EQ(find(running, control::firstHistoryPause + 1)->rect, (PanelRect{538, 408, 575, 425}));
  EXPECT_EQ(find(running, control::firstHistoryPause + 1)->text, L"Приостановить распознавание");
  EXPECT_EQ(find(running, control::firstHistoryCancel + 1)->rect, (PanelRect{579, 408, 616, 425}));
  EXPECT_EQ(find(running, control::firstHistoryCancel + 1)->text, L"Отменить распознавание");
  for (const int other : {control::firstHistoryPause, control::firstHistoryPause + 2,
                          control::firstHistoryCancel, control::firstHistoryCancel + 2})
    EXPECT_EQ(find(running, other), nullptr) << other;
  // Its job has a row, so the separate job row stays away.
  EXPECT_EQ(find(running, control::pauseJob), nullptr);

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
