// The panel's controls as one table: identifier, kind, text, rectangle and when each is shown.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/recent/recent_rows.h"
#include "app/look/button_style.h"
#include "app/look/row_geometry.h"
#include "storage/settings.h"

namespace purrnote {

// Panel coordinates in 96-DPI units: left, top, right, bottom.
struct PanelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const PanelRect&) const = default;
};

enum class ControlKind { button, edit, list };

// Everything of the panel's state that decides which controls show, where and with what text.
struct PanelView {
  bool settingsView = false;
  bool modelExpanded = false;
  bool choiceOpen = false;
  bool destinationPicked = false;
  bool recordingOrResuming = false;
  int checkSource = -1;  // the source whose check runs, -1 for none
  std::wstring destinationLabels[2] = {destinationNames[0], destinationNames[1]};
  std::wstring language;  // UTF-16 of the setting: "" automatic, "ru", "en"
  int theme = 0;
  SpeechDevice speechDevice = SpeechDevice::cpu;
  bool recognitionDisabled = false;
  bool modelDownloading = false;
  bool modelUsable = false;     // the configured model passes the quick check and is enabled
  bool modelChoice = false;     // the run offers Parakeet beside Turbo
  bool fastModel = false;       // Parakeet is the chosen model
  bool separateJobRow = false;  // a job is active whose source is not among the recent rows
  bool jobPaused = false;
  std::wstring jobTitle;
  HistorySort historySort = HistorySort::date;
  bool historyAscending = false;
  std::vector<std::wstring> historyButtons;  // the button caption of each recent row, top down
  int activeHistoryRow = -1;                 // the recent row of the running job, -1 for none
  bool searching = false;  // the search box holds text: its results stand in for the recent rows
};

struct PlacedControl {
  int id = 0;
  ControlKind kind = ControlKind::button;
  std::wstring text;
  PanelRect rect;
};

// Command and control identifiers of the panel.
namespace control {
inline constexpr int recordingTab = 200;
inline constexpr int settingsTab = 201;
inline constexpr int online = 202;
inline constexpr int offline = 203;
inline constexpr int microphoneSource = 204;
inline constexpr int pcSoundSource = 205;
inline constexpr int microphoneMenu = 206;
inline constexpr int microphoneCheck = 207;
inline constexpr int pcSoundCheck = 208;
inline constexpr int record = 209;
inline constexpr int firstDestination = 210;
inline constexpr int secondDestination = 211;
inline constexpr int cancelChoice = 212;
inline constexpr int quit = 213;
inline constexpr int language = 214;
inline constexpr int theme = 215;
inline constexpr int changeFirstDestination = 216;
inline constexpr int changeSecondDestination = 217;
inline constexpr int copyFirstPath = 218;
inline constexpr int copySecondPath = 219;
inline constexpr int otherAudioFile = 220;
inline constexpr int showInExplorer = 221;
inline constexpr int logs = 222;
inline constexpr int update = 223;
inline constexpr int modelSection = 224;
inline constexpr int modelAction = 225;
inline constexpr int modelFile = 226;
inline constexpr int recognitionSwitch = 227;
inline constexpr int pauseJob = 228;
inline constexpr int cancelJob = 229;
inline constexpr int openJob = 230;
inline constexpr int sortByDate = 231;
inline constexpr int sortByFolder = 232;
inline constexpr int speechDevice = 233;
inline constexpr int sortByTitle = 234;
inline constexpr int recordingName = 235;
inline constexpr int startRecording = 236;
inline constexpr int turboModel = 237;
inline constexpr int parakeetModel = 238;
inline constexpr int searchBox = 239;
inline constexpr int searchResults = 240;
inline constexpr int firstHistoryRow = 300;     // 300 + i: recent row i
inline constexpr int firstHistoryPause = 320;   // 320 + i: pause or resume the job of recent row i
inline constexpr int firstHistoryCancel = 340;  // 340 + i: cancel the job of recent row i
inline constexpr int historyRowCount = 10;      // ids of each kind reserved for the recent rows

// Which kind of recent-row control an identifier is, and the row it belongs to (-1 for none).
constexpr int historyRowOf(int id, int first) {
  return id >= first && id < first + historyRowCount ? id - first : -1;
}
constexpr bool isHistoryRow(int id) {
  return historyRowOf(id, firstHistoryRow) >= 0;
}
constexpr bool isHistoryPause(int id) {
  return historyRowOf(id, firstHistoryPause) >= 0;
}
constexpr bool isHistoryCancel(int id) {
  return historyRowOf(id, firstHistoryCancel) >= 0;
}
}  // namespace control

// A pause or cancel control: of the job row (row -1) or of a recent-list row.
struct JobControl {
  bool cancel = false;
  int row = -1;
};
// The pause or cancel control an identifier stands for; nothing for any other control.
constexpr std::optional<JobControl> jobControl(int id) {
  if (id == control::pauseJob || id == control::cancelJob) return JobControl{id == control::cancelJob, -1};
  if (control::isHistoryPause(id))
    return JobControl{false, control::historyRowOf(id, control::firstHistoryPause)};
  if (control::isHistoryCancel(id))
    return JobControl{true, control::historyRowOf(id, control::firstHistoryCancel)};
  return std::nullopt;
}

// The animated icon inside the record button, in the button's own coordinates.
inline constexpr PanelRect recordIconRect{6, 5, 66, 50};

// The controls the current view shows, in the table's order, with their texts and unscaled
// rectangles; every control not listed is hidden.
std::vector<PlacedControl> panelControls(const PanelView& view);

// How the button with this identifier is drawn, the recent rows' buttons included.
ButtonStyle buttonStyle(int id);

// Every identifier the table knows, whatever the state.
std::vector<int> panelControlIds();

// The client size in 96-DPI units.
int panelClientWidth();
int panelClientHeight(const PanelView& view);

// MulDiv(value, dpi, 96) of every side.
PanelRect scaledRect(const PanelRect& rect, int dpi);

// Texts of the settings view's menus, by index.
std::wstring languageText(const std::wstring& language);
const std::vector<std::wstring>& languageMenu();
const std::vector<std::wstring>& themeNames();
const std::vector<std::wstring>& speechDeviceMenu();

}  // namespace purrnote
