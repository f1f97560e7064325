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
  if (!panel) return;
  const std::uint32_t enabled =
      recorder_.capture().sources.load() & (settings.pcSound ? microphoneBit | pcSoundBit : microphoneBit);
  const int variant = trayVariant(recorder_.state().recordingOrResuming(), settings.pcSound,
                                  (recorder_.capture().failed.load() & enabled) != 0,
                                  queue_.rules().active && !queue_.worker().paused());
  if (action == NIM_MODIFY && variant == tray.shown) return;
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof(data);
  data.hWnd = panel;
  data.uID = trayIconId;
  if (action != NIM_DELETE) {
    if (variant != tray.shown || !tray.icon) {
      const int size = GetSystemMetricsForDpi(SM_CXSMICON, static_cast<UINT>(panelState.dpi));
      IconHandle icon = trayIcon(artwork, variant, size);
      if (!icon) icon.reset(CopyIcon(LoadIconW(panelState.instance, MAKEINTRESOURCEW(2))));
      tray.icon = std::move(icon);
    }
    tray.shown = variant;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = trayMessage;
    data.hIcon = tray.icon.get();
    wcscpy_s(data.szTip, L"Purrnote");
  }
  // Without a tray (no Explorer, Wine's null driver) the panel still works: the result is ignored.
  if (!Shell_NotifyIconW(action, &data) && action == NIM_MODIFY) Shell_NotifyIconW(NIM_ADD, &data);
}

}  // namespace purrnote
