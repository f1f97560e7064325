// The owner-drawn buttons: face colours by style and state, then icon and caption.
#include "app/look/panel_painter.h"

namespace purrnote {

namespace {

struct Face {
  COLORREF fill;
  COLORREF border;
  COLORREF text;
  int radius = 11;
};

Face faceOf(const ButtonStyle& style, const ButtonContext& context, const Palette& p) {
  switch (style.look) {
    case ButtonLook::mode:
    case ButtonLook::modelChoice: {
      const bool first = style.look == ButtonLook::mode ? context.online : !context.fastModel;
      const bool current = (style.slot == 0) == first;
      return {current ? p.accentTint : p.surface, current ? p.accent : p.border, p.text};
    }
    case ButtonLook::tab: {
      const COLORREF fill = (style.slot == 1) == context.settingsView ? p.selectedBand : p.band;
      return {fill, fill, p.text};
    }
    case ButtonLook::record: {
      const COLORREF fill = recordButtonFill(p, context.recording);
      const bool lightBackground = p.background == palettes::light.background;
      return {fill, fill, context.recording || lightBackground ? white : darkCaption, 22};
    }
    case ButtonLook::destination:
      if (style.slot == context.chosenDestination) return {p.accentTint, p.accent, p.text};
      break;
    case ButtonLook::power:
    case ButtonLook::header: return {p.background, p.background, p.secondaryText};
    case ButtonLook::section: return {p.background, p.background, p.accent};
    case ButtonLook::source: {
      const bool on = context.sources & (1u << style.slot);
      return {p.band, p.band, on ? p.accent : disabledSourceColour(p)};
    }
    case ButtonLook::menu: return {p.band, p.band, p.secondaryText};
    default: break;
  }
  return {p.band, p.band, p.text};
}

Icon iconOf(ButtonIcon icon) {
  switch (icon) {
    case ButtonIcon::folder: return Icon::folder;
    case ButtonIcon::document: return Icon::document;
    case ButtonIcon::download: return Icon::download;
    default: return Icon::waveform;
  }
}

std::wstring_view captionOf(const ButtonStyle& style, const ButtonState& button,
                            const ButtonContext& context) {
  if (style.look == ButtonLook::pause) return context.paused ? L"▶" : L"Ⅱ";
  if (style.look == ButtonLook::cancel) return L"×";
  if (style.caption) return style.caption;
  return button.text;
}

}  // namespace

void paintButton(const Canvas& canvas, const ButtonState& button, const ButtonContext& context) {
  const Palette& p = canvas.palette();
  const ButtonStyle& style = button.style;
  // The painter works in 96-DPI units; the item's size arrives in pixels.
  const int width = MulDiv(button.width, 96, canvas.px(96));
  const int height = MulDiv(button.height, 96, canvas.px(96));
  canvas.fill(0, 0, width, height, style.onSurface ? p.surface : p.background);

  Face face = faceOf(style, context, p);
  if (button.selected && style.look != ButtonLook::record) face.fill = p.accentTint;
  if (button.focused) face.border = p.text;
  canvas.shape(0, 0, width, height, face.fill, face.border, face.radius);

  const auto centred = [&](Icon icon, int size, COLORREF colour, bool crossed) {
    canvas.symbol(icon, (width - size) / 2, (height - size) / 2, size, colour, crossed);
  };
  switch (style.look) {
    case ButtonLook::source: {
      const bool off = !(context.sources & (1u << style.slot));
      if (style.slot == 0)
        centred(Icon::microphone, 19, face.text, off);
      else
        centred(Icon::speaker, 20, face.text, off || !context.online);
      return;
    }
    case ButtonLook::menu: centred(Icon::chevron, 12, face.text, false); return;
    case ButtonLook::check:
      centred(context.probing == style.slot ? Icon::stop : Icon::play, 18, face.text, false);
      return;
    case ButtonLook::power: centred(Icon::power, 16, face.text, false); return;
    case ButtonLook::record:
      canvas.text(73, 0, width - 73 - 14, height, button.text, 14, FW_SEMIBOLD, face.text);
      canvas.text(73, 0, width - 73 - 14, height, L"Ctrl+Alt+R", 11, FW_NORMAL, face.text, Align::right);
      return;
    case ButtonLook::destination: {
      const auto index = static_cast<std::size_t>(style.slot);
      canvas.symbol(Icon::folder, 11, 15, 19, p.accent);
      canvas.text(39, 6, 274, 22, context.destinationNames[index], 14, FW_SEMIBOLD, face.text);
      const std::wstring& path = context.destinationPaths[index];
      canvas.text(39, 27, 274, 16, path.empty() ? L"Папка не настроена" : path, 11, FW_NORMAL,
                  p.secondaryText);
      return;
    }
    default: break;
  }
  const bool section = style.look == ButtonLook::section;
  if (style.icon != ButtonIcon::none)
    canvas.symbol(iconOf(style.icon), section ? 2 : 11, (height - 15) / 2, 15, face.text);
  const bool chevron = style.look == ButtonLook::dropdown;
  if (chevron) canvas.symbol(Icon::chevron, width - 10 - 11, 7, 11, p.secondaryText);
  const int offset = style.captionOffset;
  const int right = chevron ? width - 10 - 11 - 4 : width - offset;
  canvas.text(offset, 0, right - offset, height, captionOf(style, button, context), style.captionSize,
              section ? FW_SEMIBOLD : FW_NORMAL, face.text, offset ? Align::left : Align::centre);
}

}  // namespace purrnote
