// The states of a recent-list row, which the queue decides and the recent list draws.
#pragma once

namespace purrnote {

enum class RowState {
  ready,          // "Текст готов"
  unsaved,        // "Текст не сохранён"
  active,         // the work row
  queued,         // "В очереди"
  modelMissing,   // "Модель не установлена"
  modelDisabled,  // "Модель отключена"
  cancelled,      // "Отменено"
  failed,         // "Ошибка распознавания"
  untranscribed,  // "Без текста"
};

// The label drawn in a row and the caption of its button.
const wchar_t* rowStateLabel(RowState state);
const wchar_t* rowStateButton(RowState state);

}  // namespace purrnote
