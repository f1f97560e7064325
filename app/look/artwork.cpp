// Loading the cat's PNG resources and drawing from them.
#include "app/look/artwork.h"

#include <cstring>

#include "foundation/handles.h"

namespace purrnote {

Png Png::load(HMODULE module, int id) {
  Png png;
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!resource) return png;
  const HGLOBAL loaded = LoadResource(module, resource);
  const DWORD size = SizeofResource(module, resource);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes || size == 0) return png;
  // GDI+ reads the stream lazily, so the PNG is decoded from a private copy and then copied
  // into a bitmap of its own before the stream goes away.
  const HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!copy) return png;
  void* target = GlobalLock(copy);
  if (!target) {
    GlobalFree(copy);
    return png;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(copy);
  Com<IStream> stream;
  if (FAILED(CreateStreamOnHGlobal(copy, TRUE, stream.put()))) {
    GlobalFree(copy);
    return png;
  }
  Gdiplus::Bitmap decoded(stream.get());
  if (decoded.GetLastStatus() != Gdiplus::Ok) return png;
  const Gdiplus::Rect whole(0, 0, static_cast<INT>(decoded.GetWidth()),
                            static_cast<INT>(decoded.GetHeight()));
  std::unique_ptr<Gdiplus::Bitmap> owned(decoded.Clone(whole, PixelFormat32bppPARGB));
  if (owned && owned->GetLastStatus() == Gdiplus::Ok) png.bitmap_ = std::move(owned);
  return png;
}

void Artwork::load(HMODULE module) {
  recordAtlas = Png::load(module, recordAtlasResource);
  for (int state = 0; state < trayPoseCount; ++state)
    trayPoses[state] = Png::load(module, firstTrayPose + state);
  panelAtlas = Png::load(module, panelAtlasResource);
}

void drawCatCell(Gdiplus::Graphics& graphics, const Png& atlas, CatFrame frame, int cellWidth, int cellHeight,
                 const Gdiplus::Rect& destination) {
  if (!atlas) return;
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
  graphics.DrawImage(atlas.get(), destination, frame.column * cellWidth, frame.row * cellHeight, cellWidth,
                     cellHeight, Gdiplus::UnitPixel);
}

IconHandle trayIcon(const Artwork& artwork, int state, int size) {
  if (state < 0 || state >= trayPoseCount || !artwork.trayPoses[state] || size <= 0) return {};
  Gdiplus::Bitmap picture(size, size, PixelFormat32bppPARGB);
  {
    Gdiplus::Graphics graphics(&picture);
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    graphics.DrawImage(artwork.trayPoses[state].get(), 0, 0, size, size);
  }
  HICON icon = nullptr;
  if (picture.GetHICON(&icon) != Gdiplus::Ok) return {};
  return IconHandle(icon);
}

}  // namespace purrnote
