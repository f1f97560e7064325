// What the panel and the transcript window take from the message loop before it translates and
// dispatches a message: the transcript's Enter, the folder choice's keys, the input method's
// Enter and Esc, the search's Enter, Down and Esc, Esc to hide the panel or close the Speakers dialog, and
// dialog navigation in the panel, the transcript window and the Speakers dialog.
#include <exception>

#include "app/panel/app.h"
#include "foundation/text.h"

namespace purrnote {

bool App::preTranslate(MSG& msg) {
  const HWND root = GetAncestor(msg.hwnd, GA_ROOT);
  // A drag that starts in ordinary text and ends on a time code is no click.
  if (msg.message == WM_LBUTTONDOWN && transcript_.isEditor(msg.hwnd)) transcript_.cancelLinkPress();
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && transcript_.isEditor(msg.hwnd)) {
    try {
      transcript_.seekByText();
    } catch (const std::exception& error) {
      setStatus(utf16(error.what()));
    }
    return true;
  }
  if (msg.message == WM_KEYDOWN) {
    if (root == window_.handle()) {
      // A key of the folder choice or of the search may fail like any handler: the status line shows it.
      try {
        if (recordingChoiceKey(msg.hwnd, msg.wParam) || searchKey(msg.hwnd, msg.wParam)) return true;
      } catch (const std::exception& error) {
        setStatus(utf16(error.what()));
        return true;
      }
    }
    const bool enterOrEscape = msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE;
    if (enterOrEscape && msg.hwnd == nameEdit() && composingName()) {
      // The input method owns Enter and Esc while it composes.
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      return true;
    }
    if (msg.wParam == VK_ESCAPE) {
      if (root == window_.handle()) ShowWindow(window_.handle(), SW_HIDE);
      if (root && root == speakers_.dialog()) SendMessageW(root, WM_CLOSE, 0, 0);
      return true;
    }
  }
  const bool ownWindow =
      root == window_.handle() || (root && (root == transcript_.state.window || root == speakers_.dialog()));
  return ownWindow && IsDialogMessageW(root, &msg);
}

}  // namespace purrnote
