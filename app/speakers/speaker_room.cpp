#include "app/speakers/speaker_room.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <set>
#include <utility>

#include "app/transcript/transcript_look.h"
#include "speakers/diarization.h"
#include "speakers/engine_install.h"
#include "speakers/package_download.h"
#include "speakers/voice_profiles.h"
#include "foundation/errors.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

constexpr int dialogResource = 201;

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
}

void SpeakerRoom::finishWorker() {
  if (!worker_.valid() || WaitForSingleObject(worker_.get(), 0) != WAIT_OBJECT_0) return;
  DWORD code = 1;
  if (!GetExitCodeProcess(worker_.get(), &code)) code = 1;
  worker_.reset();
  workerJob_.reset();
  if (workerAudio_ == audio_ && content_) {
    reload(audio_, native_, content_);
    if (workerCancelled_)
      status_ = L"Анализ голосов отменён.";
    // An exit code of 0 proves nothing by itself (a killed worker can read as 0 under Wine):
    // only a result that reads back is a success.
    else if (code != 0 || (!analysis_ && status_.empty()))
      status_ = L"Анализ не завершён. Проверьте пакет модели и доступ к файлам записи.";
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
      if (!threadError_.empty()) status_ = utf16(threadError_);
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

INT_PTR CALLBACK SpeakerRoom::dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    auto* room = reinterpret_cast<SpeakerRoom*>(lParam);
    room->dialog_ = window;
    room->candidatesAllowed_ = true;
    SendDlgItemMessageW(window, speakerControl::name, EM_LIMITTEXT, 64, 0);
    room->applyTheme();
    room->refreshDialog();
    return TRUE;
  }
  auto* room = reinterpret_cast<SpeakerRoom*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!room) return FALSE;
  switch (message) {
    case WM_COMMAND: room->command(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_CLOSE: DestroyWindow(window); return TRUE;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: return room->controlColours(reinterpret_cast<HDC>(wParam), false);
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT: return room->controlColours(reinterpret_cast<HDC>(wParam), true);
    case WM_DESTROY:
      room->dialog_ = nullptr;
      room->windowBrush_.reset();
      room->fieldBrush_.reset();
      return TRUE;
    default: return FALSE;
  }
}

void SpeakerRoom::command(int id, int notification) {
  try {
    switch (id) {
      case speakerControl::voices:
        if (notification == LBN_SELCHANGE) refreshClips();
        return;
      case speakerControl::analyse: workerRunning() ? cancelWorker() : startWorker(); break;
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
  const TranscriptColors colours = transcriptColors(palette);
  textColour_ = colours.text;
  windowColour_ = colours.window;
  fieldColour_ = colours.editor;
  windowBrush_.reset(CreateSolidBrush(windowColour_));
  fieldBrush_.reset(CreateSolidBrush(fieldColour_));
  // Windows 10 20H1 and later read attribute 20 for a dark title bar; older ones ignore it.
  const BOOL dark = palette != 0;
  DwmSetWindowAttribute(dialog_, 20, &dark, sizeof(dark));
}

INT_PTR SpeakerRoom::controlColours(HDC dc, bool field) {
  SetTextColor(dc, textColour_);
  SetBkColor(dc, field ? fieldColour_ : windowColour_);
  return reinterpret_cast<INT_PTR>(field ? fieldBrush_.get() : windowBrush_.get());
}

void SpeakerRoom::installPackage() {
  const std::filesystem::path file = host.pickPackage ? host.pickPackage(dialog_) : std::filesystem::path();
  if (file.empty()) return;
  installSpeakerModels(file, host.appData(), host.table);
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
  if (failure->empty())
    status_ = L"Локальная модель голосов установлена.";
  else
    status_ = fetch_.cancelling() ? L"Загрузка пакета голосов отменена." : utf16(*failure);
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
      if (clip >= 0 && static_cast<std::size_t>(clip) < found->second.size())
        chosen.push_back(found->second[clip]);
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
    if (workerRunning())
      status = L"Идёт фоновый анализ голосов…";
    else if (analysis_)
      status = utf16(review_.summary);
    else if (content_ && !content_->sourceSHA256.empty())
      status = L"Установите пакет голосов и нажмите «Анализ».";
    else
      status = L"Для анализа нужен готовый текст WAV.";
    if (analysis_ && candidatesAllowed_ && !candidatesDone_) status = L"Ищем чистые реплики для профилей…";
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
  setText(dialog_, speakerControl::analyse, workerRunning() ? L"Отменить" : L"Анализ");
  const std::wstring extension = std::filesystem::path(audio_).extension().wstring();
  const bool wav = CompareStringOrdinal(extension.c_str(), -1, L".wav", -1, TRUE) == CSTR_EQUAL;
  EnableWindow(GetDlgItem(dialog_, speakerControl::analyse),
               workerRunning() ||
                   (!downloading() && !analysis_ && content_ && !content_->sourceSHA256.empty() && wav));
  EnableWindow(GetDlgItem(dialog_, speakerControl::saveName), analysis_.has_value());
  EnableWindow(GetDlgItem(dialog_, speakerControl::deleteProfile), !voices_.profiles.empty());
  EnableWindow(GetDlgItem(dialog_, speakerControl::install), !workerRunning() && !downloading());
  const HWND download = GetDlgItem(dialog_, speakerControl::download);
  ShowWindow(download, host.packageOrigin.empty() ? SW_HIDE : SW_SHOW);
  setText(dialog_, speakerControl::download, downloading() ? L"Отменить загрузку" : L"Скачать пакет голосов");
  EnableWindow(download, downloading() || !workerRunning());
}

void SpeakerRoom::refreshClips() {
  if (!dialog_) return;
  const HWND list = GetDlgItem(dialog_, speakerControl::clips);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  SendMessageW(list, LB_SETHORIZONTALEXTENT, 0, 0);
  const LRESULT row = SendDlgItemMessageW(dialog_, speakerControl::voices, LB_GETCURSEL, 0, 0);
  if (row == LB_ERR) return;
  const auto found = clips_.find(static_cast<int>(row) + 1);
  if (found == clips_.end()) return;
  for (const VoiceInterval& clip : found->second) {
    std::string text = timestamp(clip.start) + " — " + timestamp(clip.end);
    if (content_)
      for (const Segment& segment : content_->segments)
        if (segment.source != "microphone" && segment.start < clip.end && segment.end > clip.start) {
          text += " · " + segment.text;
          break;
        }
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf16(text).c_str()));
  }
  fitRows(list);
}

}  // namespace purrnote
