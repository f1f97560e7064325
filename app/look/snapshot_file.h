// The panel snapshot as a file: a top-down 32-bit DIB section and its BMP form.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "foundation/handles.h"

namespace purrnote {

// The 14-byte file header and the 40-byte BITMAPINFOHEADER of a top-down 32-bit picture.
std::string bmpHeader(int width, int height);

// A memory DC holding a top-down 32-bit DIB section.
class PanelBitmap {
 public:
  // Failure: "Не удалось отрисовать панель.".
  PanelBitmap(int width, int height);
  PanelBitmap(const PanelBitmap&) = delete;
  PanelBitmap& operator=(const PanelBitmap&) = delete;

  HDC dc() const { return dc_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  const std::uint32_t* pixels() const { return bits_; }

 private:
  int width_;
  int height_;
  std::uint32_t* bits_ = nullptr;  // set while bitmap_ is created, so declared before it
  MemoryDc dc_;
  Bitmap bitmap_;
  SelectedObject selected_;
};

// Publishes the picture as a BMP file, replacing an older snapshot of the same name.
// Failure: "Не удалось сохранить скриншот.".
void saveBmp(const std::filesystem::path& path, const PanelBitmap& bitmap);

}  // namespace purrnote
