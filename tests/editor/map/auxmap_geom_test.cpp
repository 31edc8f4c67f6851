/*
 * Checks the 2D auxiliary map's geometry in a maptest::World: conversions from client pixels to
 * cells and squares at zooms 0 to 2, scrolling and centring and their limits at the map edges, the
 * outer ring where painting is refused, level queries on the grid, the height image, and hover
 * reports. Most tests first position the map with place. It sets the zoom and view size, returns
 * to the first square and then scrolls, so the scroll is a pixel distance from the map's top-left
 * corner. A square is 40 >> zoom pixels wide and spans two cells, so World(64, 48) has 32 x 24
 * squares.
 */
#include <gtest/gtest.h>

#include <random>

#include "editor/map/auxmap.h"
#include "editor/map/map_cnt.h"
#include "tests/editor/map/mapfixture.h"

namespace {

using maptest::World;

// The 2D state at a zoom with a view of w x h and no display.
MapView viewOf(int zoom, int w = 300, int h = 200) {
  MapView v;
  v.zoom = zoom;
  v.width = w;
  v.height = h;
  return v;
}
// Zoom goes before the view size, and CenterOn(v, 0, 0) resets the position before the scroll, so
// the resulting origin equals scroll whatever position an earlier case left behind.
void place(CAuxMap& a, const MapView& v, DdPoint scroll) {
  a.SetZoom(nullptr, v.zoom);
  a.SetViewSize(v.width, v.height, nullptr, v.zoom);
  a.CenterOn(v, 0, 0);  // back to the first square
  a.ScrollBy(scroll, v);
}

}  // namespace

TEST(AuxMapGeometry, ConversionsAtTheThreeZooms) {
  World w(64, 48);  // 32 x 24 squares
  // Scrolled to first square (3, 2) with offsets (7, 3) at every zoom.
  const struct {
    // point is a client pixel; cell and square are the indices it must convert to.
    int zoom;
    DdPoint point, cell, square;
  } cases[] = {
      {0, {0, 0}, {6, 4}, {3, 2}},     {0, {13, 37}, {7, 6}, {3, 3}},
      {0, {33, 0}, {8, 4}, {4, 2}},    {1, {0, 0}, {6, 4}, {3, 2}},
      {1, {13, 37}, {8, 8}, {4, 4}},   {1, {3, 6}, {7, 4}, {3, 2}},
      {2, {0, 0}, {7, 4}, {3, 2}},     {2, {13, 37}, {10, 12}, {5, 6}},
      {2, {2, 1}, {7, 4}, {3, 2}},     {2, {3, 2}, {8, 5}, {4, 2}},
  };
  for (const auto& c : cases) {
    const MapView v = viewOf(c.zoom);
    // Side of a square in client pixels: 40, 20 or 10.
    const int P = 40 >> c.zoom;
    // Scrolling 3 * P + 7 across and 2 * P + 3 down puts square (3, 2) first with pixel offsets
    // (7, 3).
    place(w.aux(), v, {3 * P + 7, 2 * P + 3});
    ASSERT_EQ(w.aux().First().x, 3);
    ASSERT_EQ(w.aux().Offset().y, 3);
    // Worked case at zoom 0 for point (13, 37): the map pixel is (127 + 13, 83 + 37) = (140, 120),
    // so the cell is (140 / 20, 120 / 20) = (7, 6) and the square is (3, 3).
    const DdPoint cell = w.aux().ScreenToCell(c.point, MAP_UNIT_CELL);
    const DdPoint square = w.aux().ScreenToCell(c.point, MAP_UNIT_SQUARE);
    EXPECT_EQ(cell.x, c.cell.x) << c.zoom << " " << c.point.x;
    EXPECT_EQ(cell.y, c.cell.y) << c.zoom << " " << c.point.x;
    EXPECT_EQ(square.x, c.square.x) << c.zoom << " " << c.point.x;
    EXPECT_EQ(square.y, c.square.y) << c.zoom << " " << c.point.x;
    // Back: the cell's top-left client pixel, the point inside the cell from there.
    for (int unit : {MAP_UNIT_CELL, MAP_UNIT_SQUARE}) {
      const DdPoint k = unit == MAP_UNIT_CELL ? cell : square;
      const DdPoint at = w.aux().CellToView(k, unit);
      // unit * P / 2 is the unit's side in client pixels, so the point must lie within one side of
      // the unit's top-left pixel.
      const int side = unit * P / 2;
      EXPECT_TRUE(at.x <= c.point.x && c.point.x < at.x + side) << c.zoom << " " << unit;
      EXPECT_TRUE(at.y <= c.point.y && c.point.y < at.y + side) << c.zoom << " " << unit;
      const DdPoint again = w.aux().ScreenToCell(at, unit);
      EXPECT_EQ(again.x, k.x);
      EXPECT_EQ(again.y, k.y);
    }
    // GetOrigin is the map pixel at the client's top-left, so it equals the whole scroll.
    const DdPoint o = w.aux().GetOrigin();
    EXPECT_EQ(o.x, 3 * P + 7);
    // The rectangle is shifted by the origin one way and back, and it must survive the round trip
    // unchanged.
    const DdRect r = w.aux().ViewToScreenRect({1, 2, 30, 40});
    EXPECT_EQ(r.left, o.x + 1);
    EXPECT_EQ(r.bottom, o.y + 40);
    EXPECT_EQ(w.aux().ScreenToViewRect(r), (DdRect{1, 2, 30, 40}));
  }
  // Off the map.
  EXPECT_EQ(w.aux().ScreenToCell({-1, 5}, MAP_UNIT_CELL).x, -1);
  EXPECT_EQ(w.aux().ScreenToCell({5, -1}, MAP_UNIT_SQUARE).y, -1);
}

TEST(AuxMapGeometry, PaintingIsRefusedOnTheOuterRingAlsoWhenScrolled) {
  World w(40, 32);  // 20 x 16 squares
  for (int zoom = 0; zoom < 3; ++zoom) {
    const int P = 40 >> zoom;
    // The view size is not a whole number of squares, so the last column and row are only partly
    // shown.
    const MapView v = viewOf(zoom, 7 * P + 5, 5 * P + 3);
    // At the top-left corner, then pinned to the bottom-right corner, then part of a square in.
    for (DdPoint scroll : {DdPoint{0, 0}, DdPoint{100000, 100000}, DdPoint{P * 4 + 9, P * 3 + 1}}) {
      place(w.aux(), v, {0, 0});
      w.aux().SetViewSize(v.width, v.height, nullptr, zoom);
      w.aux().ScrollBy(scroll, v);
      // SetViewSize runs again after the scroll; in the pinned case it pulls the 100000-pixel
      // scroll back so the view ends at the map's far corner.
      w.aux().SetViewSize(v.width, v.height, nullptr, zoom);  // keeps the view on the map
      for (int y = 0; y < v.height; y += 3)
        for (int x = 0; x < v.width; x += 3) {
          const DdPoint q = w.aux().ScreenToCell({x, y}, MAP_UNIT_SQUARE);
          // Squares with index 0, 19 across or 15 down form the outer ring of a 20 x 16 map and
          // must refuse painting.
          const bool inner = q.x > 0 && q.y > 0 && q.x < 19 && q.y < 15;
          ASSERT_EQ(w.aux().CanPaint(x, y, 2), inner ? 1 : 0) << zoom << " " << x << "," << y;
          // The map's own 2D query must agree with the aux map at every sampled pixel.
          ASSERT_EQ(w.map.CanPaintAt(MAP_MODE_2D, x, y, 2, v), inner ? 1 : 0);
        }
      // At the view centre the third argument values 6 and -1 both give 0.
      EXPECT_EQ(w.aux().CanPaint(v.width / 2, v.height / 2, 6), 0);
      EXPECT_EQ(w.aux().CanPaint(v.width / 2, v.height / 2, -1), 0);
      if (scroll.x == 100000) {
        // Pinned: the last square reaches the client's right and bottom edges.
        EXPECT_EQ(w.aux().ScreenToCell({v.width - 1, v.height - 1}, MAP_UNIT_SQUARE).x, 19);
        EXPECT_EQ(w.aux().ScreenToCell({v.width - 1, v.height - 1}, MAP_UNIT_SQUARE).y, 15);
      }
    }
  }
}

TEST(AuxMapGeometry, ASmallMapIsCentredAndDoesNotScroll) {
  World w(16, 12);  // 8 x 6 squares: 80 x 60 pixels at zoom 2
  const MapView v = viewOf(2, 300, 201);
  place(w.aux(), v, {0, 0});
  EXPECT_EQ(w.aux().First().x, 0);
  // At zoom 2 the map is 80 x 60 pixels, so it is centred with offsets -(300 - 80) / 2 = -110 and
  // -(201 - 60) / 2 = -70, the .5 dropped.
  EXPECT_EQ(w.aux().Offset().x, -110);
  EXPECT_EQ(w.aux().Offset().y, -70);
  // A map smaller than the view keeps its centred offsets under any scroll.
  w.aux().ScrollBy({50, -30}, v);
  EXPECT_EQ(w.aux().Offset().x, -110);
  EXPECT_EQ(w.aux().Offset().y, -70);
  EXPECT_EQ(w.aux().ScreenToCell({110, 70}, MAP_UNIT_SQUARE).x, 0);
  // Client x 110 is map pixel 0; one pixel to the left lies before the map and reads -1.
  EXPECT_EQ(w.aux().ScreenToCell({109, 70}, MAP_UNIT_SQUARE).x, -1);
  // Client 189 is map pixel 79, cell 79 / 5 = 15, the last one; pixel 80 across or 60 down is past
  // the map.
  EXPECT_EQ(w.aux().ScreenToCell({189, 129}, MAP_UNIT_CELL).x, 15);
  EXPECT_EQ(w.aux().ScreenToCell({190, 129}, MAP_UNIT_CELL).x, -1);
  EXPECT_EQ(w.aux().ScreenToCell({189, 130}, MAP_UNIT_CELL).y, -1);
  // Centring does nothing either.
  w.aux().CenterOn(v, 10, 8);
  EXPECT_EQ(w.aux().Offset().x, -110);
}

TEST(AuxMapGeometry, ScrollPositionCentringAndViewCentre) {
  World w(64, 48);
  const MapView v = viewOf(0);
  place(w.aux(), v, {3 * 40 + 7, 2 * 40 + 3});
  // Top-left cell (6.35, 4.15) of a map 1280 x 960 pixels.
  EXPECT_FLOAT_EQ(w.aux().GetTopLeft().x, 6.35f);
  EXPECT_FLOAT_EQ(w.aux().GetViewCentre().x, 6.35f + 8);
  EXPECT_EQ(w.aux().GetScrollPos(1000, 1000).x, 99);  // ceil(1000 x 127 / 1280 - 0.5)
  EXPECT_EQ(w.aux().GetScrollPos(1000, 1000).y, 86);  // ceil(1000 x 83 / 960 - 0.5)
  // Centred on a cell, then held at the map's far edges.
  w.aux().CenterOn(v, 40, 30);
  EXPECT_EQ(w.aux().First().x, 16);  // ceil((40 - 8) / 2)
  EXPECT_EQ(w.aux().First().y, 13);  // ceil((30 - 5) / 2)
  EXPECT_EQ(w.aux().Offset().x, 0);
  // Centring near the far corner is held back: 24 * 40 + 20 + 300 = 1280 and 19 * 40 + 200 = 960,
  // so the view's right and bottom edges meet the map's edges.
  w.aux().CenterOn(v, 63, 47);
  EXPECT_EQ(w.aux().First().x, 32 - 8);
  EXPECT_EQ(w.aux().Offset().x, 8 * 40 - 300);
  EXPECT_EQ(w.aux().First().y, 24 - 5);
  EXPECT_EQ(w.aux().Offset().y, 0);
  // Centring near the origin is held at square 0.
  w.aux().CenterOn(v, 1, 1);
  EXPECT_EQ(w.aux().First().x, 0);
}

TEST(AuxMapGeometry, ScrollingKeepsTheOffsetInsideOneSquare) {
  // 256 cells give 128 squares; the map is much larger than any view here.
  World w(256, 256);  // 128 squares: far more than the deltas reach
  std::mt19937 rng(11);
  for (int zoom = 0; zoom < 3; ++zoom) {
    const int P = 40 >> zoom;
    const MapView v = viewOf(zoom, 301, 199);
    place(w.aux(), v, {0, 0});
    const DdPoint start = w.aux().GetOrigin();
    int64_t sx = 0, sy = 0;
    // The fixed first nine deltas cover whole squares either way, single pixels, zero and one
    // pixel short of a square.
    const int fixed[] = {-P, P, -2 * P, 3 * P, -1, 1, 0, -P + 1, P - 1};
    for (int step = 0; step < 400; ++step) {
      // A quarter of the x deltas are whole-square multiples from -3P to 3P; the rest are any
      // value from -100 to 100.
      const int dx = step < 9 ? fixed[step] : (rng() % 4 == 0) ? P * (static_cast<int>(rng() % 7) - 3)
                                                                : static_cast<int>(rng() % 201) - 100;
      // The y deltas run through the fixed values in reverse, then any value from -48 to 48.
      const int dy = step < 9 ? fixed[8 - step] : static_cast<int>(rng() % 97) - 48;
      w.aux().ScrollBy({dx, dy}, v);
      sx += dx;
      sy += dy;
      const DdPoint off = w.aux().Offset();
      // After every step the pixel offset must stay within one square, in [0, P).
      ASSERT_TRUE(off.x >= 0 && off.x < P && off.y >= 0 && off.y < P) << zoom << " step " << step;
      const DdPoint o = w.aux().GetOrigin();
      // The origin must follow the running sum of the deltas exactly.
      ASSERT_EQ(o.x - start.x, sx) << zoom << " step " << step;
      ASSERT_EQ(o.y - start.y, sy) << zoom << " step " << step;
    }
  }
  // Exactly one square back from offset 0 takes one whole square.
  const MapView v = viewOf(0);
  place(w.aux(), v, {200, 0});
  ASSERT_EQ(w.aux().First().x, 5);
  ASSERT_EQ(w.aux().Offset().x, 0);
  // From square 5 at offset 0, scrolling back 40 pixels must land on square 4 at offset 0, not on
  // square 5 at offset -40.
  w.aux().ScrollBy({-40, 0}, v);
  EXPECT_EQ(w.aux().First().x, 4);
  EXPECT_EQ(w.aux().Offset().x, 0);
}

TEST(AuxMapGeometry, GridQueries) {
  World w(32, 32);
  // Square (5, 6) gets the stone, which covers cells (10..11, 12..13).
  w.map.PutContour(5, 6, 2, 0, 2, CNT_STONE, 3);  // a stone over levels 2..3
  CAuxMap& a = w.aux();
  EXPECT_EQ(a.TopLevelAt({5, 6}, MAP_UNIT_SQUARE), 3);
  // Cell (11, 13) lies in square (5, 6), so it reads the same top level.
  EXPECT_EQ(a.TopLevelAt({11, 13}, MAP_UNIT_CELL), 3);
  EXPECT_EQ(a.TopLevelAt({6, 6}, MAP_UNIT_SQUARE), 0);
  // Square 16 is past the last of the 16 squares; it reads -1 like negative indices.
  EXPECT_EQ(a.TopLevelAt({16, 0}, MAP_UNIT_SQUARE), -1);
  EXPECT_EQ(a.TopLevelAt({-1, 0}, MAP_UNIT_CELL), -1);
  EXPECT_EQ(a.TopLevelAt({0, -2}, MAP_UNIT_SQUARE), -1);
  EXPECT_FALSE(a.IsFree(5, 6, 2, MAP_UNIT_SQUARE));
  EXPECT_FALSE(a.IsFree(11, 12, 3, MAP_UNIT_CELL));
  EXPECT_TRUE(a.IsFree(5, 6, 4, MAP_UNIT_SQUARE));
  // Level 1 lies below the stone and level 4 above it, so both are free.
  EXPECT_TRUE(a.IsFree(5, 6, 1, MAP_UNIT_SQUARE));
  EXPECT_FALSE(a.IsFree(0, 0, 0, MAP_UNIT_SQUARE));  // the floor
  EXPECT_EQ(a.GetCellInfo(5, 6, 2), cntContWord(CNT_STONE, 2, 2, 0, 3));
  // Cover of each quarter of the square: bit 7 of the test set's cover bytes.
  const uint16_t cont = cntContWord(CNT_STONE, 2, 2, 0, 3);
  // Quarter q is the cell (10 + q % 2, 12 + q / 2): 0 top-left, 1 top-right, 2 bottom-left, 3
  // bottom-right.
  for (int q = 0; q < 4; ++q)
    EXPECT_EQ(a.IsSupported(10 + q % 2, 12 + q / 2, 3), edtest::CoverByte(cont, q) >> 7) << q;
  EXPECT_EQ(a.IsSupported(10, 12, 4), 0);
}

TEST(AuxMapGeometry, HeightImageFromTheFirstRow) {
  World w(16, 16);
  w.map.PutContour(0, 0, 1, 0, 1, CNT_STONE, 2);
  const std::vector<uint8_t>& img = w.aux().HeightImage();
  // 8 squares of 40 pixels, the image being at the zoom 0 scale.
  ASSERT_EQ(w.aux().HeightSize().x, 8 * 40);
  int x = 0;
  while (x < 40 && img[static_cast<size_t>(x)] == 0) ++x;
  ASSERT_LT(x, 40) << "the stone leaves the first row empty";
  // HeightAt scales the image byte from 0..255 to 0..500 with integer division, so byte 128 gives
  // 64000 / 255 = 250.
  EXPECT_EQ(w.aux().HeightAt(x, 0), img[static_cast<size_t>(x)] * 500 / 255);
  EXPECT_GT(w.aux().HeightAt(x, 0), 0);
  // Any coordinate outside the 320-pixel image reads height 0.
  EXPECT_EQ(w.aux().HeightAt(x, -1), 0);
  EXPECT_EQ(w.aux().HeightAt(-1, 0), 0);
  EXPECT_EQ(w.aux().HeightAt(320, 0), 0);
  EXPECT_EQ(w.aux().HeightAt(0, 320), 0);
  // The 2D world point reads it: map pixel (x / 2, 0) at zoom 0.
  const MapView v = viewOf(0, 100, 100);
  place(w.aux(), v, {0, 0});
  float p[3];
  w.aux().ViewToWorld({x / 2, 0}, p);
  EXPECT_EQ(p[0], static_cast<float>(x / 2));
  // The height is read at x / 2 * 2, the even pixel at or below x.
  EXPECT_EQ(p[2], static_cast<float>(w.aux().HeightAt(x / 2 * 2, 0)));
  w.aux().ViewToWorld({-1, 0}, p);
  // A client point left of the view gives -1 for both the x and the height.
  EXPECT_EQ(p[0], -1);
  EXPECT_EQ(p[2], -1);
  const MapPointF c = w.aux().GetContextPoint({30, 50});
  // At zoom 0 with origin 0, client (30, 50) is (30 / 20, 50 / 20) = (1.5, 2.5) cells.
  EXPECT_FLOAT_EQ(c.x, 1.5f);
  EXPECT_FLOAT_EQ(c.y, 2.5f);
}

TEST(AuxMapGeometry, HoverReportsEachNewCell) {
  World w(32, 32);
  const MapView v = viewOf(1);
  place(w.aux(), v, {0, 0});
  DdPoint c;
  // At zoom 1 a cell is 10 pixels, so pixel 15 is in cell 1; the first query reports it as new.
  EXPECT_EQ(w.aux().HoverChanged({15, 15}, &c, MAP_UNIT_CELL), 1);
  EXPECT_EQ(c.x, 1);
  // Pixel 19 is still in cell 1, so nothing changed.
  EXPECT_EQ(w.aux().HoverChanged({19, 12}, &c, MAP_UNIT_CELL), 0);
  EXPECT_EQ(w.aux().HoverChanged({21, 12}, &c, MAP_UNIT_CELL), 1);
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(w.aux().HoverChanged({21, 12}, &c, MAP_UNIT_SQUARE), 1);  // square 1 differs from cell 2
  EXPECT_EQ(c.x, 1);
}
