// The cat's pictures: PNG resources decoded by GDI+, the atlas cells and the tray icons made
// from them.
#pragma once

#include <windows.h>
// gdiplus.h needs the COM property types first.
#include <objidl.h>
#include <gdiplus.h>

#include <array>
#include <memory>

#include "app/look/cat.h"

#include "foundation/handles.h"

namespace purrnote {

// Resource numbers of the pictures and the purring sound.
inline constexpr int firstTrayPose = 101;  // 101 + tray state 0–5, 84 × 84
inline constexpr int trayPoseCount = 6;
inline constexpr int panelAtlasResource = 111;   // 5 × 8 cells of 84 × 84
inline constexpr int recordAtlasResource = 112;  // 5 × 8 cells of 120 × 90
inline constexpr int purringResource = 120;      // WAVE

// One decoded PNG; empty when the resource is missing or cannot be decoded.
class Png {
 public:
  Png() = default;
  // Decodes RCDATA resource `id` of `module` from memory into a premultiplied 32-bit bitmap.
  static Png load(HMODULE module, int id);

  Gdiplus::Bitmap* get() const { return bitmap_.get(); }
  explicit operator bool() const { return bitmap_ != nullptr; }

 private:
  std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

struct Artwork {
  Png recordAtlas;
  std::array<Png, trayPoseCount> trayPoses;
  Png panelAtlas;

  void load(HMODULE module);
};

// Draws cell `frame` (cells of cellWidth × cellHeight) of the atlas into the destination
// rectangle with high-quality bicubic scaling; nothing when the atlas is missing.
void drawCatCell(Gdiplus::Graphics& graphics, const Png& atlas, CatFrame frame, int cellWidth, int cellHeight,
                 const Gdiplus::Rect& destination);

// An icon handle, destroyed with its owner.
struct IconTraits {
  using Handle = HICON;
  static Handle invalid() { return nullptr; }
  static bool valid(Handle icon) { return icon != nullptr; }
  static void close(Handle icon) { DestroyIcon(icon); }
};
using IconHandle = ScopedHandle<IconTraits>;

// The tray picture of state 0–5 from its pose, resampled to `size` pixels with bicubic filtering
// (the shell's own shrinking of an 84-pixel icon is blocky); empty when the pose is missing or
// GDI+ fails.
IconHandle trayIcon(const Artwork& artwork, int state, int size);

}  // namespace purrnote
