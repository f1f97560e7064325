// The panel's control table and the texts of its menus.
#include "app/panel/panel_layout.h"

#include "app/recent/recent_rows.h"

#include <windows.h>

#include <algorithm>

namespace purrnote {

static_assert(control::historyRowCount == static_cast<int>(historyLength),
              "one id of each kind per recent row");

namespace {

enum class Shown {
  always,
  compactSettings,     // the settings view with the model section collapsed
  notCompactSettings,  // any other view
  recordingView,       // the recording view without a folder choice
  separateJob,         // the recording view while the active job has no row of its own
  searching,           // the recording view while the search box holds text
  choosing,            // the folder choice before a destination is picked
  naming,              // the folder choice after a destination is picked
  settingsView,
  modelSection,  // the settings view with the model section expanded
  singleModel,   // the same when the run offers one model
  modelChoice,   // the same when it offers Turbo and Parakeet to choose
};

using TextOf = std::wstring (*)(const PanelView&);

struct ControlRow {
  int id;
  ControlKind kind;
  Shown shown;
  PanelRect rect;
  const wchar_t* text;  // fixed text, or
  TextOf textOf;        // a text that follows the state
  ButtonStyle style = {};
};

std::wstring recordText(const PanelView& view) {
  return view.recordingOrResuming ? L"Остановить запись" : L"Начать запись";
}
std::wstring microphoneCheckText(const PanelView& view) {
  return view.checkSource == 0 ? L"Остановить проверку микрофона" : L"Проверить микрофон";
}
std::wstring pcSoundCheckText(const PanelView& view) {
  return view.checkSource == 1 ? L"Остановить проверку звука ПК" : L"Проверить звук ПК";
}
std::wstring firstDestinationText(const PanelView& view) {
  return view.destinationLabels[0];
}
std::wstring secondDestinationText(const PanelView& view) {
  return view.destinationLabels[1];
}
std::wstring languageButtonText(const PanelView& view) {
  return languageText(view.language);
}
std::wstring themeText(const PanelView& view) {
  return themeNames()[view.theme >= 0 && view.theme < 4 ? view.theme : 0];
}
std::wstring speechDeviceText(const PanelView& view) {
  static const wchar_t* const texts[] = {L"Устройство · CPU", L"Устройство · Авто", L"Устройство · GPU"};
  const int index = static_cast<int>(view.speechDevice);
  return texts[index >= 0 && index < 3 ? index : 0];
}
std::wstring modelActionText(const PanelView& view) {
  if (view.modelDownloading) return L"Отменить загрузку";
  return view.modelUsable ? L"Проверить модель" : L"Установить модель";
}
std::wstring openJobText(const PanelView& view) {
  return L"Открыть запись " + view.jobTitle;
}
std::wstring pauseJobText(const PanelView& view) {
  return view.jobPaused ? L"Продолжить распознавание" : L"Приостановить распознавание";
}
std::wstring recognitionSwitchText(const PanelView& view) {
  return view.recognitionDisabled ? L"Включить" : L"Отключить";
}

std::wstring header(const PanelView& view, const wchar_t* name, HistorySort column) {
  return sortHeader(name, column, view.historySort, view.historyAscending);
}
std::wstring titleHeaderText(const PanelView& view) {
  return header(view, L"Название", HistorySort::title);
}
std::wstring dateHeaderText(const PanelView& view) {
  return header(view, L"Дата", HistorySort::date);
}
std::wstring folderHeaderText(const PanelView& view) {
  return header(view, L"Папка", HistorySort::folder);
}

using enum Shown;
constexpr ControlKind button = ControlKind::button;

constexpr ButtonStyle onCard{.onSurface = true};
constexpr ButtonStyle pair(ButtonLook look, int slot, bool onSurface = false) {
  return {.look = look, .slot = slot, .onSurface = onSurface};
}
constexpr ButtonStyle dropdown{.look = ButtonLook::dropdown, .captionOffset = 12};
constexpr ButtonStyle tool(ButtonIcon icon) {
  return {.look = ButtonLook::tool, .captionOffset = 29, .icon = icon};
}
constexpr ButtonStyle sortHeaderStyle{.look = ButtonLook::header, .captionOffset = 2};
constexpr ButtonStyle power{.look = ButtonLook::power};
constexpr ButtonStyle changeFolder{.onSurface = true, .captionOffset = 13};
// The copy-path buttons are too narrow for their full name.
constexpr ButtonStyle copyPath{.onSurface = true, .captionOffset = 9, .caption = L"Путь к записи"};

// clang-format off
const ControlRow table[] = {
    {control::recordingTab, button, always, {23, 68, 317, 92}, L"Запись", nullptr, pair(ButtonLook::tab, 0)},
    {control::settingsTab, button, always, {319, 68, 613, 92}, L"Другие функции", nullptr, pair(ButtonLook::tab, 1)},
    {control::quit, button, notCompactSettings, {591, 602, 615, 626}, L"⏻", nullptr, power},
    {control::quit, button, compactSettings, {591, 460, 615, 484}, L"⏻", nullptr, power},

    {control::online, button, recordingView, {439, 108, 525, 136}, L"Онлайн", nullptr, pair(ButtonLook::mode, 0)},
    {control::offline, button, recordingView, {529, 108, 615, 136}, L"Офлайн", nullptr, pair(ButtonLook::mode, 1)},
    {control::microphoneSource, button, recordingView, {27, 157, 59, 191}, L"Микрофон", nullptr, pair(ButtonLook::source, 0, true)},
    {control::pcSoundSource, button, recordingView, {27, 223, 59, 257}, L"Звук ПК", nullptr, pair(ButtonLook::source, 1, true)},
    {control::microphoneMenu, button, recordingView, {185, 152, 223, 175}, L"Выбрать микрофон", nullptr, pair(ButtonLook::menu, 0, true)},
    {control::microphoneCheck, button, recordingView, {568, 159, 607, 181}, nullptr, microphoneCheckText, pair(ButtonLook::check, 0, true)},
    {control::pcSoundCheck, button, recordingView, {568, 225, 607, 247}, nullptr, pcSoundCheckText, pair(ButtonLook::check, 1, true)},
    {control::record, button, recordingView, {20, 282, 616, 337}, nullptr, recordText, {.look = ButtonLook::record, .captionSize = 14}},
    {control::openJob, button, separateJob, {479, 347, 534, 364}, nullptr, openJobText, {.caption = L"Открыть"}},
    {control::pauseJob, button, separateJob, {538, 347, 575, 364}, nullptr, pauseJobText, {.look = ButtonLook::pause}},
    {control::cancelJob, button, separateJob, {579, 347, 616, 364}, L"Отменить распознавание", nullptr, {.look = ButtonLook::cancel}},
    {control::sortByTitle, button, recordingView, {20, 369, 136, 389}, nullptr, titleHeaderText, sortHeaderStyle},
    {control::sortByDate, button, recordingView, {137, 369, 253, 389}, nullptr, dateHeaderText, sortHeaderStyle},
    {control::sortByFolder, button, recordingView, {254, 369, 314, 389}, nullptr, folderHeaderText, sortHeaderStyle},
    {control::searchBox, ControlKind::edit, recordingView, {330, 368, 616, 389}, L"", nullptr},
    {control::searchResults, ControlKind::list, searching, {20, 392, 616, 592}, L"", nullptr},

    {control::firstDestination, button, choosing, {156, 261, 480, 312}, nullptr, firstDestinationText, pair(ButtonLook::destination, 0, true)},
    {control::secondDestination, button, choosing, {156, 316, 480, 367}, nullptr, secondDestinationText, pair(ButtonLook::destination, 1, true)},
    {control::cancelChoice, button, choosing, {283, 377, 353, 405}, L"Отмена", nullptr, onCard},

    {control::recordingName, ControlKind::edit, naming, {157, 286, 479, 317}, L"", nullptr},
    {control::cancelChoice, button, naming, {257, 377, 344, 405}, L"Отмена", nullptr, onCard},
    {control::startRecording, button, naming, {352, 377, 479, 405}, L"Начать запись", nullptr, onCard},

    {control::language, button, settingsView, {20, 158, 312, 184}, nullptr, languageButtonText, dropdown},
    {control::theme, button, settingsView, {324, 158, 616, 184}, nullptr, themeText, dropdown},
    {control::changeFirstDestination, button, settingsView, {495, 222, 608, 246}, L"Изменить…", nullptr, changeFolder},
    {control::changeSecondDestination, button, settingsView, {495, 264, 608, 288}, L"Изменить…", nullptr, changeFolder},
    {control::copyFirstPath, button, settingsView, {319, 222, 489, 246}, L"Копировать путь к последней записи", nullptr, copyPath},
    {control::copySecondPath, button, settingsView, {319, 264, 489, 288}, L"Копировать путь к последней записи", nullptr, copyPath},
    {control::otherAudioFile, button, settingsView, {20, 323, 312, 348}, L"Другой аудиофайл…", nullptr, tool(ButtonIcon::waveform)},
    {control::showInExplorer, button, settingsView, {324, 323, 616, 348}, L"Показать в Проводнике", nullptr, tool(ButtonIcon::folder)},
    {control::logs, button, settingsView, {20, 359, 312, 384}, L"Логи", nullptr, tool(ButtonIcon::document)},
    {control::update, button, settingsView, {324, 359, 616, 384}, L"Обновить…", nullptr, tool(ButtonIcon::download)},
    {control::modelSection, button, settingsView, {20, 399, 284, 434}, L"Модель распознавания", nullptr, {.look = ButtonLook::section, .captionOffset = 20, .icon = ButtonIcon::waveform}},
    {control::speechDevice, button, settingsView, {431, 404, 616, 429}, nullptr, speechDeviceText, dropdown},
    {control::modelFile, button, modelSection, {501, 454, 603, 478}, L"Изменить…", nullptr, onCard},
    {control::modelAction, button, singleModel, {28, 531, 217, 560}, nullptr, modelActionText, onCard},
    {control::recognitionSwitch, button, singleModel, {224, 531, 341, 560}, nullptr, recognitionSwitchText, onCard},
    {control::turboModel, button, modelChoice, {28, 449, 208, 473}, L"Turbo Q5 · точнее", nullptr, pair(ButtonLook::modelChoice, 0, true)},
    {control::parakeetModel, button, modelChoice, {212, 449, 392, 473}, L"Parakeet · быстрее", nullptr, pair(ButtonLook::modelChoice, 1, true)},
    {control::modelAction, button, modelChoice, {28, 559, 217, 588}, nullptr, modelActionText, onCard},
    {control::recognitionSwitch, button, modelChoice, {224, 559, 341, 588}, nullptr, recognitionSwitchText, onCard},
};
// clang-format on

bool compact(const PanelView& view) {
  return view.settingsView && !view.modelExpanded;
}

bool isShown(Shown rule, const PanelView& view) {
  switch (rule) {
    case always: return true;
    case compactSettings: return compact(view);
    case notCompactSettings: return !compact(view);
    case recordingView: return !view.settingsView && !view.choiceOpen;
    case separateJob: return !view.settingsView && !view.choiceOpen && view.separateJobRow;
    case searching: return !view.settingsView && !view.choiceOpen && view.searching;
    case choosing: return !view.settingsView && view.choiceOpen && !view.destinationPicked;
    case naming: return !view.settingsView && view.choiceOpen && view.destinationPicked;
    case settingsView: return view.settingsView;
    case modelSection: return view.settingsView && view.modelExpanded;
    case singleModel: return view.settingsView && view.modelExpanded && !view.modelChoice;
    case modelChoice: return view.settingsView && view.modelExpanded && view.modelChoice;
  }
  return false;
}

}  // namespace

std::vector<PlacedControl> panelControls(const PanelView& view) {
  std::vector<PlacedControl> placed;
  for (const ControlRow& row : table) {
    if (!isShown(row.shown, view)) continue;
    placed.push_back({row.id, row.kind, row.textOf ? row.textOf(view) : std::wstring(row.text), row.rect});
  }
  if (isShown(recordingView, view) && !view.searching)
    for (std::size_t i = 0; i < view.historyButtons.size() && i < historyLength; ++i) {
      const int index = static_cast<int>(i);
      const int top = historyRowTop(index);
      if (index != view.activeHistoryRow) {
        placed.push_back(
            {control::firstHistoryRow + index, button, view.historyButtons[i], {479, top, 616, top + 17}});
        continue;
      }
      // The running job's row shares its button column with pause and cancel, as the separate job row does.
      placed.push_back(
          {control::firstHistoryRow + index, button, view.historyButtons[i], {479, top, 534, top + 17}});
      placed.push_back(
          {control::firstHistoryPause + index, button, pauseJobText(view), {538, top, 575, top + 17}});
      placed.push_back({control::firstHistoryCancel + index,
                        button,
                        L"Отменить распознавание",
                        {579, top, 616, top + 17}});
    }
  return placed;
}

ButtonStyle buttonStyle(int id) {
  if (control::isHistoryRow(id)) return {.captionSize = 11};
  if (control::isHistoryPause(id)) return {.look = ButtonLook::pause};
  if (control::isHistoryCancel(id)) return {.look = ButtonLook::cancel};
  for (const ControlRow& row : table)
    if (row.id == id) return row.style;
  return {};
}

std::vector<int> panelControlIds() {
  std::vector<int> ids;
  for (const ControlRow& row : table)
    if (ids.empty() || std::find(ids.begin(), ids.end(), row.id) == ids.end()) ids.push_back(row.id);
  return ids;
}

int panelClientWidth() {
  return 636;
}

int panelClientHeight(const PanelView& view) {
  return compact(view) ? 498 : 640;
}

PanelRect scaledRect(const PanelRect& rect, int dpi) {
  return {MulDiv(rect.left, dpi, 96), MulDiv(rect.top, dpi, 96), MulDiv(rect.right, dpi, 96),
          MulDiv(rect.bottom, dpi, 96)};
}

std::wstring languageText(const std::wstring& language) {
  if (language == L"ru") return languageMenu()[1];
  if (language == L"en") return languageMenu()[2];
  return languageMenu()[0];
}

const std::vector<std::wstring>& languageMenu() {
  static const std::vector<std::wstring> texts{L"Автоматически", L"Русский", L"Английский"};
  return texts;
}

const std::vector<std::wstring>& themeNames() {
  static const std::vector<std::wstring> texts{L"Системная", L"Светлая", L"Тёмно-фиолетовая", L"Тёмно-синяя"};
  return texts;
}

const std::vector<std::wstring>& speechDeviceMenu() {
  static const std::vector<std::wstring> texts{L"CPU · процессор", L"Авто · GPU при наличии",
                                               L"GPU · Vulkan"};
  return texts;
}

}  // namespace purrnote
