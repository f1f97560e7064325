// The tray icon: which cat picture stands for what the panel is doing, and its Shell_NotifyIconW calls.
#include <windows.h>
#include <shellapi.h>

#include <utility>

#include "app/messages.h"
#include "app/panel/app.h"
#include "app/panel/panel_state.h"

namespace purrnote {

int trayVariant(bool recordingOrResuming, bool pcSound, bool enabledSourceFailed, bool recognising) {
  if (recordingOrResuming) {
    if (recognising) return trayRecognisingWhileRecording;
    return enabledSourceFailed ? traySourceFailed : trayRecording;
  }
  if (recognising) return trayRecognising;
  return pcSound ? trayIdle : trayOffline;
}

void App::statusIcon(DWORD action) {
  if (!window_.handle()) return;
  const std::uint32_t enabled =
      recorder_.capture().sources.load() & (settings_.pcSound ? microphoneBit | pcSoundBit : microphoneBit);
  const int variant = trayVariant(recorder_.state().recordingOrResuming(), settings_.pcSound,
                                  (recorder_.capture().failed.load() & enabled) != 0,
                                  queue_.rules().active && !queue_.worker().paused());
  if (action == NIM_MODIFY && variant == window_.tray().shown) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = window_.handle();
  data.uID = trayIconId;
  if (action != NIM_DELETE) {
    if (variant != window_.tray().shown || !window_.tray().icon) {
      const int size = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(window_.state().dpi));
      IconHandle icon = trayIcon(window_.artwork(), variant, size);
      if (!icon) icon.reset(CopyIcon(LoadIconW(window_.state().instance, MAKEINTRESOURCEW(2))));
      window_.tray().icon = std::move(icon);
    }
    window_.tray().shown = variant;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = trayMessage;
    data.hIcon = window_.tray().icon.get();
    wcscpy_s(data.szTip, L"Purrnote");
  }
  // Without a tray (no Explorer, Wine's null driver) the panel still works: the result is ignored.
  if (!Shell_NotifyIconW(action, &data) && action == NIM_MODIFY) Shell_NotifyIconW(NIM_ADD, &data);
}

}  // namespace purrnote
