// Everything the panel paints, as plain data: App fills it from its state, the painter draws it.
// The choices between texts and colours that depend on state are small functions here.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/look/cat.h"
#include "app/look/palette.h"
#include "storage/settings.h"
#include "transcription/progress.h"

namespace purrnote {

inline constexpr int panelWidth = 636;  // client width in 96-DPI units

// The client height: 498 while the settings view is open with the model section collapsed.
int panelHeight(bool settingsView, bool modelShown);

// The line under the title.
std::wstring stateLine(bool waitingForSource, bool recording, bool jobActive);

// "Отключена  ›", "Готова  ›" or "Нужно настроить  ›".
std::wstring modelStateText(bool disabled, bool modelReady);

// "made by Velvetpaw · v0.7.0-preview.44 (67)".
std::wstring aboutLine();

enum class Tone { secondary, green, amber, red };
COLORREF toneColour(Tone tone, const Palette& palette);

// What is known about one source for its card's status text.
struct SourceFacts {
  bool switchedOff = false;  // switched off, or the PC sound in offline mode
  bool unavailable = false;
  bool gaps = false;           // the current recording reported gaps for this source
  bool purringFailed = false;  // PC sound only: the purring sound did not start
  bool probing = false;
  bool signal = false;            // has delivered a signal
  bool waitingForSource = false;  // the panel waits for a source to recover
  bool recording = false;
};

struct SourceStatus {
  std::wstring text;
  Tone tone = Tone::secondary;
  bool operator==(const SourceStatus&) const = default;
};
SourceStatus sourceStatus(const SourceFacts& facts);

struct SourceCardLook {
  std::wstring device;  // the microphone's name, or "Системное аудио"
  double level = 0;     // 0 … 1
  SourceStatus status;
  bool confirmed = false;  // delivered a signal and switched on
};

// The active job's caption and bar (drawn by drawWorkProgress).
struct WorkProgressLook {
  std::wstring caption;
  double fraction = 0;
  bool marker = false;    // the sliding activity marker is shown
  std::uint64_t now = 0;  // milliseconds since boot, for the marker's position
};

struct HistoryRowLook {
  std::wstring title;
  std::wstring date;
  std::wstring folder;
  std::wstring label;  // the state label; empty for the active job's row
  bool ready = false;  // "Текст готов": drawn in the ready green
  std::optional<WorkProgressLook> work;
};

// The work row of an active job that is not among the recent rows.
struct SeparateWorkLook {
  std::wstring title;
  WorkProgressLook work;
};

struct ChoiceLook {
  bool open = false;
  bool titleStep = false;             // naming the meeting after the folder was chosen
  std::wstring folderName;            // the chosen (title step) or preselected (folder step) folder
  std::optional<unsigned> countdown;  // seconds left, when the countdown runs
};

struct PanelLook {
  const Palette* palette = &palettes::light;
  int dpi = 96;
  bool settingsView = false;
  bool modelShown = false;
  CatFrame cat;
  std::wstring stateLine = L"Готов к записи";
  std::wstring elapsed = L"00:00";
  std::wstring status;
  // Settings view.
  std::array<std::wstring, 2> destinationNames{purrnote::destinationNames[0], purrnote::destinationNames[1]};
  std::array<std::wstring, 2> destinationPaths;  // empty: "Папка не настроена"
  std::wstring modelState;
  std::wstring modelPath;
  std::wstring modelLine;
  bool modelChoice = false;      // the card offers Turbo and Parakeet
  bool fastModel = false;        // Parakeet is the chosen model
  std::wstring modelDifference;  // what the chosen one does differently, when the card offers both
  // Recording view.
  std::array<std::wstring, 2> sourceNames{L"Микрофон", L"Звук ПК"};
  std::array<SourceCardLook, 2> sources;
  std::vector<HistoryRowLook> rows;
  std::optional<SeparateWorkLook> separateWork;
  ChoiceLook choice;

  int height() const { return panelHeight(settingsView, modelShown); }
};

}  // namespace purrnote
