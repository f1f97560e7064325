// What a recent-list row says in each state.
#include "app/shared/row_state.h"

#include <cstddef>
#include <iterator>

namespace purrnote {

const wchar_t* rowStateLabel(RowState state) {
  static const wchar_t* const labels[] = {L"Текст готов", L"Текст не сохранён",     L"",
                                          L"В очереди",   L"Модель не установлена", L"Модель отключена",
                                          L"Отменено",    L"Ошибка распознавания",  L"Без текста"};
  const auto index = static_cast<std::size_t>(state);
  return index < std::size(labels) ? labels[index] : L"";
}

const wchar_t* rowStateButton(RowState state) {
  static const wchar_t* const buttons[] = {L"Открыть",   L"Открыть текст",    L"Открыть",
                                           L"Открыть",   L"Настроить модель", L"Настроить модель",
                                           L"Повторить", L"Повторить",        L"Транскрибировать"};
  const auto index = static_cast<std::size_t>(state);
  return index < std::size(buttons) ? buttons[index] : L"";
}

}  // namespace purrnote
