// The panel's state-dependent texts and colours.
#include "app/look/panel_look.h"

#include <iterator>
#include <string>

#include "storage/build.h"
#include "foundation/text.h"

namespace purrnote {

int panelHeight(bool settingsView, bool modelShown) {
  return settingsView && !modelShown ? 498 : 640;
}

std::wstring stateLine(bool waitingForSource, bool recording, bool jobActive) {
  if (waitingForSource) return L"Ожидаем восстановления звука";
  if (recording) return L"Идёт запись";
  if (jobActive) return L"Распознавание речи";
  return L"Готов к записи";
}

std::wstring modelStateText(bool disabled, bool modelReady) {
  if (disabled) return L"Отключена  ›";
  return modelReady ? L"Готова  ›" : L"Нужно настроить  ›";
}

std::wstring aboutLine() {
  return std::wstring(L"made by Velvetpaw · v")
      .append(utf16(std::string(applicationVersion)))
      .append(L" (")
      .append(std::to_wstring(buildNumber))
      .append(L")");
}

COLORREF toneColour(Tone tone, const Palette& palette) {
  const bool light = palette.background == palettes::light.background;
  switch (tone) {
    case Tone::green: return light ? statusGreenOnLight : statusGreen;
    case Tone::amber: return light ? statusAmberOnLight : statusAmber;
    case Tone::red: return light ? statusRedOnLight : statusRed;
    case Tone::secondary: break;
  }
  return palette.secondaryText;
}

SourceStatus sourceStatus(const SourceFacts& facts) {
  if (facts.switchedOff) return {L"Выключен", Tone::secondary};
  if (facts.unavailable) return {L"Источник недоступен", Tone::amber};
  if (facts.gaps) return {L"Возможен пропуск звука", Tone::amber};
  if (facts.probing && !facts.signal && facts.purringFailed)
    return {L"Не удалось включить мурчание", Tone::amber};
  if (facts.probing && !facts.signal) return {L"Проверяем звук…", Tone::secondary};
  if (facts.probing) return {L"Сигнал получен", Tone::green};
  if (facts.waitingForSource)
    return {L"Ожидаем источник", facts.recording ? Tone::red : facts.signal ? Tone::green : Tone::secondary};
  if (facts.recording) return {L"Записывается", Tone::red};
  if (!facts.signal) return {L"Не проверен", Tone::secondary};
  return {L"Доступен", Tone::green};
}

}  // namespace purrnote
