// Rounded shapes, the vector icons and text with GDI and anti-aliased GDI+.
#include "app/look/drawing.h"

#include <gdiplus.h>

#include <algorithm>
#include <vector>

namespace purrnote {

namespace {

using Gdiplus::PointF;
using Gdiplus::REAL;

Gdiplus::Color argb(COLORREF colour) {
  return Gdiplus::Color(255, GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

// The tick inside the confirmed icon keeps its own dark colour on every palette.
const Gdiplus::Color tickColour(0xFF, 0x23, 0x2C, 0x34);

void polyline(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, std::initializer_list<PointF> points) {
  const std::vector<PointF> list(points);
  graphics.DrawLines(&pen, list.data(), static_cast<INT>(list.size()));
}

void drawIcon(Gdiplus::Graphics& g, Icon icon, const Gdiplus::Pen& pen, const Gdiplus::Brush& brush) {
  switch (icon) {
    case Icon::microphone:
      g.DrawEllipse(&pen, 7.0f, 2.0f, 6.0f, 10.0f);
      g.DrawArc(&pen, 4.0f, 6.0f, 12.0f, 9.0f, 0.0f, 180.0f);
      g.DrawLine(&pen, 10.0f, 15.0f, 10.0f, 18.0f);
      g.DrawLine(&pen, 7.0f, 18.0f, 13.0f, 18.0f);
      break;
    case Icon::speaker:
      polyline(g, pen, {{2, 8}, {6, 8}, {11, 4}, {11, 16}, {6, 12}, {2, 12}, {2, 8}});
      g.DrawArc(&pen, 9.0f, 6.0f, 6.0f, 8.0f, -67.0f, 134.0f);
      g.DrawArc(&pen, 9.0f, 3.0f, 10.0f, 14.0f, -59.0f, 118.0f);
      break;
    case Icon::play: {
      g.DrawEllipse(&pen, 2.0f, 2.0f, 16.0f, 16.0f);
      const PointF triangle[] = {{8, 6}, {15, 10}, {8, 14}};
      g.FillPolygon(&brush, triangle, 3);
      break;
    }
    case Icon::stop:
      g.DrawEllipse(&pen, 2.0f, 2.0f, 16.0f, 16.0f);
      g.FillRectangle(&brush, 7.0f, 7.0f, 6.0f, 6.0f);
      break;
    case Icon::confirmed: {
      g.FillEllipse(&brush, 2.0f, 2.0f, 16.0f, 16.0f);
      Gdiplus::Pen tick(tickColour, pen.GetWidth());
      tick.SetLineCap(Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
      tick.SetLineJoin(Gdiplus::LineJoinRound);
      polyline(g, tick, {{6, 10}, {9, 13}, {14, 7}});
      break;
    }
    case Icon::unconfirmed: g.DrawEllipse(&pen, 2.0f, 2.0f, 16.0f, 16.0f); break;
    case Icon::chevron: polyline(g, pen, {{5, 8}, {10, 12}, {15, 8}}); break;
    case Icon::power:
      g.DrawArc(&pen, 3.0f, 3.0f, 14.0f, 14.0f, -58.0f, 296.0f);
      g.DrawLine(&pen, 10.0f, 2.0f, 10.0f, 9.0f);
      break;
    case Icon::folder: polyline(g, pen, {{2, 5}, {7, 5}, {9, 7}, {18, 7}, {18, 16}, {2, 16}, {2, 5}}); break;
    case Icon::copy:
      g.DrawRectangle(&pen, 7.0f, 3.0f, 9.0f, 11.0f);
      polyline(g, pen, {{12, 17}, {4, 17}, {4, 7}});
      break;
    case Icon::waveform:
      for (const auto& [x, top, bottom] :
           {std::tuple<REAL, REAL, REAL>{3, 8, 12}, {6, 5, 15}, {10, 2, 18}, {14, 5, 15}, {17, 8, 12}})
        g.DrawLine(&pen, x, top, x, bottom);
      break;
    case Icon::document:
      g.DrawRectangle(&pen, 3.0f, 4.0f, 14.0f, 12.0f);
      g.DrawLine(&pen, 6.0f, 8.0f, 14.0f, 8.0f);
      g.DrawLine(&pen, 6.0f, 12.0f, 12.0f, 12.0f);
      break;
    case Icon::download:
      g.DrawLine(&pen, 10.0f, 2.0f, 10.0f, 13.0f);
      polyline(g, pen, {{5, 9}, {10, 14}, {15, 9}});
      g.DrawLine(&pen, 4.0f, 17.0f, 16.0f, 17.0f);
      break;
    case Icon::pencil: polyline(g, pen, {{4, 15}, {5, 11}, {14, 2}, {17, 5}, {8, 14}, {4, 15}}); break;
  }
}

}  // namespace

void shape(HDC dc, RECT rect, COLORREF fill, COLORREF border, int radius) {
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  const int width = rect.right - 1 - rect.left;
  const int height = rect.bottom - 1 - rect.top;
  const Gdiplus::SolidBrush brush(argb(fill));
  if (radius <= 1 || width <= 1 || height <= 1) {
    graphics.FillRectangle(&brush, static_cast<INT>(rect.left), rect.top, rect.right - rect.left,
                           rect.bottom - rect.top);
    return;
  }
  const int d = std::min({radius, width - 1, height - 1});
  const auto left = static_cast<REAL>(rect.left);
  const auto top = static_cast<REAL>(rect.top);
  const auto right = static_cast<REAL>(rect.right - 1);
  const auto bottom = static_cast<REAL>(rect.bottom - 1);
  Gdiplus::GraphicsPath path;
  path.AddArc(left, top, REAL(d), REAL(d), 180, 90);
  path.AddArc(right - d, top, REAL(d), REAL(d), 270, 90);
  path.AddArc(right - d, bottom - d, REAL(d), REAL(d), 0, 90);
  path.AddArc(left, bottom - d, REAL(d), REAL(d), 90, 90);
  path.CloseFigure();
  graphics.FillPath(&brush, &path);
  if (border != fill) {
    const Gdiplus::Pen pen(argb(border), 1);
    graphics.DrawPath(&pen, &path);
  }
}

void symbol(HDC dc, Icon icon, int x, int y, int size, COLORREF colour, bool crossed) {
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  graphics.TranslateTransform(static_cast<REAL>(x), static_cast<REAL>(y));
  graphics.ScaleTransform(size / REAL(20), size / REAL(20));
  Gdiplus::Pen pen(argb(colour), REAL(1.45));
  pen.SetLineCap(Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
  pen.SetLineJoin(Gdiplus::LineJoinRound);
  const Gdiplus::SolidBrush brush(argb(colour));
  drawIcon(graphics, icon, pen, brush);
  if (crossed) graphics.DrawLine(&pen, 2.0f, 2.0f, 18.0f, 18.0f);
}

HFONT Fonts::get(int pixels, int weight) {
  const auto key = std::make_pair(pixels, weight);
  if (const auto found = fonts_.find(key); found != fonts_.end()) return found->second.get();
  const HFONT font =
      CreateFontW(-pixels, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  if (font) fonts_.emplace(key, Font(font));
  return font;
}

void Canvas::fill(int left, int top, int right, int bottom, COLORREF colour) const {
  const RECT area = rect(left, top, right, bottom);
  SetDCBrushColor(dc_, colour);
  FillRect(dc_, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void Canvas::shape(int left, int top, int right, int bottom, COLORREF fill, COLORREF border,
                   int radius) const {
  purrnote::shape(dc_, rect(left, top, right, bottom), fill, border, px(radius));
}

void Canvas::symbol(Icon icon, int x, int y, int size, COLORREF colour, bool crossed) const {
  purrnote::symbol(dc_, icon, px(x), px(y), px(size), colour, crossed);
}

void Canvas::text(int x, int y, int width, int height, std::wstring_view text, int size, int weight,
                  COLORREF colour, Align align) const {
  RECT area = rect(x, y, x + width, y + height);
  const SelectedObject font(dc_, fonts_.get(px(size), weight));
  SetBkMode(dc_, TRANSPARENT);
  SetTextColor(dc_, colour == defaultColour ? palette_.text : colour);
  const UINT alignment = align == Align::centre ? DT_CENTER : align == Align::right ? DT_RIGHT : DT_LEFT;
  DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &area,
            DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | alignment);
}

}  // namespace purrnote
