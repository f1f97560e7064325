// What a recent-list row says in each state.
#include "app/shared/row_state.h"

#include <cstddef>

namespace purrnote {

namespace {

// One text per state, in the enum's order; empty for a value outside it.
template <std::size_t count>
const wchar_t* textFor(const wchar_t* const (&texts)[count], RowState state) {
  const auto index = static_cast<std::size_t>(state);
  return index < count ? texts[index] : L"";
}

}  // namespace

const wchar_t* rowStateLabel(RowState state) {
  static const wchar_t* const labels[] = {L"Текст готов", L"Текст не сохранён",     L"",
                                          L"В очереди",   L"Модель не установлена", L"Модель отключена",
                                          L"Отменено",    L"Ошибка распознавания",  L"Без текста"};
  return textFor(labels, state);
}

const wchar_t* rowStateButton(RowState state) {
  static const wchar_t* const buttons[] = {L"Открыть",   L"Открыть текст",    L"Открыть",
                                           L"Открыть",   L"Настроить модель", L"Настроить модель",
                                           L"Повторить", L"Повторить",        L"Транскрибировать"};
  return textFor(buttons, state);
}

}  // namespace purrnote
