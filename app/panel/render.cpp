// The App's drawing: its state turned into the panel's look, the cat's frame, the owner-drawn
// buttons, the name box's colours and the snapshot.
#include <algorithm>

#include "app/look/snapshot_file.h"
#include "app/panel/app.h"
#include "app/queue/queue_rules.h"
#include "capture/wav_header.h"
#include "storage/files.h"
#include "storage/model.h"

namespace purrnote {

namespace {

bool clientAreaAnimation() {
  BOOL on = TRUE;
  // Without an answer the cat keeps moving.
  if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0)) return true;
  return on != FALSE;
}

}  // namespace

WorkProgressLook App::workProgress() const {
  WorkProgressLook work;
  if (!queue_.rules().active) return work;
  double expected = 0;
  // A finished recording's length is known before the pipeline has read it all.
  if (const std::shared_ptr<Recording>& recording = queue_.rules().active->recording;
      recording && recording->stopped && recording->saved)
    expected = static_cast<double>(recording->framesWritten.load()) / recordingRate;
  const WorkView shown = queue_.worker().view(ProgressClock::now(), expected);
  work.caption =
      shown.cancelling ? L"Отменяем…" : progressCaption(shown.progress, shown.display, shown.paused);
  work.fraction = shown.display.fraction;
  work.marker = !shown.cancelling && !shown.paused && !shown.display.stalled && !shown.display.hasRemaining &&
                shown.progress.phase == recognisingPhase && clientAreaAnimation();
  work.now = GetTickCount64();
  return work;
}

const Palette& App::palette() const {
  return paletteFor(settings_.theme, systemUsesLightTheme());
}

CatFrame App::catFrameAt(std::uint64_t now, bool animate) const {
  CatSignals signals;
  signals.sources = recorder_.capture().sources.load();
  signals.unavailable = recorder_.capture().failed.load();
  signals.probing = recorder_.state().capturing ? -1 : recorder_.capture().checkSource.load();
  signals.lastSound = {recorder_.capture().lastSound[0].load(), recorder_.capture().lastSound[1].load()};
  signals.online = settings_.pcSound;
  signals.recording = recorder_.state().recordingOrResuming();
  signals.decoding = channelDecoding(queue_.rules().active.has_value(), queue_.worker().paused(),
                                     queue_.worker().cancelling(), currentProgress());
  return purrnote::catFrameAt(signals, now, animate);
}

void App::updateCatFrame(std::uint64_t now) {
  // A recognition that runs with animations switched off keeps its mouth still.
  const bool jobRunning = queue_.rules().active && !queue_.worker().paused() && !queue_.worker().cancelling();
  const CatFrame frame = catFrameAt(now, !jobRunning || clientAreaAnimation());
  if (frame == window_.catFrame()) return;
  window_.catFrame() = frame;
  const RECT cell = scaledCatRect();
  InvalidateRect(window_.handle(), &cell, FALSE);
  window_.recordIcon().show(window_.catFrame(),
                            recordButtonFill(palette(), recorder_.state().recordingOrResuming()));
}

RECT App::scaledCatRect() const {
  const PanelRect cell = scaledRect({20, 16, 62, 58}, window_.state().dpi);
  return {cell.left, cell.top, cell.right, cell.bottom};
}

PanelLook App::look() const {
  PanelLook look;
  look.palette = &palette();
  look.dpi = window_.state().dpi;
  look.settingsView = window_.state().settingsView;
  look.modelShown = window_.state().modelExpanded;
  look.cat = window_.catFrame();
  const bool recording = recorder_.state().capturing;
  const bool waiting = recorder_.state().resumeDeadline != 0;
  look.stateLine = stateLine(waiting, recording, queue_.rules().active.has_value());
  const std::uint64_t frames =
      recorder_.state().recording ? recorder_.state().recording->framesWritten.load() : 0;
  look.elapsed = elapsedText(static_cast<unsigned>(frames / 24000));
  look.status = window_.state().status;
  for (int i = 0; i < 2; ++i) {
    look.destinationNames[i] = destinationNames[i];
    const std::filesystem::path& folder = settings_.destinations[i];
    look.destinationPaths[i] = folder.empty() ? std::wstring() : displayPath(folder);
  }
  const ModelChoice model = queue_.chosen(settings_);
  look.modelState = modelStateText(settings_.modelDisabled, queue_.accepts(settings_));
  look.modelPath = displayPath(model.path);
  look.modelLine = modelCardLine();
  look.modelChoice = queue_.offersChoice();
  look.fastModel = queue_.fastModel(settings_);
  look.modelDifference = modelDifferenceText(model.identity.kind);

  const std::uint32_t sources = recorder_.capture().sources.load();
  const std::uint32_t failed = recorder_.capture().failed.load();
  const std::uint32_t heard = recorder_.capture().heard.load();
  const int probing = recorder_.state().capturing ? -1 : recorder_.capture().checkSource.load();
  const std::uint32_t gaps = recorder_.state().recording ? recorder_.state().recording->gaps.load() : 0;
  for (int i = 0; i < 2; ++i) {
    const std::uint32_t bit = 1u << i;
    SourceFacts facts;
    facts.switchedOff = !(sources & bit) || (i == pcSoundIndex && !settings_.pcSound);
    facts.unavailable = failed & bit;
    facts.gaps = gaps & (i == microphoneIndex ? microphoneGap : systemSoundGap);
    facts.purringFailed = i == pcSoundIndex && window_.state().purringFailed;
    facts.probing = probing == i;
    facts.signal = heard & bit;
    facts.waitingForSource = waiting;
    facts.recording = recording;
    SourceCardLook& card = look.sources[i];
    card.device = i == microphoneIndex ? window_.state().microphoneLabel : L"Системное аудио";
    card.level = recorder_.capture().levels[i].load();
    card.status = sourceStatus(facts);
    card.confirmed = facts.signal && !facts.switchedOff;
  }

  const bool usable = modelUsable();
  const int active = activeHistoryIndex();
  const std::vector<Row>& rows = recent_.rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    const RowState state = rowState(row, usable);
    // The active job's row shows its work row instead of a label.
    const bool working = static_cast<int>(i) == active;
    const std::wstring label = row.path == recent_.movingRecording() ? L"Переносим…" : rowStateLabel(state);
    look.rows.push_back({displayTitle(row), row.date, row.folderLabel, working ? std::wstring() : label,
                         state == RowState::ready, working ? std::optional(workProgress()) : std::nullopt});
  }
  if (queue_.rules().active && active < 0)
    look.separateWork = SeparateWorkLook{queue_.rules().active->title(), workProgress()};

  look.choice.open = recorder_.state().choiceOpen;
  look.choice.titleStep = recorder_.state().chosenDestination >= 0;
  const int shownDestination =
      look.choice.titleStep ? recorder_.state().chosenDestination : settings_.lastDestination;
  look.choice.folderName = destinationNames[std::clamp(shownDestination, 0, 1)];
  if (recorder_.state().startDeadline != 0) {
    const std::uint64_t now = GetTickCount64();
    const std::uint64_t left =
        recorder_.state().startDeadline > now ? recorder_.state().startDeadline - now : 0;
    look.choice.countdown = static_cast<unsigned>((left + 999) / 1000);
  }
  return look;
}

ButtonContext App::buttonContext() const {
  ButtonContext context;
  context.online = settings_.pcSound;
  context.fastModel = queue_.fastModel(settings_);
  context.settingsView = window_.state().settingsView;
  context.recording = recorder_.state().recordingOrResuming();
  context.chosenDestination = recorder_.state().chosenDestination;
  context.sources = recorder_.capture().sources.load();
  context.probing = recorder_.state().capturing ? -1 : recorder_.capture().checkSource.load();
  context.paused = queue_.worker().paused();
  for (int i = 0; i < 2; ++i) {
    context.destinationNames[i] = destinationNames[i];
    const std::filesystem::path& folder = settings_.destinations[i];
    context.destinationPaths[i] = folder.empty() ? std::wstring() : displayPath(folder);
  }
  return context;
}

void App::render(HDC dc, const RECT&) {
  const PanelLook current = look();
  const Canvas canvas(dc, current.dpi, *current.palette, window_.fonts());
  paintPanel(canvas, current, window_.artwork());
  if (current.settingsView || current.choice.open) return;
  renderHistoryNotes(canvas);
}

void App::ownerDraw(const DRAWITEMSTRUCT& item) {
  const int length = GetWindowTextLengthW(item.hwndItem);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item.hwndItem, text.data(), length + 1)));
  const int id = static_cast<int>(item.CtlID);
  ButtonState button;
  button.style = buttonStyle(id);
  button.width = item.rcItem.right - item.rcItem.left;
  button.height = item.rcItem.bottom - item.rcItem.top;
  button.text = text;
  button.selected = item.itemState & ODS_SELECTED;
  button.focused = (item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT);
  POINT origin{};
  SetViewportOrgEx(item.hDC, item.rcItem.left, item.rcItem.top, &origin);
  paintButton(Canvas(item.hDC, window_.state().dpi, palette(), window_.fonts()), button, buttonContext());
  SetViewportOrgEx(item.hDC, origin.x, origin.y, nullptr);
  if (id == control::record)
    window_.recordIcon().show(window_.catFrame(),
                              recordButtonFill(palette(), recorder_.state().recordingOrResuming()));
}

LRESULT App::controlColours(HDC dc, COLORREF fill) {
  SetTextColor(dc, palette().text);
  SetBkColor(dc, fill);
  SetDCBrushColor(dc, fill);
  return reinterpret_cast<LRESULT>(GetStockObject(DC_BRUSH));
}

void App::drawEverything(HDC dc) {
  const PanelLook current = look();
  render(dc, {});
  for (const auto& [id, window] : window_.state().controls) {
    // The style, not IsWindowVisible: a snapshot run never shows the panel itself.
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & BS_TYPEMASK) != BS_OWNERDRAW) continue;
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, window_.handle(), reinterpret_cast<POINT*>(&rect), 2);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_BUTTON;
    item.CtlID = static_cast<UINT>(id);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = window;
    item.hDC = dc;
    item.rcItem = rect;
    ownerDraw(item);
    if (id == control::record) {
      POINT origin{};
      SetViewportOrgEx(dc, rect.left + MulDiv(recordIconRect.left, current.dpi, 96),
                       rect.top + MulDiv(recordIconRect.top, current.dpi, 96), &origin);
      paintRecordIcon(dc, MulDiv(recordIconRect.right - recordIconRect.left, current.dpi, 96),
                      MulDiv(recordIconRect.bottom - recordIconRect.top, current.dpi, 96),
                      recordButtonFill(*current.palette, recorder_.state().recordingOrResuming()),
                      window_.artwork().recordAtlas, window_.catFrame());
      SetViewportOrgEx(dc, origin.x, origin.y, nullptr);
    }
  }
}

void App::snapshot(const std::filesystem::path& path) {
  PanelBitmap bitmap(MulDiv(panelWidth, window_.state().dpi, 96),
                     MulDiv(panelClientHeight(view()), window_.state().dpi, 96));
  drawEverything(bitmap.dc());
  saveBmp(path, bitmap);
}

}  // namespace purrnote
