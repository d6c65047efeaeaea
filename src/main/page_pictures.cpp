// The two small pictures of the inner pages that come with the window rather
// than with the setup package: the folder beside the destination text and the
// program group beside the program-menu text. They are drawn straight onto
// their page, so the page's own background shows around them.
#include "main/page_pictures.h"

#include <initializer_list>

namespace kw::win {

namespace {

constexpr COLORREF kOutline = RGB(128, 96, 0);
constexpr COLORREF kFolderBack = RGB(230, 180, 40);
constexpr COLORREF kFolderFront = RGB(255, 216, 80);
constexpr COLORREF kWindowFrame = RGB(64, 64, 64);
constexpr COLORREF kWindowTitle = RGB(0, 70, 170);
constexpr COLORREF kWindowFace = RGB(255, 255, 255);
constexpr COLORREF kProgramIcons[] = {RGB(200, 40, 40), RGB(40, 150, 60), RGB(40, 90, 210), RGB(240, 140, 20)};

// Drawing in design units: a grid of `width` × `height` stretched over `bounds`.
class Canvas {
 public:
  Canvas(HDC dc, const RECT& bounds, int width, int height)
      : dc_(dc), bounds_(bounds), width_(width), height_(height) {}

  POINT At(int x, int y) const {
    return POINT{bounds_.left + MulDiv(x, bounds_.right - bounds_.left, width_),
                 bounds_.top + MulDiv(y, bounds_.bottom - bounds_.top, height_)};
  }

  void Polygon(std::initializer_list<POINT> designPoints, COLORREF fill, COLORREF line) const {
    POINT points[8];
    int count = 0;
    for (const POINT& p : designPoints) {
      if (count == 8) break;
      points[count++] = At(p.x, p.y);
    }
    const HBRUSH brush = ::CreateSolidBrush(fill);
    const HPEN pen = ::CreatePen(PS_SOLID, 1, line);
    const HGDIOBJ oldBrush = ::SelectObject(dc_, brush);
    const HGDIOBJ oldPen = ::SelectObject(dc_, pen);
    ::Polygon(dc_, points, count);
    ::SelectObject(dc_, oldPen);
    ::SelectObject(dc_, oldBrush);
    ::DeleteObject(pen);
    ::DeleteObject(brush);
  }

  void Box(int left, int top, int right, int bottom, COLORREF fill, COLORREF line) const {
    Polygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, fill, line);
  }

 private:
  HDC dc_;
  RECT bounds_;
  int width_, height_;
};

// A closed folder in a 36 × 36 grid, moved by (dx, dy): the back with its
// tab, and the front leaning forward over it.
void DrawFolder(const Canvas& c, int dx, int dy) {
  c.Polygon({{dx + 1, dy + 6},
             {dx + 12, dy + 6},
             {dx + 15, dy + 10},
             {dx + 34, dy + 10},
             {dx + 34, dy + 31},
             {dx + 1, dy + 31}},
            kFolderBack, kOutline);
  c.Polygon({{dx + 4, dy + 14}, {dx + 35, dy + 14}, {dx + 33, dy + 31}, {dx + 1, dy + 31}}, kFolderFront, kOutline);
}

}  // namespace

void DrawFolderPicture(HDC dc, const RECT& bounds) { DrawFolder(Canvas(dc, bounds, 37, 37), 0, 2); }

void DrawProgramGroupPicture(HDC dc, const RECT& bounds) {
  const Canvas c(dc, bounds, 45, 39);
  DrawFolder(c, 0, 0);
  // A program window in front of the folder, holding four program icons.
  c.Box(16, 14, 44, 38, kWindowFace, kWindowFrame);
  c.Box(16, 14, 44, 19, kWindowTitle, kWindowFrame);
  for (int i = 0; i < 4; ++i) {
    const int x = 20 + (i % 2) * 12, y = 22 + (i / 2) * 8;
    c.Box(x, y, x + 7, y + 5, kProgramIcons[i], kWindowFrame);
  }
}

PictureDrawing OwnPicture(const TForm1& form, const Control& image) {
  if (&image == &form.Image5) return DrawFolderPicture;
  if (&image == &form.Image3) return DrawProgramGroupPicture;
  return nullptr;
}

}  // namespace kw::win
