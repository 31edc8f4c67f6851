#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "editor/map/auxmap.h"
#include "editor/map/map_cnt.h"
#include "tests/editor/map/mapfixture.h"
#include "tests/media/support/pictures.h"

namespace {

using maptest::Screen;
using maptest::World;

// The band colour of the rendered images of pieces whose top is at `top` (the test set's meshes
// are flat at their top).
int bandOfTop(int top) {
  static const int kHeight[6] = {1, 51, 102, 153, 204, 254};
  return edtest::kBands[kHeight[top] * 15 / 256];
}

std::vector<uint8_t> redrawn(World& w, Screen& s) {
  w.aux().DrawVisible(s.view.display, s.view.scene, DibRect{0, 0, s.view.width, s.view.height},
                      s.view.zoom, s.view.levelFilter);
  return s.pixels();
}

}  // namespace

TEST(AuxMapDrawing, AScrollStepEqualsAFullRedraw) {
  World w(96, 80);
  w.paint(120);
  const struct {
    int zoom, grid;
  } views[] = {{0, 1}, {1, 2}, {2, 0}, {2, 1}};
  for (const auto& [zoom, grid] : views) {
    w.doc.gridMode = grid;
    const int P = 40 >> zoom;
    Screen s(173, 121, zoom);
    maptest::showAll(w, s);
    const DdPoint steps[] = {{12, 0},  {0, 12},   {-12, -7}, {P, -P},   {-P, 0},
                             {3 * P + 5, 2 * P - 1},         {-1, 1},   {0, -P - 3},
                             {-180, 0}, {0, 130}, {-37, 41}, {P - 1, 1 - P}};
    for (const DdPoint& d : steps) {
      w.aux().ScrollBy(d, s.view);
      const std::vector<uint8_t> scrolled = s.pixels();
      s.scramble(static_cast<uint32_t>(d.x * 31 + d.y));
      const std::vector<uint8_t> full = redrawn(w, s);
      ASSERT_EQ(maptest::firstDiff(scrolled, full, s.cfg.w), "")
          << "zoom " << zoom << " grid " << grid << " step " << d.x << "," << d.y;
    }
  }
}

TEST(AuxMapDrawing, DrawRectLeavesEverythingElse) {
  World w(64, 64);
  w.paint(60);
  w.doc.gridMode = 1;
  Screen s(150, 110, 1);
  maptest::showAll(w, s);
  w.aux().ScrollBy({37, 23}, s.view);
  const std::vector<uint8_t> full = redrawn(w, s);
  s.scramble(5);
  const std::vector<uint8_t> before = s.pixels();
  const DdPoint f = w.aux().First(), o = w.aux().Offset();
  // Squares 2..4 x 1..3 of the view, and squares past the map's edge and above it (nothing).
  w.aux().DrawRect(s.view.display, s.view.scene, f.x + 2, f.y + 1, f.x + 4, f.y + 3, 1, -1);
  w.aux().DrawRect(s.view.display, s.view.scene, -5, -5, -1, 40, 1, -1);
  const std::vector<uint8_t> after = s.pixels();
  const int P = 20;
  for (int y = 0; y < s.cfg.h; ++y)
    for (int x = 0; x < s.cfg.w; ++x) {
      const size_t i = static_cast<size_t>(y * s.cfg.w + x);
      const int mx = x + o.x, my = y + o.y;
      const bool in = mx >= 2 * P && mx < 5 * P && my >= P && my < 4 * P;
      ASSERT_EQ(after[i], in ? full[i] : before[i]) << x << "," << y;
    }
}

TEST(AuxMapDrawing, TheCurrentLevelFilter) {
  World w(32, 32);
  // Pieces topping out at levels 1 to 4 on one square each.
  for (int top = 1; top <= 4; ++top) w.map.PutContour(2 * top - 1, 3, top, 0, 1, CNT_STONE, 1);
  Screen s(320, 320, 0);
  auto colours = [&](int filter) {
    s.view.levelFilter = filter;
    maptest::showAll(w, s);
    std::set<int> c;
    for (uint8_t p : s.pixels()) c.insert(p);
    return c;
  };
  const std::set<int> all = colours(-1), upTo2 = colours(2), only0 = colours(0);
  for (int top = 1; top <= 4; ++top) {
    EXPECT_TRUE(all.count(bandOfTop(top))) << top;
    EXPECT_EQ(upTo2.count(bandOfTop(top)), top <= 2 ? 1u : 0u) << top;
    EXPECT_EQ(only0.count(bandOfTop(top)), 0u) << top;
  }
  EXPECT_TRUE(only0.count(edtest::DownColour(0)));
  // The height image takes the same filter.
  auto highest = [&](int filter) {
    w.aux().Rebuild(filter, nullptr);
    const std::vector<uint8_t>& h = w.aux().HeightImage();
    return *std::max_element(h.begin(), h.end());
  };
  EXPECT_GT(highest(-1), highest(2));
  EXPECT_GT(highest(2), highest(1));
  EXPECT_EQ(highest(0), 0);
  EXPECT_EQ(w.aux().Filter(), 0);
}

TEST(AuxMapDrawing, GridModesAndPlainGround) {
  World w(16, 16);  // floor only
  for (int zoom = 0; zoom < 3; ++zoom) {
    const int P = 40 >> zoom;
    Screen s(8 * P, 8 * P, zoom);
    for (int grid : {0, 1, 2}) {
      w.doc.gridMode = grid;
      maptest::showAll(w, s);
      for (int j = 0; j < 8; ++j)
        for (int i = 0; i < 8; ++i)
          for (int y = 0; y < P; ++y)
            for (int x = 0; x < P; ++x) {
              const bool line = (grid != 0 && (x == P - 1 || y == P - 1)) ||
                                (grid == 1 && (x == P / 2 - 1 || y == P / 2 - 1));
              // The floor's image: one colour with a transparent top-left pixel.
              const int want = line || (x == 0 && y == 0) ? 0 : edtest::DownColour(zoom);
              ASSERT_EQ(s.at(i * P + x, j * P + y), want)
                  << "zoom " << zoom << " grid " << grid << " square " << i << "," << j << " " << x
                  << "," << y;
            }
    }
  }
  // Plain ground is not in the height image.
  const std::vector<uint8_t>& h = w.aux().HeightImage();
  EXPECT_EQ(std::count(h.begin(), h.end(), 0), static_cast<long>(h.size()));
  w.aux().Rebuild(-1, nullptr);
  EXPECT_EQ(std::count(h.begin(), h.end(), 0), static_cast<long>(h.size()));
}

TEST(AuxMapDrawing, AViewPinnedToTheRightAndBottomEdges) {
  World w(40, 30);  // 20 x 15 squares
  w.paint(30);
  w.doc.gridMode = 2;
  for (int zoom = 0; zoom < 3; ++zoom) {
    const int P = 40 >> zoom;
    Screen s(6 * P - 7, 4 * P - 3, zoom);
    maptest::showAll(w, s);
    w.aux().ScrollBy({100000, 100000}, s.view);
    w.aux().SetViewSize(s.view.width, s.view.height, s.view.scene, zoom);
    EXPECT_EQ(w.aux().First().x, 20 - 6);
    EXPECT_EQ(w.aux().Offset().x, 7);
    EXPECT_EQ(w.aux().First().y, 15 - 4);
    // The objects' layer scrolls with the map.
    EXPECT_EQ(s.view.scene->layerScroll[1].x, -w.aux().GetOrigin().x);
    EXPECT_EQ(s.view.scene->layerScroll[1].y, -w.aux().GetOrigin().y);
    EXPECT_EQ(s.view.scene->layerVisible[1], 1);
    const std::vector<uint8_t> full = redrawn(w, s);
    // The last square's grid line is the client's last column and row.
    for (int y = 0; y < s.cfg.h; ++y) EXPECT_EQ(full[static_cast<size_t>(y * s.cfg.w + s.cfg.w - 1)], 0);
    // One square more to the right and down draws nothing new and reads nothing outside.
    w.aux().ScrollBy({P, P}, s.view);
    EXPECT_EQ(w.aux().First().x, 20 - 5);
    EXPECT_EQ(s.view.scene->layerScroll[1].x, -w.aux().GetOrigin().x);
    w.aux().DrawVisible(s.view.display, s.view.scene, DibRect{0, 0, s.cfg.w, s.cfg.h}, zoom, -1);
    const DdPoint e = {s.cfg.w - 1, s.cfg.h - 1};
    EXPECT_EQ(w.aux().ScreenToCell(e, MAP_UNIT_SQUARE).x, -1);
    EXPECT_EQ(s.at(e.x, e.y), 0);
    w.aux().DrawRect(s.view.display, s.view.scene, 0, 0, 100, 100, zoom, -1);
  }
}

TEST(AuxMapDrawing, NothingIsDrawnWhileTheMapDrawingFlagIsClear) {
  World w(32, 32);
  Screen s(100, 100, 0);
  s.scramble(9);
  const std::vector<uint8_t> before = s.pixels();
  w.doc.drawing = 0;
  maptest::showAll(w, s);
  w.aux().ScrollBy({13, 7}, s.view);
  w.aux().DrawRect(s.view.display, s.view.scene, 0, 0, 5, 5, 0, -1);
  EXPECT_EQ(s.pixels(), before);
  // DrawCell draws one square whatever the flag.
  w.aux().DrawCell(s.view.display, 0, 0, w.aux().First().x, w.aux().First().y, -1, 0);
  EXPECT_EQ(s.at(5, 5), edtest::DownColour(0));
  w.aux().DrawCell(s.view.display, 0, 0, -1, 0, -1, 0);
  w.aux().DrawCell(s.view.display, 0, 0, 16, 3, -1, 0);
}

TEST(AuxMapDrawing, ChangedSquaresAndLibrariesAreDrawnAnew) {
  World w(16, 12);  // 8 x 6 squares: 160 x 120 pixels at zoom 1, all in view
  w.paint(8);
  maptest::Screen s(160, 120, 1);
  maptest::showAll(w, s);
  // The export draws every square straight from the images: the reference picture.
  auto reference = [&] { return kvtest::pixels8(w.aux().ExportBitmap(1, MapExportOptions{}).get()); };
  EXPECT_EQ(s.pixels(), reference());
  // Words changed behind the holder's back (as undo does) show at the next drawing.
  MapCell stone;
  stone.cont = cntContWord(CNT_STONE, 2, 1, 0, 6);
  cntRawSet(w.map.Aux()->Grid(), 3, 2, 2, stone);
  w.aux().DrawRect(s.view.display, s.view.scene, 3, 2, 3, 2, 1, -1);
  const std::vector<uint8_t> changed = reference();
  EXPECT_EQ(s.pixels(), changed);
  // Another library, then the same one loaded again without images: drawn from what it holds now.
  CCntLib again;
  again.Load(maptest::library().db.get(), maptest::library().db.get(), 1);
  w.doc.library = &again;
  maptest::showAll(w, s);
  EXPECT_EQ(s.pixels(), changed);
  again.Load(maptest::library().db.get(), maptest::library().db.get(), 0);
  maptest::showAll(w, s);
  const std::vector<uint8_t> bare = s.pixels();
  EXPECT_EQ(std::count(bare.begin(), bare.end(), 0), static_cast<long>(bare.size()));
  w.doc.library = &maptest::library().lib;
}

TEST(AuxMapDrawing, ImageNumbersOutsideTheLibraryDrawNothing) {
  World w(16, 8);  // 8 x 4 squares
  // Words no tool writes but a stored map may hold: contour looks 0 and 3 (numbers -14 + c and
  // 31 + c), a stone of variant 0, a stone of variant 200, a piece reaching below level 0, a crack
  // block of look 15 reaching below level 0.
  const struct {
    int x, level;
    uint16_t cont;
  } odd[] = {{1, 1, 0x2103}, {2, 1, 0x2133}, {3, 2, 0x0100}, {4, 2, 0x01C8}, {5, 1, 0x0305},
             {6, 2, 0x34F2}};
  for (const auto& o : odd) {
    MapCell c;
    c.cont = o.cont;
    cntRawSet(w.map.Aux()->Grid(), o.x, 1, o.level, c);
  }
  w.aux().Rebuild(-1, nullptr);
  const std::vector<uint8_t>& h = w.aux().HeightImage();
  EXPECT_EQ(std::count(h.begin(), h.end(), 0), static_cast<long>(h.size()));
  for (int zoom = 0; zoom < 3; ++zoom) {
    const int P = 40 >> zoom;
    maptest::Screen s(8 * P, 4 * P, zoom);
    maptest::showAll(w, s);
    // Every square shows the floor alone.
    for (int y = 0; y < 4 * P; ++y)
      for (int x = 0; x < 8 * P; ++x)
        ASSERT_EQ(s.at(x, y), x % P == 0 && y % P == 0 ? 0 : edtest::DownColour(zoom))
            << zoom << " " << x << "," << y;
  }
}
