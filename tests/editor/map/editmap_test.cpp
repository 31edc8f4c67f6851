/*
 * Exercises CEditMap through the maptest::World fixture, whose grid is half the world's size, so a
 * 40 x 30 world gives a 20 x 15 grid. Save writes the terrain as "3D_MAP" and a diamond-shaped
 * 8-bit "SMALL_MAP"; a failed map write stores neither. The tests compare the editor's grid with
 * one rebuilt from its TMap after Create, partial 3D updates, Refresh, ImportMap and AttachMap,
 * and check the extents, the ground levels and the cell size written on save.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>
#include <set>

#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "mediacache/rdbload.h"
#include "platform/bytes.h"
#include "tests/editor/map/mapfixture.h"
#include "tests/editor/support/cells.h"
#include "tests/support/testutil.h"

namespace {

using maptest::World;

// Rebuilds a grid from a TMap and keeps only its cells, so that the stored terrain can be compared
// with the editor's own grid.
std::vector<MapCell> gridOf(const TMap* m) { return tmapGridBuild(m)->cells; }

}  // namespace

TEST(EditMap, ANewMapHasTheFloorAndSavesItsMapAndSmallMap) {
  World w(40, 30);
  const TMapGrid& g = w.grid();
  ASSERT_EQ(g.width, 20);
  ASSERT_EQ(g.height, 15);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      // Every square of a new map has background word 1 and the floor on level 0, and nothing on
      // levels 1..5.
      EXPECT_EQ(g.at(x, y, 0).bkg, 1);
      EXPECT_EQ(g.at(x, y, 0).cont, CNT_FLOOR);
      for (int l = 1; l < 6; ++l) EXPECT_EQ(g.at(x, y, l).cont, 0);
    }
  // Each square has one stored cell.
  EXPECT_EQ(tmapCellCount(w.map.Map()), 20 * 15);
  // A raised contour, so that the small map has more than one colour.
  w.map.PutContour(5, 5, 0, 0, 3, CNT_CONTOUR, 1);

  kvtest::TempDir dir;
  const std::string path = dir.file("MISSION");
  {
    RdbPtr db = cRdb32::New(path.c_str(), RDB_CREATE);
    // Save returns 1 on success and 0 on failure.
    ASSERT_EQ(w.map.Save(db.get()), 1);
  }
  RdbPtr db = cRdb32::New(path.c_str(), RDB_READ);
  // "3D_MAP" loads back to the same terrain.
  TMapPtr back = tmapLoad(db.get(), "3D_MAP", w.doc.textures, w.doc.textures);
  EXPECT_TRUE(edtest::SameCells(gridOf(back.get()), w.grid().cells));

  RdbData rec = db->RecGet(M_AOBJ, "SMALL_MAP", 1);
  // dibCheck returns 0 for a well-formed DIB, and the record must be exactly one DIB long.
  EXPECT_EQ(dibCheck(rec.data(), rec.size()), 0);
  const Dib* d = reinterpret_cast<const Dib*>(rec.data());
  EXPECT_EQ(rec.size(), dibSize(d));
  EXPECT_EQ(dibWidth(d), SMALL_MAP_SIDE);
  EXPECT_EQ(dibRows(d), SMALL_MAP_SIDE);
  EXPECT_EQ(dibBitCount(d), 8);
  // Each row is padded to 140 bytes.
  EXPECT_EQ(dibStrideOf(d), 140);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(kv::getU32(dibColors(d) + 4 * i), edtest::PaletteColour(i));
  std::set<int> inside;
  for (int r = 0; r < SMALL_MAP_SIDE; ++r)
    for (int c = 0; c < SMALL_MAP_SIDE; ++c) {
      const int p = imgGetPixel8(d, c, r);
      // Pixels outside the diamond centred on column 69 must be 0: row 0 keeps only column 69, row
      // 69 spans 0..138, and row 100 has a reach of 38, so it keeps columns 31..107.
      const int reach = r <= 69 ? r : 138 - r;
      if (c < 69 - reach || c > 69 + reach)
        EXPECT_EQ(p, 0) << c << "," << r;
      else
        inside.insert(p);
    }
  EXPECT_EQ(imgGetPixel8(d, 69, 0), 224);  // the top row keeps only its middle
  EXPECT_TRUE(inside.count(224));
  // Inside the diamond only the floor's 224 and 226, 228 and 230 appear, and the raised contour
  // adds a second colour.
  for (int p : inside) EXPECT_TRUE(p == 224 || p == 226 || p == 228 || p == 230) << p;
  EXPECT_GT(inside.size(), 1u);
}

// The small map looks at the map's middle: raised ground around the middle of a map that is wider
// than high shows around the colour buffer's middle (pixel 70, the diamond's middle 69 plus the
// one column and row it leaves out), and squares in opposite corners show as far from it each.
TEST(EditMap, TheSmallMapIsCentredOnTheMapsMiddle) {
  // Starts inverted, so an empty scan leaves right below left, which the ASSERT_GE lines catch.
  struct Box {
    int left = SMALL_MAP_SIDE, top = SMALL_MAP_SIDE, right = -1, bottom = -1;
    double x() const { return (left + right) / 2.0; }
    double y() const { return (top + bottom) / 2.0; }
  };
  // The pixels of raised ground (neither the floor's colour nor the outside) on a 24 x 16 map.
  auto raised = [](const std::vector<std::pair<int, int>>& squares) {
    // A 48 x 32 world is a 24 x 16 grid, so squares 11..12 by 7..8 surround its middle.
    World w(48, 32);
    for (const auto& [x, y] : squares) w.map.PutContour(x, y, 0, 0, 3, CNT_CONTOUR, 1);
    DibPtr d = PrepareSmallMap(w.map.Map(), w.doc.PaletteDb());
    Box b;
    // If PrepareSmallMap returns null, the box stays empty.
    for (int r = 0; d && r < SMALL_MAP_SIDE; ++r)
      for (int c = 0; c < SMALL_MAP_SIDE; ++c) {
        const int p = imgGetPixel8(d.get(), c, r);
        // 0 is the outside of the diamond and 224 is the floor.
        if (p == 0 || p == 224) continue;
        b.left = std::min(b.left, c);
        b.right = std::max(b.right, c);
        b.top = std::min(b.top, r);
        b.bottom = std::max(b.bottom, r);
      }
    return b;
  };
  const Box middle = raised({{11, 7}, {12, 7}, {11, 8}, {12, 8}});
  ASSERT_GE(middle.right, middle.left);
  EXPECT_NEAR(middle.x(), 70, 2);
  EXPECT_NEAR(middle.y(), 70, 2);
  const Box a = raised({{2, 2}}), b = raised({{21, 13}});
  ASSERT_GE(a.right, a.left);
  ASSERT_GE(b.right, b.left);
  // (2, 2) and (21, 13) lie on opposite sides of the middle, so their average falls near 70, while
  // the gap between them must exceed 80 pixels.
  EXPECT_NEAR((a.x() + b.x()) / 2, 70, 3);
  EXPECT_NEAR((a.y() + b.y()) / 2, 70, 3);
  EXPECT_GT(std::abs(a.x() - b.x()) + std::abs(a.y() - b.y()), 80);
}

TEST(EditMap, AFailedMapWriteFailsTheSaveAndWritesNoSmallMap) {
  World w(16, 16);
  // A map without pieces cannot be stored.
  for (MapCell& c : w.grid().cells) c = MapCell{};
  kvtest::TempDir dir;
  RdbPtr db = cRdb32::New(dir.file("M").c_str(), RDB_CREATE);
  // The save fails, and neither the terrain nor the small map is stored.
  EXPECT_EQ(w.map.Save(db.get()), 0);
  EXPECT_EQ(db->RecChk(M_TMAP, "3D_MAP"), ERR_NOTFOUND);
  EXPECT_EQ(db->RecChk(M_AOBJ, "SMALL_MAP"), ERR_NOTFOUND);
  // Without "PALETTE" the map is written but the save fails.
  World v(16, 16);
  edtest::FakeMapDoc& doc = v.doc;
  RdbPtr empty = cRdb32::New(dir.file("EMPTY").c_str(), RDB_CREATE);
  // The palette database is an empty one.
  doc.palettes = empty.get();
  EXPECT_EQ(v.map.Save(db.get()), 0);
  EXPECT_EQ(db->RecChk(M_AOBJ, "SMALL_MAP"), ERR_NOTFOUND);
}

TEST(EditMap, LoadsFromADatabaseAndFailsWithSix) {
  World w(24, 20);
  w.paint(12);
  kvtest::TempDir dir;
  RdbPtr db = cRdb32::New(dir.file("M").c_str(), RDB_CREATE);
  ASSERT_EQ(w.map.Save(db.get()), 1);

  edtest::FakeMapDoc doc;
  doc.library = w.doc.library;
  doc.textures = w.doc.textures;
  CEditMap loaded;
  // Create returns 0, and the loaded grid matches the saved one.
  ASSERT_EQ(loaded.Create(&doc, db.get(), {0, 0}, 1), 0);
  EXPECT_TRUE(edtest::SameCells(loaded.Aux()->Grid()->cells, w.grid().cells));
  // 24 squares give 24 * 20 = 480 pixels in 2D and 240 in 3D.
  EXPECT_EQ(loaded.GetExtent(MAP_MODE_2D, 0).x, 24 * 20);
  EXPECT_EQ(loaded.GetExtent(MAP_MODE_3D, 0).x, 240);

  RdbPtr none = cRdb32::New(dir.file("NONE").c_str(), RDB_CREATE);
  CEditMap missing;
  // Both an empty database without "3D_MAP" and no database with a 7 x 8 size return 6.
  EXPECT_EQ(missing.Create(&doc, none.get(), {0, 0}, 1), 6);
  CEditMap odd;
  EXPECT_EQ(odd.Create(&doc, nullptr, {7, 8}, 1), 6);
}

TEST(EditMap, UpdateCells3DWritesOneLevelOrAllSix) {
  World w(16, 16);
  // A stone on every level of two squares, written into the grid only.
  for (int l = 0; l < 6; ++l)
    for (int x : {3, 4}) {
      MapCell c;
      c.cont = cntContWord(CNT_STONE, l, 1, 0, 2);
      c.bkg = l == 0 ? 1 : 0;
      // cntRawSet writes only the grid, so the TMap's slots stay unchanged until UpdateCells3D
      // copies cells into them.
      cntRawSet(w.map.Aux()->Grid(), x, 5, l, c);
    }
  // Slots are stored level after level, each level a (width / 2) x (height / 2) block indexed by x
  // and then by y.
  auto slot = [&](int x, int y, int l) {
    const TMap* m = w.map.Map();
    return m->slots[static_cast<size_t>(x + (y + l * (m->height / 2)) * (m->width / 2))];
  };
  // One square on level 2: level 0 already holds its floor, level 2 gets the stone, and the other
  // levels stay empty.
  w.map.UpdateCells3D(3, 5, 1, 1, 2);
  for (int l = 0; l < 6; ++l) {
    ASSERT_NE(slot(3, 5, l) == nullptr, l == 0 || l == 2) << l;
    if (l == 2) {
      EXPECT_EQ(slot(3, 5, l)->mesh, cntContWord(CNT_STONE, 2, 1, 0, 2));
    }
  }
  // Level -1 writes all six levels over both squares, after which the stored map matches the grid.
  w.map.UpdateCells3D(3, 5, 2, 1, -1);
  for (int l = 0; l < 6; ++l)
    for (int x : {3, 4}) {
      ASSERT_NE(slot(x, 5, l), nullptr) << x << " " << l;
      EXPECT_EQ(slot(x, 5, l)->mesh, cntContWord(CNT_STONE, l, 1, 0, 2));
    }
  EXPECT_TRUE(edtest::SameCells(gridOf(w.map.Map()), w.grid().cells));
}

TEST(EditMap, RefreshImportAndTextureSetChange) {
  World w(20, 20);
  w.paint(10);
  const std::vector<MapCell> painted = w.cells();
  // Kept for comparison after the refresh and the import; the assert makes sure that painting left
  // a non-zero height.
  const std::vector<uint8_t> heights = w.aux().HeightImage();
  ASSERT_NE(std::count(heights.begin(), heights.end(), 0), static_cast<long>(heights.size()));
  // A copy made with the same texture set holds the painted cells.
  TMapPtr copy = w.map.CopyToTextureSet(w.doc.textures);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(edtest::SameCells(gridOf(copy.get()), painted));

  // Refresh returns the grid, the stored map and the height image to those of a new map of the
  // same size.
  w.map.Refresh();
  World fresh(20, 20);
  EXPECT_TRUE(edtest::SameCells(w.cells(), fresh.cells()));
  EXPECT_TRUE(edtest::SameCells(gridOf(w.map.Map()), fresh.cells()));
  EXPECT_EQ(w.aux().HeightImage(), fresh.aux().HeightImage());

  // Importing the copy restores the painted terrain and its heights.
  w.map.ImportMap(copy.get());
  EXPECT_TRUE(edtest::SameCells(w.cells(), painted));
  EXPECT_TRUE(edtest::SameCells(gridOf(w.map.Map()), painted));
  EXPECT_EQ(w.aux().HeightImage(), heights);

  w.map.Refresh();
  // AttachMap takes the moved-in copy itself and rebuilds the grid and the heights from it.
  w.map.AttachMap(std::move(copy));
  EXPECT_TRUE(edtest::SameCells(w.cells(), painted));
  EXPECT_EQ(w.aux().HeightImage(), heights);
  // Without a texture set there is no copy.
  EXPECT_EQ(w.map.CopyToTextureSet(nullptr), nullptr);
}

TEST(EditMap, ModeDispatchAndSizes) {
  World w(40, 24);
  EXPECT_EQ(w.map.GetGridSize().x, 40);
  EXPECT_EQ(w.map.GetGridSize().y, 24);
  // 20 pixels a square at zoom 0, halved at each zoom: 40 squares give 800, 400 and 200.
  EXPECT_EQ(w.map.GetPixelsPerCell(), 20);
  const struct {
    int zoom, x, y;
  } extents[] = {{0, 800, 480}, {1, 400, 240}, {2, 200, 120}};
  for (const auto& e : extents) {
    EXPECT_EQ(w.map.GetExtent(MAP_MODE_2D, e.zoom).x, e.x);
    EXPECT_EQ(w.map.GetExtent(MAP_MODE_2D, e.zoom).y, e.y);
  }
  EXPECT_EQ(w.map.GetExtent(MAP_MODE_3D, 0).y, 240);
  for (int mode : {MAP_MODE_2D, MAP_MODE_3D}) {
    // Squares 0..39 by 0..23 are inside in both modes; 40 and -1 are not.
    EXPECT_TRUE(w.map.IsCellInside(mode, 39, 23, 0));
    EXPECT_FALSE(w.map.IsCellInside(mode, 40, 0, 0));
    EXPECT_FALSE(w.map.IsCellInside(mode, 0, -1, 0));
  }
  int h = -1;
  w.map.PutContour(4, 4, 1, 0, 2, CNT_STONE, 3);  // a stone over levels 1..2
  // At the stone's levels and below it the call returns 1 with height 0; above the stone, levels
  // 2, 4 and 5 return 0 with heights 19, 39 and 49.
  const struct {
    int level, result, height;
  } ground[] = {{0, 1, 0}, {1, 1, 0}, {2, 0, 19}, {4, 0, 39}, {5, 0, 49}};
  for (const auto& g : ground) {
    EXPECT_EQ(w.map.GetGroundLevel(4, 4, g.level, &h), g.result) << g.level;
    EXPECT_EQ(h, g.height) << g.level;
  }
  // Level 1 returns the stone's word: bottom 1, height 2, set 0, variant 3.
  EXPECT_EQ(w.map.GetCellInfo(4, 4, 1), cntContWord(CNT_STONE, 1, 2, 0, 3));
}

TEST(EditMap, SavingWritesCellSize32AndKeepsTheMapsOwn) {
  World w(8, 8);
  w.map.Map()->cellSize = 16;  // as a map read with textures of 32 x 32 would have
  kvtest::TempDir dir;
  RdbPtr db = cRdb32::New(dir.file("M").c_str(), RDB_CREATE);
  ASSERT_EQ(w.map.Save(db.get()), 1);
  int cellSize = 0;
  // Reads the cell size back from the saved record's info.
  tmapGetInfo(db.get(), "3D_MAP", nullptr, nullptr, nullptr, &cellSize, nullptr);
  // The record holds 32, while the map in memory keeps its own 16.
  EXPECT_EQ(cellSize, 32);
  EXPECT_EQ(w.map.Map()->cellSize, 16);
}
