// The App: window classes, the panel window and its procedure, layout, commands and the sources.
#include "app/panel/app.h"

#include <commctrl.h>
#include <dwmapi.h>
#include <mmsystem.h>

#include <exception>

#include "app/messages.h"
#include "app/search/search_list.h"
#include "app/shell/shell.h"
#include "capture/clock.h"
#include "capture/wasapi_devices.h"
#include "foundation/errors.h"
#include "storage/files.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

// mingw-w64 10 does not name it yet.
constexpr DWORD useImmersiveDarkMode = 20;

constexpr DWORD panelStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD panelExtendedStyle = WS_EX_APPWINDOW;

// Outer size before the first resize, in 96-DPI units.
constexpr int initialWidth = 655;
constexpr int initialHeight = 678;

std::uint64_t nowMs() {
  return GetTickCount64();
}

// Shown by the layout, whether or not the panel itself is visible.
bool shownStyle(HWND window) {
  return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE);
}

}  // namespace

App::App() : App(AppOptions{}) {}

App::App(Capture::Runner runner) : App(AppOptions{std::move(runner), true, {}, {}}) {}

App::App(AppOptions options)
    : recorder_(std::move(options.captureRunner)),
      userData_(options.userData),
      queue_(std::move(options.queue),
             [this](UINT message, WPARAM wParam, LPARAM lParam) {
               PostMessageW(window_.handle(), message, wParam, lParam);
             }),
      updates_(updateHost(std::move(options.pickUpdatePackage))) {
  wireTranscript();
  wireSpeakers();
}

bool App::registerWindowClasses(HINSTANCE instance) {
  return registerProgramWindowClass(instance, &App::dispatch, panelClass) &&
         TranscriptWindow::registerWindowClass(instance);
}

bool App::createPanel(HINSTANCE instance) {
  window_.state().instance = instance;
  window_.attach(CreateWindowExW(panelExtendedStyle, panelClass, L"Purrnote", panelStyle, CW_USEDEFAULT,
                                 CW_USEDEFAULT, initialWidth, initialHeight, nullptr, nullptr, instance,
                                 this));
  return window_.handle() != nullptr;
}

PanelView App::view() const {
  PanelView view;
  view.settingsView = window_.state().settingsView;
  view.modelExpanded = window_.state().modelExpanded;
  view.choiceOpen = recorder_.state().choiceOpen;
  view.destinationPicked = recorder_.state().chosenDestination >= 0;
  view.recordingOrResuming = recorder_.state().recordingOrResuming();
  view.checkSource = recorder_.checkedSource();
  view.language = utf16(settings_.language);
  view.theme = settings_.theme;
  view.speechDevice = settings_.speechDevice;
  view.recognitionDisabled = settings_.modelDisabled;
  view.modelDownloading = queue_.installation().installing;
  view.modelUsable = modelUsable();
  view.modelChoice = queue_.offersChoice();
  view.fastModel = queue_.fastModel(settings_);
  const int activeRow = activeHistoryIndex();
  view.separateJobRow = queue_.rules().active && activeRow < 0;
  view.activeHistoryRow = activeRow;
  view.jobPaused = queue_.worker().paused();
  if (queue_.rules().active) view.jobTitle = queue_.rules().active->title();
  view.historySort = recent_.sort();
  view.historyAscending = recent_.ascending();
  view.searching = !search_.asked().empty();
  for (const Row& row : recent_.rows())
    view.historyButtons.push_back(rowStateButton(rowState(row, view.modelUsable)));
  return view;
}

void App::resize() {
  if (!window_.handle()) return;
  const PanelView current = view();
  RECT outer{0, 0, MulDiv(panelClientWidth(), window_.state().dpi, 96),
             MulDiv(panelClientHeight(current), window_.state().dpi, 96)};
  AdjustWindowRectExForDpi(&outer, panelStyle, FALSE, panelExtendedStyle,
                           static_cast<UINT>(window_.state().dpi));
  SetWindowPos(window_.handle(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  const BOOL dark = darkTheme(settings_.theme);
  // Older systems lack the attribute; the title bar then stays light.
  DwmSetWindowAttribute(window_.handle(), useImmersiveDarkMode, &dark, sizeof(dark));
  // A theme change reaches the transcript window too.
  transcript_.applyAppearance(false);
  layout();
}

HWND App::ensureControl(const PlacedControl& placed) {
  if (const auto found = window_.state().controls.find(placed.id); found != window_.state().controls.end())
    return found->second;
  HWND window = nullptr;
  const auto menuId = reinterpret_cast<HMENU>(static_cast<INT_PTR>(placed.id));
  if (placed.kind == ControlKind::list || placed.id == control::searchBox) {
    window = createSearchControl(placed);
  } else if (placed.kind == ControlKind::edit) {
    window = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 0,
                             0, window_.handle(), menuId, window_.state().instance, nullptr);
    if (!window || !SetWindowSubclass(window, &App::nameEditMessage, 1, reinterpret_cast<DWORD_PTR>(this))) {
      if (window) DestroyWindow(window);
      fail("Не удалось открыть поле названия записи.");
    }
    SendMessageW(window, EM_LIMITTEXT, 4096, 0);
    SendMessageW(window, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Название встречи"));
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  } else {
    DWORD style = WS_CHILD | WS_TABSTOP | BS_NOTIFY | BS_OWNERDRAW;
    if (placed.id == control::record) style |= WS_CLIPCHILDREN;
    window = CreateWindowExW(0, L"BUTTON", placed.text.c_str(), style, 0, 0, 0, 0, window_.handle(), menuId,
                             window_.state().instance, nullptr);
    if (!window) fail("Не удалось создать кнопку.");
    if (placed.id == control::record) {
      const PanelRect icon = scaledRect(recordIconRect, window_.state().dpi);
      window_.state().recordIcon = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, icon.left,
                                                   icon.top, icon.right - icon.left, icon.bottom - icon.top,
                                                   window, nullptr, window_.state().instance, nullptr);
      if (!window_.state().recordIcon ||
          !window_.recordIcon().attach(window_.state().recordIcon, window_.artwork().recordAtlas)) {
        DestroyWindow(window);
        fail("Не удалось создать иконку записи.");
      }
    }
  }
  window_.state().controls[placed.id] = window;
  return window;
}

void App::layout() {
  // A destroyed panel (quit) has nothing left to lay out.
  if (commandDepth_ == 0) placeControls();
}

void App::placeControls() {
  if (!IsWindow(window_.handle())) return;
  const PanelView current = view();
  const std::vector<PlacedControl> placed = panelControls(current);
  const HWND focus = GetFocus();
  const HWND edit = nameEdit();
  const bool editWasVisible = shownStyle(edit);
  std::vector<HWND> shown;
  for (const PlacedControl& control : placed) {
    const HWND window = ensureControl(control);
    shown.push_back(window);
    const PanelRect rect = scaledRect(control.rect, window_.state().dpi);
    RECT now{};
    GetWindowRect(window, &now);
    MapWindowPoints(nullptr, window_.handle(), reinterpret_cast<POINT*>(&now), 2);
    if (now.left != rect.left || now.top != rect.top || now.right != rect.right || now.bottom != rect.bottom)
      MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    if (control.kind == ControlKind::button && readWindow(window) != control.text)
      SetWindowTextW(window, control.text.c_str());
    if (!shownStyle(window)) ShowWindow(window, SW_SHOWNOACTIVATE);
    // The toggle buttons show state that is not in their text.
    if (control.kind == ControlKind::button) InvalidateRect(window, nullptr, FALSE);
  }
  for (const auto& [id, window] : window_.state().controls)
    if (std::find(shown.begin(), shown.end(), window) == shown.end() && shownStyle(window))
      ShowWindow(window, SW_HIDE);
  if (window_.state().recordIcon) {
    const PanelRect icon = scaledRect(recordIconRect, window_.state().dpi);
    MoveWindow(window_.state().recordIcon, icon.left, icon.top, icon.right - icon.left,
               icon.bottom - icon.top, FALSE);
  }

  const HWND editNow = nameEdit();
  if (shownStyle(editNow) && !editWasVisible) {
    SetFocus(editNow);
  } else if (focus && (focus == window_.handle() || !shownStyle(focus))) {
    const int target = recorder_.state().choiceOpen && !window_.state().settingsView
                           ? control::cancelChoice
                           : (window_.state().settingsView ? control::settingsTab : control::recordingTab);
    if (const auto found = window_.state().controls.find(target); found != window_.state().controls.end())
      SetFocus(found->second);
  }
  statusIcon(NIM_MODIFY);
  InvalidateRect(window_.handle(), nullptr, FALSE);
}

HWND App::nameEdit() const {
  const auto found = window_.state().controls.find(control::recordingName);
  return found == window_.state().controls.end() ? nullptr : found->second;
}

void App::setStatus(const std::wstring& text) {
  window_.state().status = text;
  if (window_.handle()) InvalidateRect(window_.handle(), nullptr, FALSE);
}

void App::menu(int anchor, const std::vector<std::wstring>& texts, const std::function<void(int)>& onChoose) {
  const HMENU popup = CreatePopupMenu();
  if (!popup) return;
  for (std::size_t i = 0; i < texts.size(); ++i) AppendMenuW(popup, MF_STRING, i + 1, texts[i].c_str());
  RECT rect{};
  if (const auto found = window_.state().controls.find(anchor); found != window_.state().controls.end())
    GetWindowRect(found->second, &rect);
  const int chosen = static_cast<int>(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, rect.left,
                                                     rect.bottom, 0, window_.handle(), nullptr));
  DestroyMenu(popup);
  if (chosen > 0) onChoose(chosen - 1);
}

void App::command(int id) {
  ++commandDepth_;
  try {
    runCommand(id, nowMs());
  } catch (...) {
    --commandDepth_;
    layout();
    throw;
  }
  --commandDepth_;
  layout();
}

void App::runCommand(int id, std::uint64_t now) {
  switch (id) {
    case control::recordingTab:
    case control::settingsTab:
      window_.state().settingsView = id == control::settingsTab;
      recorder_.state().closeChoice();
      refreshHistory();
      resize();
      break;
    case control::online:
    case control::offline: setMode(id == control::online); break;
    case control::microphoneSource: toggleSource(microphoneIndex); break;
    case control::pcSoundSource: toggleSource(pcSoundIndex); break;
    case control::microphoneMenu: chooseMicrophone(); break;
    case control::microphoneCheck: check(microphoneIndex); break;
    case control::pcSoundCheck: check(pcSoundIndex); break;
    case control::record: requestRecord(now); break;
    case control::firstDestination: pickDestination(0, now); break;
    case control::secondDestination: pickDestination(1, now); break;
    case control::cancelChoice: recorder_.state().closeChoice(); break;
    case control::startRecording: confirmRecordingChoice(); break;
    case control::quit:
      stopEverything();
      DestroyWindow(window_.handle());
      break;
    case control::language: chooseLanguage(); break;
    case control::theme: chooseTheme(); break;
    case control::changeFirstDestination:
    case control::changeSecondDestination:
      chooseDestinationFolder(id - control::changeFirstDestination);
      break;
    case control::copyFirstPath:
    case control::copySecondPath: copyNewestRecordingPath(id - control::copyFirstPath); break;
    case control::showInExplorer: openRecordingFolder(); break;
    case control::logs:
      if (!openInShell(diagnosticsDirectory())) fail("Не удалось открыть папку журнала.");
      break;
    case control::modelSection:
      window_.state().modelExpanded = !window_.state().modelExpanded;
      resize();
      break;
    case control::recognitionSwitch: switchRecognition(); break;
    case control::modelAction: install(); break;
    case control::modelFile: chooseModelFile(); break;
    case control::turboModel: chooseSpeechModel(SpeechModelKind::whisper); break;
    case control::parakeetModel: chooseSpeechModel(SpeechModelKind::parakeet); break;
    case control::otherAudioFile: chooseAudioFile(); break;
    case control::update: selectUpdate(); break;
    case control::openJob: openActiveTranscript(); break;
    case control::speechDevice: chooseSpeechDevice(); break;
    case control::sortByTitle: sortHistory(HistorySort::title); break;
    case control::sortByDate: sortHistory(HistorySort::date); break;
    case control::sortByFolder: sortHistory(HistorySort::folder); break;
    default:
      if (control::isHistoryRow(id)) actOnRow(id - control::firstHistoryRow);
      if (const std::optional<JobControl> job = jobControl(id)) pauseOrCancel(job->cancel, job->row);
      break;
  }
}

void App::onCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  const int code = HIWORD(wParam);
  if (id == control::recordingName && reinterpret_cast<HWND>(lParam) == nameEdit()) {
    if (code == EN_CHANGE) pauseNameCountdown();
    return;
  }
  if (id == control::searchBox && code == EN_CHANGE) {
    askSearch();
    return;
  }
  if (id == control::searchResults && code == LBN_DBLCLK) {
    openSearchResult(SendMessageW(reinterpret_cast<HWND>(lParam), LB_GETCURSEL, 0, 0));
    return;
  }
  if (code == BN_CLICKED) command(id);
}

LRESULT CALLBACK App::nameEditMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
  auto* app = reinterpret_cast<App*>(data);
  try {
    if (message == WM_IME_STARTCOMPOSITION) {
      app->pauseNameCountdown();
      app->recorder_.state().composing = true;
    } else if (message == WM_IME_ENDCOMPOSITION) {
      app->recorder_.state().composing = false;
    }
  } catch (const std::exception& error) {
    app->setStatus(utf16(error.what()));
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

void App::toggleWindow() {
  if (IsWindowVisible(window_.handle()) && !IsIconic(window_.handle())) {
    ShowWindow(window_.handle(), SW_HIDE);
    return;
  }
  refreshHistory();
  layout();
  restorePanel(window_.handle());
}

void App::onCreate() {
  if (const UINT dpi = GetDpiForWindow(window_.handle())) window_.state().dpi = static_cast<int>(dpi);
  window_.tray().taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  statusIcon(NIM_ADD);
  // Another program may own the hotkey; the panel's button still records.
  RegisterHotKey(window_.handle(), recordHotkey, MOD_CONTROL | MOD_ALT | MOD_NOREPEAT, 'R');
  SetTimer(window_.handle(), panelTimer, panelTimerPeriod, nullptr);
  // The index lives in the user's application data; runs that must not read it search nothing.
  if (userData_) search_.start(window_.handle(), searchIndexLocation());
  refreshHistory();
}

void App::onDestroy() {
  UnregisterHotKey(window_.handle(), recordHotkey);
  KillTimer(window_.handle(), panelTimer);
  statusIcon(NIM_DELETE);
  window_.tray().icon.reset();
  PostQuitMessage(0);
}

void App::onTimer(std::uint64_t now) {
  speakers_.poll();
  if (!recorder_.state().suspended && choiceExpired(recorder_.state(), now)) confirmRecordingChoice();
  recoverRecording(now);
  // A model deleted or replaced by another program changes the rows and the model card.
  if (queue_.modelChanged(settings_, now)) layout();
  const bool busy = recorder_.state().choiceOpen || recorder_.state().recordingOrResuming() ||
                    recorder_.capture().checkSource.load() >= 0 || queue_.rules().active ||
                    queue_.installation().installing;
  if (!IsWindowVisible(window_.handle()) || IsIconic(window_.handle())) return;
  updateCatFrame(now);
  if (busy) InvalidateRect(window_.handle(), nullptr, FALSE);
}

void App::onHotkey(std::uint64_t now) {
  restorePanel(window_.handle());
  requestRecord(now);
}

void App::onTray(LPARAM mouse) {
  if (mouse == WM_LBUTTONUP || mouse == WM_RBUTTONUP) toggleWindow();
}

void App::onDpiChanged(WPARAM dpi, const RECT& suggested) {
  window_.state().dpi = LOWORD(dpi);
  SetWindowPos(window_.handle(), nullptr, suggested.left, suggested.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  resize();
  // The box's letters and the results' heights follow the DPI.
  if (const HWND box = searchControl(control::searchBox))
    SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(searchBoxFont()), TRUE);
  if (const HWND list = searchControl(control::searchResults)) fillSearchList(list, search_.shown());
}

void App::paint() {
  PAINTSTRUCT paint{};
  const HDC target = BeginPaint(window_.handle(), &paint);
  RECT client{};
  GetClientRect(window_.handle(), &client);
  // Double-buffered so that the 150 ms repaints do not flicker.
  {
    const MemoryDc buffer(CreateCompatibleDC(target));
    const Bitmap bitmap(CreateCompatibleBitmap(target, client.right, client.bottom));
    if (buffer && bitmap) {
      const SelectedObject selected(buffer.get(), bitmap.get());
      render(buffer.get(), client);
      BitBlt(target, 0, 0, client.right, client.bottom, buffer.get(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(window_.handle(), &paint);
}

LRESULT CALLBACK App::dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* owner = static_cast<App*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    // CreateWindowExW has not returned yet, but the panel's own messages start now.
    if (owner) owner->window_.attach(window);
  }
  auto* app = reinterpret_cast<App*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!app) return DefWindowProcW(window, message, wParam, lParam);
  // No exception may cross into user32: it becomes the panel's status line and the panel stays
  // usable.
  try {
    return app->handle(window, message, wParam, lParam);
  } catch (const std::exception& error) {
    app->setStatus(utf16(error.what()));
    return 0;
  }
}

LRESULT App::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window_.tray().taskbarCreated && message == window_.tray().taskbarCreated) {
    window_.tray().shown = -1;
    statusIcon(NIM_ADD);
    return 0;
  }
  switch (message) {
    case WM_CREATE: onCreate(); return 0;
    case WM_DESTROY: onDestroy(); return 0;
    case historyScannedMessage: finishHistoryRefresh(); return 0;
    case moveFinishedMessage: finishHistoryMove(); return 0;
    case updateFeedMessage: onUpdateFeedFinished(wParam); return 0;
    case WM_CONTEXTMENU:
      if (historyContextMenu(reinterpret_cast<HWND>(wParam), lParam)) return 0;
      return DefWindowProcW(window, message, wParam, lParam);
    case liveTextMessage: transcript_.update(); return 0;
    case WM_CLOSE:
      // The close box only hides the panel; the process keeps recording and recognising.
      ShowWindow(window, SW_HIDE);
      return 0;
    case WM_QUERYENDSESSION: stopEverything(); return TRUE;
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM:
      if (reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->CtlType == ODT_LISTBOX)
        drawSearchResult(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      else
        ownerDraw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_MEASUREITEM: measureSearchResult(*reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)); return TRUE;
    case WM_CTLCOLOREDIT:
      if (reinterpret_cast<HWND>(lParam) == nameEdit() ||
          reinterpret_cast<HWND>(lParam) == searchControl(control::searchBox))
        return controlColours(reinterpret_cast<HDC>(wParam), palette().surface);
      return DefWindowProcW(window, message, wParam, lParam);
    case WM_CTLCOLORLISTBOX:
      if (reinterpret_cast<HWND>(lParam) == searchControl(control::searchResults))
        return controlColours(reinterpret_cast<HDC>(wParam), palette().background);
      return DefWindowProcW(window, message, wParam, lParam);
    case searchAnsweredMessage: onSearchAnswered(); return 0;
    case WM_WININICHANGE:
      if (settings_.theme == 0) resize();
      return 0;
    case WM_DPICHANGED: onDpiChanged(wParam, *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_COMMAND: onCommand(wParam, lParam); return 0;
    case WM_HOTKEY: onHotkey(nowMs()); return 0;
    case WM_TIMER:
      if (wParam == panelTimer) onTimer(nowMs());
      return 0;
    case WM_POWERBROADCAST: onPowerBroadcast(wParam, nowMs()); return TRUE;
    case captureFinishedMessage: onCaptureFinished(wParam, nowMs()); return 0;
    case trayMessage: onTray(LOWORD(lParam)); return 0;
    case microphoneRevertedMessage: onMicrophoneReverted(); return 0;
    case recordingLiveMessage: onRecordingLive(); return 0;
    case transcriptionFinishedMessage: onTranscriptionFinished(wParam, lParam); return 0;
    case modelInstalledMessage: onModelInstalled(wParam); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
  }
}

void restorePanel(HWND panel) {
  ShowWindow(panel, IsIconic(panel) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(panel);
}

}  // namespace purrnote
