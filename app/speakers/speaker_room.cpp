#include "app/speakers/speaker_room.h"

#include <dwmapi.h>
#include <uxtheme.h>
#include <windowsx.h>

#include <algorithm>
#include <set>
#include <utility>

#include "app/speakers/speaker_dialog_look.h"
#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "speakers/package_download.h"
#include "speakers/path_locks.h"
#include "speakers/speaker_file_removal.h"
#include "speakers/voice_profiles.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr int dialogResource = 201;
constexpr UINT_PTR profileBoxPaint = 1, clipRowTips = 2;

constexpr wchar_t damagedPackage[] =
    L"Установленный пакет голосов не прошёл проверку. Удалите его и установите заново.";
constexpr wchar_t otherModelsResult[] =
    L"Разделение голосов сделано другой версией модели. Проанализируйте запись заново.";

void setText(HWND dialog, int id, const std::wstring& text) {
  SetDlgItemTextW(dialog, id, text.c_str());
}

std::wstring windowText(HWND dialog, int id) {
  wchar_t buffer[80] = {};
  GetDlgItemTextW(dialog, id, buffer, 80);
  return buffer;
}

std::wstring inQuotes(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

// Lets a list scroll sideways as far as its widest row (names reach 64 characters).
void fitRows(HWND list) {
  const HDC dc = GetDC(list);
  if (!dc) return;
  LONG widest = 0;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  {
    const SelectedObject font(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    for (LRESULT i = 0; i < count; ++i) {
      std::vector<wchar_t> row(
          static_cast<std::size_t>(std::max<LRESULT>(SendMessageW(list, LB_GETTEXTLEN, i, 0), 0)) + 1);
      SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(row.data()));
      SIZE size{};
      if (GetTextExtentPoint32W(dc, row.data(), static_cast<int>(wcslen(row.data())), &size))
        widest = std::max(widest, size.cx);
    }
  }
  ReleaseDC(list, dc);
  // A few pixels for the row's own margin.
  SendMessageW(list, LB_SETHORIZONTALEXTENT, count > 0 ? widest + 6 : 0, 0);
}

}  // namespace

SpeakerRoom::~SpeakerRoom() {
  stop();
  if (dialog_) DestroyWindow(dialog_);
}

void SpeakerRoom::stop() {
  fetch_.stop();
  candidateCancel_ = true;
  if (candidateThread_.joinable()) candidateThread_.join();
  workerJob_.reset();
  worker_.reset();
}

void SpeakerRoom::reload(const std::wstring& audio, bool native,
                         const std::optional<TranscriptContent>& content) {
  audio_ = audio;
  native_ = native;
  content_ = content;
  analysis_.reset();
  review_ = {};
  voices_ = {};
  vectors_.clear();
  clips_.clear();
  candidatesDone_ = false;
  candidatesAllowed_ = false;
  // A running extraction's result belongs to the old state and is dropped when it is joined.
  candidateCancel_ = true;
  status_.clear();
  resultDamaged_ = false;
  if (content_ && !content_->sourceSHA256.empty()) {
    try {
      analysis_ = savedSpeakers(audio_, *content_);
      if (analysis_) {
        review_ = reviewSpeakers(*analysis_, content_->segments, {});
        voices_ = readVoiceState(host.appData(), host.table);
        updateVoiceLabels();
        candidatesAllowed_ = !voices_.profiles.empty() || dialog_;
      }
    } catch (const std::exception&) {
      resultDamaged_ = !analysis_;
      status_ = analysis_ ? L"Профили недоступны. Показаны номера спикеров."
                          : L"Сохранённое разделение голосов недоступно или повреждено.";
    }
  }
  refreshDialog();
}

void SpeakerRoom::updateVoiceLabels() {
  if (!analysis_ || !content_) return;
  review_ = reviewSpeakers(*analysis_, content_->segments, matchVoices(voices_, vectors_, analysis_->stereo));
}

void SpeakerRoom::startWorker() {
  if (worker_.valid() || !content_ || content_->sourceSHA256.empty()) return;
  std::wstring commandLine = inQuotes(host.workerProgram.wstring()) + L" --speaker-worker " +
                             inQuotes(audio_) + (native_ ? L" native " : L" import ") +
                             inQuotes(host.appData().wstring()) + L" " + utf16(content_->sourceSHA256);
  File job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)))
    failWithLastError("Не удалось подготовить анализ голосов.");
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(host.workerProgram.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &started))
    failWithLastError("Не удалось запустить анализ голосов.");
  File process(started.hProcess);
  const File thread(started.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get()) ||
      ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    TerminateProcess(process.get(), 1);
    fail("Не удалось запустить фоновый анализ.");
  }
  worker_ = std::move(process);
  workerJob_ = std::move(job);
  workerAudio_ = audio_;
  workerCancelled_ = false;
  workerStarted_ = GetTickCount64();
  cancelShown_ = false;
  status_.clear();
}

void SpeakerRoom::cancelWorker() {
  if (!worker_.valid()) return;
  workerCancelled_ = true;
  // Closing the job ends the worker at once.
  workerJob_.reset();
}

void SpeakerRoom::poll() {
  finishWorker();
  finishDownload();
  pollCandidates();
  // The greyed "Отменить" becomes pressable.
  if (worker_.valid() && !cancelShown_ && cancelReady()) {
    cancelShown_ = true;
    refreshDialog();
  }
}

bool SpeakerRoom::cancelReady() const {
  return GetTickCount64() - workerStarted_ >= GetDoubleClickTime();
}

bool SpeakerRoom::otherModels() const {
  return analysis_ && (analysis_->model != speakerModelName ||
                       analysis_->modelRevision != speakerModelRevision(host.table));
}

void SpeakerRoom::checkInstalledPackage() {
  const std::filesystem::path installed = host.appData() / speakerModelsFolder;
  if (missing(installed)) {
    packageDamaged_ = false;
    return;
  }
  try {
    lockModels(installed, host.table);
    packageDamaged_ = false;
  } catch (const std::exception&) {
    packageDamaged_ = true;
  }
}

SpeakerRoom::ActionButton SpeakerRoom::actionButton() const {
  if (ownWorker()) return {Action::cancel, L"Отменить", cancelReady()};
  if (downloading()) return {Action::analyse, L"Анализ", false};
  const std::wstring extension = std::filesystem::path(audio_).extension().wstring();
  const bool analysable = content_ && !content_->sourceSHA256.empty() &&
                          CompareStringOrdinal(extension.c_str(), -1, L".wav", -1, TRUE) == CSTR_EQUAL;
  // One analysis at a time, and only the dialog of its own recording can stop it.
  if (worker_.valid()) return {Action::analyse, L"Анализ", false};
  if (resultDamaged_)
    return {Action::removeAndAnalyse, L"Удалить результат и проанализировать заново", analysable};
  if (otherModels()) return {Action::analyseAgain, L"Проанализировать заново", analysable};
  return {Action::analyse, L"Анализ", analysable && !analysis_};
}

void SpeakerRoom::runAction() {
  // A press the button would not take now (a second click of a double click, or one for a
  // recording that is not this dialog's) is dropped.
  const ActionButton button = actionButton();
  if (!button.enabled) return;
  switch (button.action) {
    case Action::cancel: cancelWorker(); return;
    case Action::removeAndAnalyse:
    case Action::analyseAgain:
      if (content_) removeSavedSpeakers(audio_, *content_);
      reload(audio_, native_, content_);
      if (host.transcriptChanged) host.transcriptChanged();
      break;
    case Action::analyse: break;
  }
  startWorker();
}

void SpeakerRoom::finishWorker() {
  if (!worker_.valid() || WaitForSingleObject(worker_.get(), 0) != WAIT_OBJECT_0) return;
  DWORD code = 1;
  if (!GetExitCodeProcess(worker_.get(), &code)) code = 1;
  worker_.reset();
  workerJob_.reset();
  if (workerAudio_ == audio_ && content_) {
    reload(audio_, native_, content_);
    // An exit code of 0 proves nothing by itself (a killed worker can read as 0 under Wine):
    // only a result that reads back is a success.
    const bool failed = code != 0 || (!analysis_ && status_.empty());
    if (!workerCancelled_ && failed) checkInstalledPackage();
    if (workerCancelled_)
      status_ = L"Анализ голосов отменён.";
    else if (failed)
      status_ = packageDamaged_ ? damagedPackage
                                : L"Анализ не завершён. Проверьте пакет модели и доступ к файлам записи.";
    if (host.transcriptChanged) host.transcriptChanged();
  }
  workerAudio_.clear();
  refreshDialog();
}

void SpeakerRoom::pollCandidates() {
  if (candidateThread_.joinable() && candidateFinished_) {
    candidateThread_.join();
    if (!candidateCancel_ && analysis_) {
      vectors_ = std::move(threadVectors_);
      clips_ = std::move(threadClips_);
      if (!threadError_.empty()) {
        checkInstalledPackage();
        status_ = packageDamaged_ ? damagedPackage : utf16(threadError_);
      }
      candidatesDone_ = true;
      updateVoiceLabels();
      if (host.transcriptChanged) host.transcriptChanged();
      refreshDialog();
    }
  }
  if (!candidateThread_.joinable() && analysis_ && candidatesAllowed_ && !candidatesDone_) {
    candidateFinished_ = false;
    candidateCancel_ = false;
    threadError_.clear();
    threadVectors_.clear();
    threadClips_.clear();
    candidateThread_ = std::thread(
        [this, audio = audio_, analysis = *analysis_, folder = host.appData(), table = host.table] {
          const ComApartment com(COINIT_MULTITHREADED);
          try {
            threadVectors_ = extractVoiceCandidates(
                audio, analysis, folder, [this] { return candidateCancel_.load(); }, &threadClips_, table);
          } catch (const std::exception&) {
            threadError_ = "Признаки голосов недоступны. Проверьте установленный пакет.";
          }
          candidateFinished_ = true;
        });
  }
}

void SpeakerRoom::show(HWND owner, HINSTANCE instance) {
  if (dialog_) {
    ShowWindow(dialog_, SW_SHOW);
    SetForegroundWindow(dialog_);
    return;
  }
  if (!CreateDialogParamW(instance, MAKEINTRESOURCEW(dialogResource), owner, dialogProcedure,
                          reinterpret_cast<LPARAM>(this)))
    fail("Не удалось открыть окно спикеров.");
  ShowWindow(dialog_, SW_SHOW);
}

// The profile box painted in the theme's colours, and the clip list's tip following the row
// under the mouse.
LRESULT CALLBACK SpeakerRoom::controlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR id, DWORD_PTR data) {
  auto* room = reinterpret_cast<SpeakerRoom*>(data);
  if (id == profileBoxPaint && message == WM_PAINT) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(control, &paint);
    paintProfileBox(control, dc, room->colours_, GetDpiForWindow(control));
    EndPaint(control, &paint);
    return 0;
  }
  if (id == profileBoxPaint && (message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_ENABLE))
    InvalidateRect(control, nullptr, FALSE);
  if (id == clipRowTips && message == WM_MOUSEMOVE) {
    const LRESULT at = SendMessageW(control, LB_ITEMFROMPOINT, 0, lParam);
    const int row = HIWORD(at) ? -1 : LOWORD(at);
    // A new row: the tip goes and comes back with that row's text.
    if (row != room->tipRow_ && room->tip_) SendMessageW(room->tip_, TTM_POP, 0, 0);
    room->tipRow_ = row;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(control, controlProcedure, id);
  return DefSubclassProc(control, message, wParam, lParam);
}

INT_PTR CALLBACK SpeakerRoom::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Sent while the controls are made, before the dialog knows its room.
  if (message == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(speakerRowHeight(window));
    return TRUE;
  }
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    auto* room = reinterpret_cast<SpeakerRoom*>(lParam);
    room->dialog_ = window;
    room->candidatesAllowed_ = true;
    SendDlgItemMessageW(window, speakerControl::name, EM_LIMITTEXT, 64, 0);
    room->prepareControls();
    room->applyTheme();
    room->refreshDialog();
    // An empty voice list would draw its focus frame as a stray line at its top: the focus then
    // starts on the first button that can be pressed.
    if (SendDlgItemMessageW(window, speakerControl::voices, LB_GETCOUNT, 0, 0) <= 0)
      for (const int id : {speakerControl::analyse, speakerControl::install, IDCANCEL})
        if (IsWindowEnabled(GetDlgItem(window, id))) {
          SetFocus(GetDlgItem(window, id));
          return FALSE;
        }
    return TRUE;
  }
  auto* room = reinterpret_cast<SpeakerRoom*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!room) return FALSE;
  switch (message) {
    case WM_COMMAND: room->command(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_DRAWITEM: room->drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)); return TRUE;
    case WM_NOTIFY: return room->notify(*reinterpret_cast<NMHDR*>(lParam));
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = BeginPaint(window, &paint);
      frameFields(
          window, dc, room->colours_.border,
          {speakerControl::voices, speakerControl::report, speakerControl::name, speakerControl::clips});
      EndPaint(window, &paint);
      return TRUE;
    }
    case WM_CLOSE: DestroyWindow(window); return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORBTN: return room->controlColours(reinterpret_cast<HDC>(wParam), false);
    case WM_CTLCOLORSTATIC:
      // The read-only report is a field like the others.
      return room->controlColours(reinterpret_cast<HDC>(wParam),
                                  GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == speakerControl::report);
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT: return room->controlColours(reinterpret_cast<HDC>(wParam), true);
    case WM_DESTROY:
      room->dialog_ = nullptr;
      room->tip_ = nullptr;
      room->windowBrush_.reset();
      room->fieldBrush_.reset();
      return TRUE;
    default: return FALSE;
  }
}

void SpeakerRoom::prepareControls() {
  // The fields lost their own borders; their text keeps a little distance from the frame.
  const int margin = MulDiv(4, static_cast<int>(GetDpiForWindow(dialog_)), 96);
  for (const int id : {speakerControl::name, speakerControl::report})
    SendDlgItemMessageW(dialog_, id, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                        MAKELPARAM(margin, margin));
  SetWindowSubclass(GetDlgItem(dialog_, speakerControl::profiles), controlProcedure, profileBoxPaint,
                    reinterpret_cast<DWORD_PTR>(this));
  const HWND clips = GetDlgItem(dialog_, speakerControl::clips);
  SetWindowSubclass(clips, controlProcedure, clipRowTips, reinterpret_cast<DWORD_PTR>(this));
  // One tool, the whole clip list; its text is the row under the mouse, whole and wrapped.
  tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, dialog_, nullptr,
                         nullptr, nullptr);
  if (!tip_) return;
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog_;
  tool.uId = reinterpret_cast<UINT_PTR>(clips);
  tool.lpszText = LPSTR_TEXTCALLBACKW;
  SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  RECT box{};
  GetClientRect(clips, &box);
  SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, box.right);
  SendMessageW(tip_, WM_SETFONT, SendMessageW(dialog_, WM_GETFONT, 0, 0), FALSE);
  SendMessageW(tip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, 30000);
}

INT_PTR SpeakerRoom::notify(NMHDR& header) {
  if (header.code == TTN_GETDISPINFOW) {
    clipTip(reinterpret_cast<NMTTDISPINFOW&>(header));
    return TRUE;
  }
  if (header.code == TTN_SHOW) {
    SetWindowLongPtrW(dialog_, DWLP_MSGRESULT, placeClipTip());
    return TRUE;
  }
  return FALSE;
}

void SpeakerRoom::clipTip(NMTTDISPINFOW& tip) {
  tipText_.clear();
  const HWND clips = GetDlgItem(dialog_, speakerControl::clips);
  POINT at{};
  GetCursorPos(&at);
  ScreenToClient(clips, &at);
  const LRESULT found = SendMessageW(clips, LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
  if (!HIWORD(found)) {
    const LRESULT length = SendMessageW(clips, LB_GETTEXTLEN, LOWORD(found), 0);
    if (length > 0) {
      std::vector<wchar_t> text(static_cast<std::size_t>(length) + 1);
      SendMessageW(clips, LB_GETTEXT, LOWORD(found), reinterpret_cast<LPARAM>(text.data()));
      tipText_ = text.data();
    }
  }
  tip.lpszText = tipText_.data();
}

// The tip opens under its row, from the row's left edge, rather than under the mouse.
bool SpeakerRoom::placeClipTip() {
  const HWND clips = GetDlgItem(dialog_, speakerControl::clips);
  RECT row{};
  if (tipRow_ < 0 || SendMessageW(clips, LB_GETITEMRECT, tipRow_, reinterpret_cast<LPARAM>(&row)) == LB_ERR)
    return false;
  MapWindowPoints(clips, nullptr, reinterpret_cast<POINT*>(&row), 2);
  SetWindowPos(tip_, nullptr, row.left, row.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void SpeakerRoom::drawItem(const DRAWITEMSTRUCT& item) {
  const UINT dpi = GetDpiForWindow(dialog_);
  if (item.CtlType == ODT_BUTTON)
    drawRoundButton(item, colours_, dpi, reinterpret_cast<HFONT>(SendMessageW(dialog_, WM_GETFONT, 0, 0)));
  else
    drawSpeakerRow(item, colours_, dpi);
}

void SpeakerRoom::command(int id, int notification) {
  try {
    switch (id) {
      case speakerControl::voices:
        if (notification == LBN_SELCHANGE) refreshClips();
        return;
      case speakerControl::analyse: runAction(); break;
      case speakerControl::install: installPackage(); break;
      case speakerControl::download: downloading() ? fetch_.cancel() : downloadPackage(); break;
      case speakerControl::saveName: saveName(); break;
      case speakerControl::deleteProfile: deleteProfile(); break;
      case IDCANCEL:
        if (dialog_) DestroyWindow(dialog_);
        return;
      default: return;
    }
  } catch (const std::exception& error) {
    if (host.ask) host.ask(dialog_, utf16(error.what()), MB_ICONERROR);
  }
  refreshDialog();
}

void SpeakerRoom::applyTheme() {
  const int palette = host.palette ? host.palette() : 0;
  colours_ = transcriptColors(palette);
  windowBrush_.reset(CreateSolidBrush(colours_.window));
  fieldBrush_.reset(CreateSolidBrush(colours_.editor));
  // Windows 10 20H1 and later read attribute 20 for a dark title bar; older ones ignore it.
  const BOOL dark = palette != 0;
  DwmSetWindowAttribute(dialog_, 20, &dark, sizeof(dark));
  // Scroll bars are the system's to draw: Windows 10 1809 and later draw them dark under the
  // dark Explorer theme (earlier systems, and Wine, keep the light ones).
  for (const int id : {speakerControl::voices, speakerControl::report, speakerControl::clips})
    SetWindowTheme(GetDlgItem(dialog_, id), dark ? L"DarkMode_Explorer" : nullptr, nullptr);
  if (tip_) {
    // Colours of a tip count only without visual styles.
    SetWindowTheme(tip_, L"", L"");
    SendMessageW(tip_, TTM_SETTIPBKCOLOR, colours_.editor, 0);
    SendMessageW(tip_, TTM_SETTIPTEXTCOLOR, colours_.text, 0);
  }
}

INT_PTR SpeakerRoom::controlColours(HDC dc, bool field) {
  SetTextColor(dc, colours_.text);
  SetBkColor(dc, field ? colours_.editor : colours_.window);
  return reinterpret_cast<INT_PTR>(field ? fieldBrush_.get() : windowBrush_.get());
}

void SpeakerRoom::installPackage() {
  const std::filesystem::path file = host.pickPackage ? host.pickPackage(dialog_) : std::filesystem::path();
  if (file.empty()) return;
  try {
    if (packageDamaged_)
      replaceSpeakerModels(file, host.appData(), host.table);
    else
      installSpeakerModels(file, host.appData(), host.table);
  } catch (const std::exception&) {
    // An install over a damaged engine fails on the engine, not on the file: say so.
    checkInstalledPackage();
    if (packageDamaged_) status_ = damagedPackage;
    throw;
  }
  packageDamaged_ = false;
  status_ = L"Локальная модель голосов установлена.";
}

void SpeakerRoom::downloadPackage() {
  if (host.packageOrigin.empty() || workerRunning()) return;
  status_.clear();
  fetch_.start(host.packageOrigin, host.appData(), host.table);
}

// On every tick while the package downloads: its progress, then how it ended.
void SpeakerRoom::finishDownload() {
  if (!downloading()) return;
  const std::optional<std::string> failure = fetch_.collect();
  if (!failure) {
    const std::wstring progress = utf16(speakerDownloadProgress(fetch_.received(), host.table));
    if (dialog_ && windowText(dialog_, speakerControl::status) != progress)
      setText(dialog_, speakerControl::status, progress);
    return;
  }
  if (failure->empty()) {
    packageDamaged_ = false;
    status_ = L"Локальная модель голосов установлена.";
  } else {
    status_ = fetch_.cancelling() ? L"Загрузка пакета голосов отменена." : utf16(*failure);
    // A download lands on an installed engine that fails its check: the file's way out is offered.
    checkInstalledPackage();
    if (packageDamaged_) status_ = damagedPackage;
  }
  refreshDialog();
}

void SpeakerRoom::reread() {
  voices_ = readVoiceState(host.appData(), host.table);
  updateVoiceLabels();
  if (host.transcriptChanged) host.transcriptChanged();
}

void SpeakerRoom::saveName() {
  if (!analysis_ || !dialog_) return;
  const LRESULT row = SendDlgItemMessageW(dialog_, speakerControl::voices, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) fail("Выберите спикера.");
  const std::string name = utf8(windowText(dialog_, speakerControl::name).substr(0, 64));
  if (analysis_->stereo && row == 0) {
    editVoiceState(host.appData(), name, std::nullopt, true, host.table);
  } else if (const VoiceNames names = matchVoices(voices_, vectors_, analysis_->stereo);
             names.contains(static_cast<int>(row) + 1)) {
    // A voice a profile names already: that profile gets the new name.
    renameVoiceProfile(host.appData(), names.at(static_cast<int>(row) + 1), name, host.table);
  } else {
    const auto found = vectors_.find(static_cast<int>(row) + 1);
    if (found == vectors_.end()) fail("Для профиля нужны две чистые реплики по 2–8 секунд.");
    std::vector<VoiceVector> chosen;
    const LRESULT count = SendDlgItemMessageW(dialog_, speakerControl::clips, LB_GETSELCOUNT, 0, 0);
    std::vector<int> rows(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (!rows.empty())
      SendDlgItemMessageW(dialog_, speakerControl::clips, LB_GETSELITEMS, rows.size(),
                          reinterpret_cast<LPARAM>(rows.data()));
    for (const int clip : rows)
      if (clip >= 0 && static_cast<std::size_t>(clip) < clipRows_.size() &&
          clipRows_[clip] < found->second.size())
        chosen.push_back(found->second[clipRows_[clip]]);
    editVoiceState(host.appData(), name, chosen, false, host.table);
  }
  reread();
  status_ = L"Имя сохранено локально.";
}

void SpeakerRoom::deleteProfile() {
  if (!dialog_) return;
  const LRESULT index = SendDlgItemMessageW(dialog_, speakerControl::profiles, CB_GETCURSEL, 0, 0);
  if (index == CB_ERR) return;
  const LRESULT length = SendDlgItemMessageW(dialog_, speakerControl::profiles, CB_GETLBTEXTLEN, index, 0);
  std::wstring name(length > 0 ? static_cast<std::size_t>(length) : 0, L'\0');
  std::vector<wchar_t> buffer(name.size() + 1);
  SendDlgItemMessageW(dialog_, speakerControl::profiles, CB_GETLBTEXT, index,
                      reinterpret_cast<LPARAM>(buffer.data()));
  name.assign(buffer.data());
  if (!host.ask ||
      host.ask(dialog_, L"Удалить локальный профиль «" + name + L"»?", MB_YESNO | MB_DEFBUTTON2) != IDYES)
    return;
  editVoiceState(host.appData(), utf8(name), std::nullopt, false, host.table);
  reread();
  status_ = L"Профиль удалён.";
}

void SpeakerRoom::refreshDialog() {
  if (!dialog_) return;
  const HWND voices = GetDlgItem(dialog_, speakerControl::voices);
  LRESULT selected = SendMessageW(voices, LB_GETCURSEL, 0, 0);
  SendMessageW(voices, LB_RESETCONTENT, 0, 0);
  if (analysis_) {
    const VoiceNames names = matchVoices(voices_, vectors_, analysis_->stereo);
    const std::size_t rows = speakerNumbers(*analysis_).size() + (analysis_->stereo ? 1 : 0);
    for (std::size_t i = 1; i <= rows; ++i) {
      std::wstring row = L"Спикер " + std::to_wstring(i);
      if (const auto name = names.find(static_cast<int>(i)); name != names.end())
        row += L" · " + utf16(name->second);
      if (analysis_->stereo && i == 1) row += L" · микрофон";
      SendMessageW(voices, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    }
  }

  std::wstring status = status_;
  if (downloading()) {
    status = utf16(speakerDownloadProgress(fetch_.received(), host.table));
  } else if (status.empty()) {
    if (ownWorker())
      status = L"Идёт фоновый анализ голосов…";
    else if (otherModels())
      status = otherModelsResult;
    else if (analysis_ && candidatesAllowed_ && !candidatesDone_)
      status = L"Ищем чистые реплики для профилей…";
    else if (analysis_)
      status = utf16(review_.summary);
    else if (workerRunning())
      status = L"Идёт анализ другой записи.";
    else if (packageDamaged_)
      status = damagedPackage;
    else if (content_ && !content_->sourceSHA256.empty())
      status = L"Установите пакет голосов и нажмите «Анализ».";
    else
      status = L"Для анализа нужен готовый текст WAV.";
  }
  setText(dialog_, speakerControl::status, status);

  fitRows(voices);
  const LRESULT count = SendMessageW(voices, LB_GETCOUNT, 0, 0);
  if (selected == LB_ERR || selected >= count) selected = 0;
  SendMessageW(voices, LB_SETCURSEL, count > 0 ? selected : -1, 0);
  refreshClips();

  const HWND profiles = GetDlgItem(dialog_, speakerControl::profiles);
  SendMessageW(profiles, CB_RESETCONTENT, 0, 0);
  for (const auto& [name, vectors] : voices_.profiles)
    SendMessageW(profiles, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf16(name).c_str()));
  if (!voices_.profiles.empty()) SendMessageW(profiles, CB_SETCURSEL, 0, 0);

  setText(dialog_, speakerControl::report, utf16(review_.report));
  const ActionButton action = actionButton();
  setText(dialog_, speakerControl::analyse, action.caption);
  EnableWindow(GetDlgItem(dialog_, speakerControl::analyse), action.enabled);
  setText(dialog_, speakerControl::install,
          packageDamaged_ ? L"Удалить и установить заново" : L"Установить пакет…");
  EnableWindow(GetDlgItem(dialog_, speakerControl::saveName), analysis_.has_value());
  EnableWindow(GetDlgItem(dialog_, speakerControl::deleteProfile), !voices_.profiles.empty());
  EnableWindow(GetDlgItem(dialog_, speakerControl::install), !workerRunning() && !downloading());
  const HWND download = GetDlgItem(dialog_, speakerControl::download);
  ShowWindow(download, host.packageOrigin.empty() ? SW_HIDE : SW_SHOW);
  setText(dialog_, speakerControl::download, downloading() ? L"Отменить загрузку" : L"Скачать пакет голосов");
  EnableWindow(download, downloading() || !workerRunning());
  placeButtonRow(dialog_, {speakerControl::analyse, speakerControl::install, speakerControl::download});
}

void SpeakerRoom::refreshClips() {
  if (!dialog_) return;
  const HWND list = GetDlgItem(dialog_, speakerControl::clips);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  const LRESULT row = SendDlgItemMessageW(dialog_, speakerControl::voices, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return;
  clipRows_.clear();
  const auto found = clips_.find(static_cast<int>(row) + 1);
  if (found == clips_.end()) return;
  for (std::size_t i = 0; i < found->second.size(); ++i) clipRows_.push_back(i);
  std::stable_sort(clipRows_.begin(), clipRows_.end(), [&](std::size_t a, std::size_t b) {
    return found->second[a].start < found->second[b].start;
  });
  for (const std::size_t index : clipRows_) {
    const VoiceInterval& clip = found->second[index];
    std::string text = timestamp(clip.start) + " — " + timestamp(clip.end);
    if (content_)
      for (const Segment& segment : content_->segments)
        if (segment.source != "microphone" && segment.start < clip.end && segment.end > clip.start) {
          text += " · " + segment.text;
          break;
        }
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf16(text).c_str()));
  }
}

}  // namespace purrnote
