// The owner-drawn buttons: face colours by identifier and state, then icon and caption.
#include "app/look/panel_painter.h"

#include "app/panel/panel_layout.h"

namespace purrnote {

namespace {

bool rowAction(int id) {
  return control::isHistoryRow(id);
}
bool pauseItem(int id) {
  return id == control::pauseJob || control::isHistoryPause(id);
}
bool cancelItem(int id) {
  return id == control::cancelJob || control::isHistoryCancel(id);
}

bool onSurface(int id) {
  return (id >= 204 && id <= 208) || (id >= 210 && id <= 212) || (id >= 216 && id <= 219) ||
         (id >= 225 && id <= 227) || id == 236;
}

bool flatItem(int id) {
  return id == 213 || id == 224 || id == 231 || id == 232 || id == 234;
}

struct Face {
  COLORREF fill;
  COLORREF border;
  COLORREF text;
  int radius = 11;
};

Face faceOf(const ButtonState& button, const ButtonContext& context, const Palette& p) {
  const int id = button.id;
  if (id == 202 || id == 203) {
    const bool current = (id == 202) == context.online;
    return {current ? p.accentTint : p.surface, current ? p.accent : p.border, p.text};
  }
  if (id == 200 || id == 201) {
    const COLORREF fill = (id == 201) == context.settingsView ? p.selectedBand : p.band;
    return {fill, fill, p.text};
  }
  if (id == 209) {
    const COLORREF fill = recordButtonFill(p, context.recording);
    const bool lightBackground = p.background == palettes::light.background;
    return {fill, fill, context.recording || lightBackground ? white : darkCaption, 22};
  }
  if ((id == 210 || id == 211) && id - 210 == context.chosenDestination)
    return {p.accentTint, p.accent, p.text};
  if (flatItem(id)) return {p.background, p.background, id == 224 ? p.accent : p.secondaryText};
  if (id == 204 || id == 205) {
    const bool on = context.sources & (1u << (id - 204));
    return {p.band, p.band, on ? p.accent : disabledSourceColour(p)};
  }
  if (id == 206) return {p.band, p.band, p.secondaryText};
  return {p.band, p.band, p.text};
}

Icon toolIcon(int id) {
  switch (id) {
    case 221: return Icon::folder;
    case 222: return Icon::document;
    case 223: return Icon::download;
    default: return Icon::waveform;
  }
}

// Where the caption starts; 0 centres it.
int captionOffset(int id) {
  if (id == 214 || id == 215 || id == 233) return 12;
  if (id >= 220 && id <= 223) return 29;
  if (id == 224) return 20;
  if (id == 231 || id == 232 || id == 234) return 2;
  if (id == 216 || id == 217) return 13;
  if (id == 218 || id == 219) return 9;
  return 0;
}

int captionSize(int id) {
  if (id == 209) return 14;
  if (rowAction(id)) return 11;
  return 13;
}

std::wstring_view captionOf(const ButtonState& button, const ButtonContext& context) {
  // The copy-path buttons are too narrow for their full name, which stays their accessible text.
  if (button.id == 218 || button.id == 219) return L"Путь к записи";
  if (pauseItem(button.id)) return context.paused ? L"▶" : L"Ⅱ";
  if (cancelItem(button.id)) return L"×";
  if (button.id == 230) return L"Открыть";
  return button.text;
}

}  // namespace

void paintButton(const Canvas& canvas, const ButtonState& button, const ButtonContext& context) {
  const Palette& p = canvas.palette();
  const int id = button.id;
  // The painter works in 96-DPI units; the item's size arrives in pixels.
  const int width = MulDiv(button.width, 96, canvas.px(96));
  const int height = MulDiv(button.height, 96, canvas.px(96));
  canvas.fill(0, 0, width, height, onSurface(id) ? p.surface : p.background);

  Face face = faceOf(button, context, p);
  if (button.selected && id != 209) face.fill = p.accentTint;
  if (button.focused) face.border = p.text;
  canvas.shape(0, 0, width, height, face.fill, face.border, face.radius);

  const auto centred = [&](Icon icon, int size, COLORREF colour, bool crossed) {
    canvas.symbol(icon, (width - size) / 2, (height - size) / 2, size, colour, crossed);
  };
  switch (id) {
    case 204: centred(Icon::microphone, 19, face.text, !(context.sources & 1u)); return;
    case 205: centred(Icon::speaker, 20, face.text, !(context.sources & 2u) || !context.online); return;
    case 206: centred(Icon::chevron, 12, face.text, false); return;
    case 207:
    case 208: centred(context.probing == id - 207 ? Icon::stop : Icon::play, 18, face.text, false); return;
    case 213: centred(Icon::power, 16, face.text, false); return;
    case 209:
      canvas.text(73, 0, width - 73 - 14, height, button.text, 14, FW_SEMIBOLD, face.text);
      canvas.text(73, 0, width - 73 - 14, height, L"Ctrl+Alt+R", 11, FW_NORMAL, face.text, Align::right);
      return;
    case 210:
    case 211: {
      const int index = id - 210;
      canvas.symbol(Icon::folder, 11, 15, 19, p.accent);
      canvas.text(39, 6, 274, 22, context.destinationNames[index], 14, FW_SEMIBOLD, face.text);
      const std::wstring& path = context.destinationPaths[index];
      canvas.text(39, 27, 274, 16, path.empty() ? L"Папка не настроена" : path, 11, FW_NORMAL,
                  p.secondaryText);
      return;
    }
    default: break;
  }
  if (id >= 220 && id <= 224)
    canvas.symbol(toolIcon(id), id == 224 ? 2 : 11, (height - 15) / 2, 15, face.text);
  const bool chevron = id == 214 || id == 215 || id == 233;
  if (chevron) canvas.symbol(Icon::chevron, width - 10 - 11, 7, 11, p.secondaryText);
  const int offset = captionOffset(id);
  const int right = chevron ? width - 10 - 11 - 4 : width - offset;
  const int weight = id == 224 ? FW_SEMIBOLD : FW_NORMAL;
  canvas.text(offset, 0, right - offset, height, captionOf(button, context), captionSize(id), weight,
              face.text, offset ? Align::left : Align::centre);
}

}  // namespace purrnote
