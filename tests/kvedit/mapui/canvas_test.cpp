// The canvas's picture: every pixel of what the display presented, through the palette, also for
// rectangles whose edges do not fall on the four-pixel steps the conversion takes.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/utils.h>

#include <array>
#include <vector>

#include "display/ddblit.h"
#include "kvedit/canvas.h"
#include "tests/gui/support/gui_test.h"

namespace {

TEST(Canvas, ThePictureHoldsEveryPresentedPixelThroughThePalette) {
  constexpr int W = 23, H = 7;
  std::array<std::array<uint8_t, 4>, 256> pal{};
  for (int i = 0; i < 256; ++i)
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                   static_cast<uint8_t>(i * 37), 0};
  auto* frame = new wxFrame(nullptr, wxID_ANY, "canvas");
  auto* canvas = new CDisplayCanvas(frame, wxID_ANY, wxDefaultPosition, wxSize(W, H));
  ASSERT_TRUE(canvas->MakeScreen(W, H));
  DdDisplayPtr display = canvas->MakeDisplay(reinterpret_cast<const PalEntry*>(pal.data()), 256);
  ASSERT_NE(display, nullptr);
  std::vector<uint8_t> pixels(W * H);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 + (i * 11) % 236);  // clear of the system colours
  ASSERT_EQ(ddPutPixels(display.get(), 0, 0, pixels.data(), W, 0, 0, W, H), 0);
  const struct {
    const char* what;
    kv::DevRect rect;
  } cases[] = {{"a ragged rectangle", {3, 1, 18, 5}}, {"one column", {22, 0, 23, 7}},
               {"the whole frame", {0, 0, W, H}}};
  canvas->Picture();  // whatever the display's making presented
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the rectangle is taken anew: the picture shows colour 10 everywhere first.
    std::vector<uint8_t> black(W * H, 10);
    ASSERT_EQ(ddPutPixels(display.get(), 0, 0, black.data(), W, 0, 0, W, H), 0);
    ASSERT_EQ(ddFlip(display.get(), 0, 0), 0);
    canvas->Picture();
    ASSERT_EQ(ddPutPixels(display.get(), 0, 0, pixels.data(), W, 0, 0, W, H), 0);
    ASSERT_EQ(ddPresentRect(display.get(), 0, 0, c.rect.left, c.rect.top,
                            c.rect.width(), c.rect.height()),
              0);
    const wxImage& pic = canvas->Picture();
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
        const auto& e = pal[inside ? pixels[static_cast<size_t>(y * W + x)] : 10];
        ASSERT_EQ((std::array<int, 3>{pic.GetRed(x, y), pic.GetGreen(x, y), pic.GetBlue(x, y)}),
                  (std::array<int, 3>{e[0], e[1], e[2]}))
            << x << "," << y;
      }
  }
  display.reset();
  frame->Destroy();
  GuiPump(1);
}

// A canvas that counts its paints.
class PaintCounter : public CDisplayCanvas {
 public:
  using CDisplayCanvas::CDisplayCanvas;
  int paints = 0;
  // Repaints the whole window and waits (a while at most) for the paint.
  bool paint() {
    const int before = paints;
    Refresh();
    for (int i = 0; i < 200 && paints == before; ++i) {
      Update();
      GuiPump(1);
      wxMilliSleep(5);
    }
    return paints > before;
  }

 protected:
  void AfterPaint() override { ++paints; }
};

// A paint converts only what the window shows; what lies outside waits and is right once seen.
TEST(Canvas, WhatAPaintLeavesOutsideTheWindowComesRightLater) {
  constexpr int W = 40, H = 24;
  std::array<std::array<uint8_t, 4>, 256> pal{};
  for (int i = 0; i < 256; ++i)
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 3), 7, 0};
  // The canvas fills the frame's client area.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "canvas");
  auto* canvas = new PaintCounter(frame, wxID_ANY);
  frame->SetClientSize(13, 9);
  frame->Show();
  GuiPump(2);
  ASSERT_TRUE(canvas->MakeScreen(W, H));
  DdDisplayPtr display = canvas->MakeDisplay(reinterpret_cast<const PalEntry*>(pal.data()), 256);
  ASSERT_NE(display, nullptr);
  std::vector<uint8_t> pixels(W * H);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 + (i * 7) % 236);
  ASSERT_EQ(ddPutPixels(display.get(), 0, 0, pixels.data(), W, 0, 0, W, H), 0);
  ASSERT_EQ(ddFlip(display.get(), 0, 0), 0);
  ASSERT_EQ(canvas->GetClientSize(), wxSize(13, 9));
  ASSERT_TRUE(canvas->paint());
  frame->SetClientSize(W, H);
  GuiPump(2);
  ASSERT_EQ(canvas->GetClientSize(), wxSize(W, H));
  ASSERT_TRUE(canvas->paint());
  const wxImage& pic = canvas->Picture();
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const auto& e = pal[pixels[static_cast<size_t>(y * W + x)]];
      ASSERT_EQ((std::array<int, 3>{pic.GetRed(x, y), pic.GetGreen(x, y), pic.GetBlue(x, y)}),
                (std::array<int, 3>{e[0], e[1], e[2]}))
          << x << "," << y;
    }
  display.reset();
  frame->Destroy();
  GuiPump(1);
}

// What the window shows, read back from the screen: each present changes only its rectangle of
// the shown picture, the rest stays as painted before, also after the window grew.
TEST(Canvas, TheWindowShowsEachPresentedRectangleAndKeepsTheRest) {
  constexpr int W = 48, H = 30;
  std::array<std::array<uint8_t, 4>, 256> pal{};
  for (int i = 0; i < 256; ++i)
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(200 - i / 2),
                                   static_cast<uint8_t>(i * 5), 0};
  auto* frame = new wxFrame(nullptr, wxID_ANY, "canvas");
  auto* canvas = new PaintCounter(frame, wxID_ANY);
  frame->SetClientSize(W / 2, H / 2);
  frame->Show();
  GuiPump(2);
  ASSERT_TRUE(canvas->MakeScreen(W, H));
  DdDisplayPtr display = canvas->MakeDisplay(reinterpret_cast<const PalEntry*>(pal.data()), 256);
  ASSERT_NE(display, nullptr);
  std::vector<uint8_t> pixels(W * H), plain(W * H, 10);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(10 + (i * 13) % 236);
  auto put = [&](const std::vector<uint8_t>& p) {
    return ddPutPixels(display.get(), 0, 0, p.data(), W, 0, 0, W, H);
  };
  // The plain colour painted while the window is small; then the window grows.
  ASSERT_EQ(put(plain), 0);
  ASSERT_EQ(ddFlip(display.get(), 0, 0), 0);
  ASSERT_TRUE(canvas->paint());
  frame->SetClientSize(W, H);
  GuiPump(2);
  ASSERT_EQ(canvas->GetClientSize(), wxSize(W, H));
  const struct {
    const char* what;
    kv::DevRect rect;
  } cases[] = {{"a ragged rectangle", {3, 1, 18, 5}},
               {"one column at the right edge", {W - 1, 0, W, H}},
               {"a rectangle in the part the window grew by", {30, 20, 41, 27}},
               {"the whole frame", {0, 0, W, H}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(put(plain), 0);
    ASSERT_EQ(ddFlip(display.get(), 0, 0), 0);
    ASSERT_TRUE(canvas->paint());
    // The new pixels everywhere in the work surface, but only the rectangle presented.
    ASSERT_EQ(put(pixels), 0);
    ASSERT_EQ(ddPresentRect(display.get(), 0, 0, c.rect.left, c.rect.top, c.rect.width(),
                            c.rect.height()),
              0);
    ASSERT_TRUE(canvas->paint());
    const wxImage shot = GuiSnapshot(canvas, "canvas_presented_rect");
    ASSERT_TRUE(shot.IsOk());
    ASSERT_EQ(shot.GetSize(), wxSize(W, H));
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const bool inside = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
        const auto& e = pal[inside ? pixels[static_cast<size_t>(y * W + x)] : 10];
        ASSERT_EQ((std::array<int, 3>{shot.GetRed(x, y), shot.GetGreen(x, y), shot.GetBlue(x, y)}),
                  (std::array<int, 3>{e[0], e[1], e[2]}))
            << x << "," << y;
      }
  }
  display.reset();
  frame->Destroy();
  GuiPump(1);
}

}  // namespace
