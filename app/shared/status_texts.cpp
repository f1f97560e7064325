// The status line's texts for the end of a recording and of a job.
#include "app/shared/status_texts.h"

namespace purrnote {

std::wstring savedStatus(std::uint32_t gaps, const std::wstring& recognitionFailure) {
  if (!recognitionFailure.empty()) return gaps ? recognitionFailure + gapsNote : recognitionFailure;
  return gaps ? std::wstring(L"Запись сохранена.") + gapsNote : L"Запись сохранена";
}

std::wstring unsavedStatus(bool neverWentLive) {
  return neverWentLive ? L"Запись остановлена до подключения источника."
                       : L"Запись не завершена. Принятый звук оставлен в промежуточном WAV.";
}

}  // namespace purrnote
