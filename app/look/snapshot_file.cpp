// Writing the panel snapshot as a BMP file.
#include "app/look/snapshot_file.h"

#include <cstring>
#include <exception>

#include "foundation/errors.h"
#include "storage/files.h"
#include "storage/publish.h"
#include "foundation/text.h"

namespace purrnote {

namespace {

void put16(std::string& out, std::uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace

std::string bmpHeader(int width, int height) {
  const std::uint32_t imageSize = static_cast<std::uint32_t>(width) * 4 * static_cast<std::uint32_t>(height);
  std::string out = "BM";
  put32(out, 54 + imageSize);
  put16(out, 0);
  put16(out, 0);
  put32(out, 54);
  put32(out, 40);
  put32(out, static_cast<std::uint32_t>(width));
  put32(out, static_cast<std::uint32_t>(-height));  // negative: rows run top-down
  put16(out, 1);
  put16(out, 32);
  put32(out, BI_RGB);
  put32(out, imageSize);
  for (int unused = 0; unused < 4; ++unused) put32(out, 0);
  return out;
}

namespace {

// A top-down 32-bit DIB section for the DC, its pixels through bits.
HBITMAP dibSection(HDC dc, int width, int height, std::uint32_t*& bits) {
  BITMAPINFO info{};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const HBITMAP bitmap =
      dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0) : nullptr;
  if (!bitmap) fail("Не удалось отрисовать панель.");
  return bitmap;
}

}  // namespace

PanelBitmap::PanelBitmap(int width, int height)
    : width_(width),
      height_(height),
      dc_(CreateCompatibleDC(nullptr)),
      bitmap_(dibSection(dc_.get(), width, height, bits_)),
      selected_(dc_.get(), bitmap_.get()) {}

void saveBmp(const std::filesystem::path& path, const PanelBitmap& bitmap) {
  GdiFlush();
  std::string bytes = bmpHeader(bitmap.width(), bitmap.height());
  const size_t pixelBytes = static_cast<size_t>(bitmap.width()) * 4 * bitmap.height();
  bytes.append(reinterpret_cast<const char*>(bitmap.pixels()), pixelBytes);
  // GDI leaves the fourth byte of what it paints at 0; viewers that read it as alpha would show
  // those parts as holes, so every pixel is written opaque.
  for (size_t alpha = 54 + 3; alpha < bytes.size(); alpha += 4) bytes[alpha] = static_cast<char>(0xFF);
  // Written under a hidden staging name and renamed into place, so that a reader never sees
  // half a picture and an older snapshot is replaced whole.
  const std::filesystem::path staging = path.parent_path() / (L".purrnote-snapshot-" + uniqueText());
  if (const DWORD error = publishFile(staging, path, bytes, Replacing::yes); error != ERROR_SUCCESS)
    fail("Не удалось сохранить скриншот.", static_cast<long>(error));
}

}  // namespace purrnote
