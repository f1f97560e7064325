#include "app/app.h"

#include "app/messages.h"

#include <exception>
#include <string_view>

namespace purrnote {

namespace {

// Panel size in 96-DPI units; scaled to the window's DPI by App::resize.
constexpr int panelWidth = 655;
constexpr int panelHeight = 678;

}  // namespace

bool App::registerWindowClasses(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &App::dispatch;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(2));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  for (const wchar_t* name : {panelClass, transcriptClass}) {
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass)) return false;
  }
  return true;
}

bool App::createPanel(HINSTANCE instance) {
  panel = CreateWindowExW(WS_EX_APPWINDOW, panelClass, L"Purrnote",
                          WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, CW_USEDEFAULT,
                          CW_USEDEFAULT, panelWidth, panelHeight, nullptr, nullptr, instance, this);
  return panel != nullptr;
}

void App::resize() {
  const UINT dpi = GetDpiForWindow(panel);
  const int scale = dpi ? static_cast<int>(dpi) : 96;
  SetWindowPos(panel, nullptr, 0, 0, MulDiv(panelWidth, scale, 96), MulDiv(panelHeight, scale, 96),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void App::useConfiguredMicrophone() {
  if (settings.microphone.empty()) return;
  capture.setMic(settings.microphone);
  std::vector<Device> connected;
  try {
    connected = microphones();
  } catch (const std::exception&) {
    // A failed listing only leaves the generic label; recording tries the endpoint anyway.
  }
  microphoneLabel = microphoneLabelFor(settings.microphone, connected);
}

void App::stopEverything() {
  capture.requestStop();
  capture.join();
  historyScanner.join();
}

std::wstring microphoneLabelFor(const std::wstring& id, const std::vector<Device>& connected) {
  if (id.empty()) return L"Системный микрофон";
  for (const Device& device : connected)
    if (device.id == id) return device.name;
  return L"Выбранный микрофон";
}

LRESULT CALLBACK App::dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* owner = static_cast<App*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    // CreateWindowExW has not returned yet, but the panel's own messages start now.
    if (owner && create->lpszClass && !IS_INTRESOURCE(create->lpszClass) &&
        std::wstring_view(create->lpszClass) == panelClass)
      owner->panel = window;
  }
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!app) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may cross into user32.
  try {
    return app->handle(window, message, wParam, lParam);
  } catch (const std::exception&) {
    return DefWindowProcW(window, message, wParam, lParam);
  }
}

LRESULT App::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window != panel) return transcript.handle(window, message, wParam, lParam);
  switch (message) {
    case historyScannedMessage: finishHistoryRefresh(); return 0;
    case liveTextMessage: transcript.update(); return 0;
    case WM_CLOSE:
      // The close box only hides the panel; the process keeps recording and recognising.
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_QUERYENDSESSION: stopEverything(); return TRUE;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void restorePanel(HWND panel) {
  ShowWindow(panel, IsIconic(panel) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(panel);
}

}  // namespace purrnote
