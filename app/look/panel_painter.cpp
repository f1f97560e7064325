// The panel's painting: layout of texts and shapes in 96-DPI units, per view.
#include "app/look/panel_painter.h"

#include <algorithm>
#include <cmath>

#include "app/look/row_geometry.h"

namespace purrnote {

namespace {

constexpr int workRowRight = 471;

void paintCat(const Canvas& canvas, const PanelLook& look, const Artwork& artwork) {
  Gdiplus::Graphics graphics(canvas.dc());
  const RECT cell = canvas.rect(20, 16, 62, 58);
  drawCatCell(graphics, artwork.panelAtlas, look.cat, 84, 84,
              Gdiplus::Rect(cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top));
}

void paintSettings(const Canvas& canvas, const PanelLook& look) {
  const Palette& p = canvas.palette();
  canvas.text(21, 108, 280, 22, L"Настройки", 14, FW_BOLD);
  canvas.text(21, 134, 280, 20, L"Язык распознавания", 13, FW_NORMAL, p.secondaryText);
  // The fast model finds the language itself: the setting below does not reach it.
  if (look.fastModel) canvas.text(200, 136, 112, 18, L"не для Parakeet", 11, FW_NORMAL, p.accent, Align::right);
  canvas.text(325, 134, 280, 20, L"Тема", 13, FW_NORMAL, p.secondaryText);
  canvas.text(21, 193, 280, 22, L"Папки записи", 14, FW_BOLD);
  for (int i = 0; i < 2; ++i) {
    const int top = 215 + 42 * i;
    canvas.shape(20, top, 616, top + 38, p.surface, p.border, 13);
    canvas.text(32, top + 2, 280, 16, look.destinationNames[i], 13, FW_BOLD);
    const std::wstring& path = look.destinationPaths[i];
    canvas.text(32, top + 18, 280, 16, path.empty() ? L"Папка не настроена" : path, 11, FW_NORMAL,
                p.secondaryText);
  }
  canvas.text(21, 298, 280, 22, L"Инструменты", 14, FW_BOLD);
  canvas.fill(20, 395, 616, 396, p.border);
  // Right-aligned up to the device button; the room on the left keeps it whole at 150 %.
  canvas.text(200, 403, 226, 27, look.modelState, 13, FW_NORMAL, p.secondaryText, Align::right);
  if (!look.modelShown) return;
  if (look.modelChoice) {
    // The choice's buttons stand in the title's place; a line says what the chosen one does
    // differently.
    canvas.shape(20, 443, 616, 597, p.surface, p.border, 15);
    canvas.text(30, 479, 460, 20, look.modelPath, 12, FW_NORMAL, p.secondaryText);
    canvas.text(30, 503, 576, 20, look.modelDifference, 12, FW_NORMAL, p.text);
    canvas.text(30, 527, 576, 20, look.modelLine, 12, FW_NORMAL, p.secondaryText);
    return;
  }
  canvas.shape(20, 443, 616, 569, p.surface, p.border, 15);
  canvas.text(30, 446, 576, 24, L"Whisper Large V3 Turbo Q5 · 574 МБ", 13, FW_BOLD, p.accent);
  canvas.text(30, 473, 460, 24, look.modelPath, 12, FW_NORMAL, p.secondaryText);
  canvas.text(30, 501, 576, 24, look.modelLine, 12, FW_NORMAL, p.secondaryText);
}

void paintSourceCard(const Canvas& canvas, const PanelLook& look, int index) {
  const Palette& p = canvas.palette();
  const int top = 145 + 66 * index;
  const SourceCardLook& card = look.sources[index];
  canvas.shape(20, top, 616, top + 58, p.surface, p.border, 21);
  canvas.text(64, top + 6, 118, 18, look.sourceNames[index], 12);
  canvas.text(69, top + 28, 176, 18, card.device, 12, FW_NORMAL, p.secondaryText);
  canvas.shape(250, top + 13, 521, top + 18, p.border, p.border, 5);
  const int fill = std::min(521, 250 + static_cast<int>(std::clamp(card.level, 0.0, 1.0) * 550));
  if (fill > 250) canvas.shape(250, top + 13, fill, top + 18, p.accent, p.accent, 5);
  const COLORREF colour = toneColour(card.status.tone, p);
  canvas.text(250, top + 28, 265, 18, card.status.text, 12, FW_NORMAL, colour);
  canvas.symbol(card.confirmed ? Icon::confirmed : Icon::unconfirmed, 537, top + 9, 14, colour);
}

void paintRows(const Canvas& canvas, const PanelLook& look) {
  const Palette& p = canvas.palette();
  canvas.fill(20, 344, 616, 345, p.border);
  canvas.text(22, 347, 155, 20, L"Последние записи", 14, FW_BOLD);
  if (look.separateWork) {
    canvas.text(181, 347, 125, 17, look.separateWork->title, 12, FW_NORMAL, p.secondaryText);
    drawWorkProgress(canvas, 347, 310, look.separateWork->work);
  }
  if (look.rows.empty()) {
    canvas.text(25, historyTop, 400, 24, L"Нет завершённых записей", 13, FW_NORMAL, p.secondaryText);
    return;
  }
  for (size_t i = 0; i < look.rows.size(); ++i) {
    const HistoryRowLook& row = look.rows[i];
    const int y = historyRowTop(static_cast<int>(i));
    canvas.text(22, y, 114, 17, row.title, 12);
    canvas.text(139, y, 114, 17, row.date, 12, FW_NORMAL, p.secondaryText);
    canvas.text(256, y, 56, 17, row.folder, 12, FW_NORMAL, p.secondaryText);
    if (row.work)
      drawWorkProgress(canvas, y, 359, *row.work);
    else
      canvas.text(315, y, 156, 17, row.label, 12, FW_NORMAL, row.ready ? readyGreen(p) : p.secondaryText,
                  Align::right);
  }
}

void paintChoice(const Canvas& canvas, const ChoiceLook& choice) {
  const Palette& p = canvas.palette();
  canvas.shape(141, 216, 495, 424, p.surface, p.border, 22);
  canvas.text(157, 231, 321, 31, choice.titleStep ? L"Название встречи" : L"Куда сохранить запись?", 16,
              FW_BOLD);
  if (choice.titleStep) canvas.text(157, 262, 321, 20, choice.folderName, 12, FW_NORMAL, p.secondaryText);
  if (choice.countdown) {
    std::wstring text = L"Автостарт через " + std::to_wstring(*choice.countdown) + L" с";
    if (!choice.titleStep) text += L" · " + choice.folderName;
    canvas.text(157, choice.titleStep ? 333 : 404, 321, 18, text, 12, FW_NORMAL, p.secondaryText,
                Align::centre);
  } else if (choice.titleStep) {
    canvas.text(157, 333, 321, 18, L"Enter — начать запись", 12, FW_NORMAL, p.secondaryText, Align::centre);
  }
}

}  // namespace

void paintPanel(const Canvas& canvas, const PanelLook& look, const Artwork& artwork) {
  const Palette& p = canvas.palette();
  const int height = look.height();
  canvas.fill(0, 0, panelWidth, height, p.background);
  canvas.shape(23, 68, 613, 92, p.band, p.band, 11);
  paintCat(canvas, look, artwork);
  canvas.text(72, 16, 220, 22, L"Purrnote", 18, FW_BOLD);
  canvas.text(72, 37, 238, 17, look.stateLine, 12, FW_NORMAL, p.secondaryText);
  canvas.text(504, 20, 112, 32, look.elapsed, 24, FW_NORMAL, p.secondaryText, Align::right);
  if (look.settingsView) {
    paintSettings(canvas, look);
  } else {
    canvas.text(22, 109, 300, 22, L"Источники звука", 14, FW_BOLD);
    paintSourceCard(canvas, look, 0);
    paintSourceCard(canvas, look, 1);
    paintRows(canvas, look);
  }
  const bool tall = height == 640;
  canvas.text(22, tall ? 572 : 430, 577, 20, look.status, 12, FW_NORMAL, p.accent);
  canvas.fill(20, tall ? 597 : 455, 616, (tall ? 597 : 455) + 1, p.border);
  canvas.text(22, tall ? 604 : 462, 475, 23, aboutLine(), 12, FW_NORMAL, p.secondaryText);
  if (!look.settingsView && look.choice.open) paintChoice(canvas, look.choice);
}

int workMarkerStart(int from, std::uint64_t now) {
  const int g = static_cast<int>((now / 150) % 30);
  return from + std::min(g, 30 - g) * (workRowRight - 28 - from) / 15;
}

void drawWorkProgress(const Canvas& canvas, int y, int x, const WorkProgressLook& work) {
  const Palette& p = canvas.palette();
  canvas.text(x, y, workRowRight - x, 13, work.caption, 11, FW_SEMIBOLD, p.accent, Align::right);
  canvas.shape(x, y + 14, workRowRight, y + 17, p.border, p.border, 3);
  const int fill = static_cast<int>((workRowRight - x) * std::clamp(work.fraction, 0.0, 1.0));
  if (fill > 0) canvas.shape(x, y + 14, x + fill, y + 17, p.accent, p.accent, 3);
  if (work.marker && workRowRight - x - fill >= 29) {
    const int start = workMarkerStart(x + fill, work.now);
    canvas.shape(start, y + 14, start + 28, y + 17, p.accent, p.accent, 3);
  }
}

COLORREF recordButtonFill(const Palette& palette, bool recording) {
  return recording ? recordingRed : palette.accent;
}

void paintRecordIcon(HDC dc, int width, int height, COLORREF background, const Png& atlas, CatFrame frame) {
  if (width <= 0 || height <= 0) return;
  Gdiplus::Bitmap buffer(width, height, PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics graphics(&buffer);
    graphics.Clear(Gdiplus::Color(255, GetRValue(background), GetGValue(background), GetBValue(background)));
    drawCatCell(graphics, atlas, frame, 120, 90, Gdiplus::Rect(0, 0, width, height));
  }
  Gdiplus::Graphics target(dc);
  target.DrawImage(&buffer, 0, 0, width, height);
}

}  // namespace purrnote
