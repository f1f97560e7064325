// How an owner-drawn button of the panel looks: its kind, icon, caption size and placement.
#pragma once

namespace purrnote {

// How the painter draws a button. `slot` says which of a pair (tab, mode, source, check,
// destination) the button is.
enum class ButtonLook {
  plain,        // a band with its caption
  tab,          // the open view's tab wears the selected band
  mode,         // online or offline: the current one is tinted
  source,       // the source's icon, crossed while it is off
  menu,         // a chevron
  check,        // play, or stop while its source is being checked
  record,       // the record button with its shortcut
  destination,  // a folder card with name and path, tinted when chosen
  power,        // flat, the power symbol
  header,       // flat, a sort header in the secondary colour
  section,      // flat, accent and semibold, with its icon
  tool,         // an icon before the caption
  dropdown,     // the caption on the left, a chevron on the right
  pause,        // ▶ or Ⅱ by the job's state
  cancel,       // ×
  modelChoice,  // Turbo (slot 0) or Parakeet (slot 1): the chosen one is tinted
};

enum class ButtonIcon { none, waveform, folder, document, download };

struct ButtonStyle {
  ButtonLook look = ButtonLook::plain;
  int slot = 0;
  bool onSurface = false;  // on a card rather than on the panel's background
  int captionOffset = 0;   // from the left; 0 centres the caption
  int captionSize = 13;
  ButtonIcon icon = ButtonIcon::none;
  const wchar_t* caption = nullptr;  // drawn instead of the text, which stays the accessible name
};

}  // namespace purrnote
