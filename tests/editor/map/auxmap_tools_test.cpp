#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editor/map/auxmap.h"
#include "editor/map/map_cnt.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "tests/editor/map/mapfixture.h"
#include "tests/editor/support/cells.h"
#include "tests/editor/support/logfile.h"
#include "tests/media/support/pictures.h"
#include "tests/support/testutil.h"

namespace {

using maptest::World;


// Takes every step of one buffer back, newest first, recording into the other.
void applyAll(World& w, CUndoBuffer& from, CUndoBuffer& to) {
  while (UndoStepPtr step = from.Pop()) {
    to.BeginStep();
    UndoRestoreCells(*step, w.map.Aux()->Grid(), &to);
    to.EndStep();
  }
  w.aux().Rebuild(w.aux().Filter(), nullptr);
  w.map.UpdateCells3D(0, 0, w.grid().width, w.grid().height, -1);
}

using ToolLog = edtest::LogFileTest;

}  // namespace

TEST(AuxMapTools, StrokesThenUndoGiveBackTheGridAndTheHeightImage) {
  World w(48, 48);
  w.paint(40);
  const std::vector<MapCell> before = w.cells();
  const std::vector<uint8_t> heights = w.aux().HeightImage();
  const int stepsBefore = w.doc.undo.Count();

  // A contour stroke, a stone stroke, a crack and an eraser stroke, one step per square.
  for (int x = 5; x <= 12; ++x) w.map.PutContour(x, 20, 1, 0, 2, CNT_CONTOUR, 2);
  for (int y = 4; y <= 8; ++y) w.map.PutContour(30, y, 2, 0, 1, CNT_STONE, 4);
  for (int x = 8; x <= 14; ++x) w.map.PutCrack(x - 1, 30, x, 30, 0, 2);
  w.map.PutContour(40, 40, 0, 0, 2, CNT_CRACK_BLOCK, 18);
  for (int x = 6; x <= 9; ++x) w.map.EraseCell(x, 20, 0, 2);
  w.map.EraseCell(30, 6, 2, 0);
  const std::vector<MapCell> after = w.cells();
  const std::vector<uint8_t> afterHeights = w.aux().HeightImage();
  EXPECT_FALSE(edtest::SameCells(after, before));
  EXPECT_NE(afterHeights, heights);
  EXPECT_EQ(w.doc.undo.Count() - stepsBefore, 8 + 5 + 7 + 1 + 4 + 1);

  // What the tools asked of the document: one site object, objects checked around each square.
  EXPECT_EQ(w.doc.callsTo("CreateSiteObject").size(), 1u);
  EXPECT_EQ(w.doc.callsTo("CreateSiteObject")[0].args, (std::vector<int>{40, 40, 0}));
  const auto deletes = w.doc.callsTo("DeleteUnfitObjects");
  ASSERT_EQ(deletes.size(), 26u);
  EXPECT_EQ(deletes[0].args, (std::vector<int>{4, 34, 18, 48}));  // (5, 20): cells 4..18, 34..48
  EXPECT_EQ(w.refreshes, 26);

  CUndoBuffer& undo = w.doc.undo;
  while (undo.Count() > stepsBefore) {
    UndoStepPtr step = undo.Pop();
    w.doc.redo.BeginStep();
    UndoRestoreCells(*step, w.map.Aux()->Grid(), &w.doc.redo);
    w.doc.redo.EndStep();
  }
  w.aux().Rebuild(w.aux().Filter(), nullptr);
  w.map.UpdateCells3D(0, 0, 24, 24, -1);
  EXPECT_TRUE(edtest::SameCells(w.cells(), before));
  EXPECT_EQ(w.aux().HeightImage(), heights);
  EXPECT_TRUE(edtest::SameCells(tmapGridBuild(w.map.Map())->cells, before));
  // And redo gives the strokes back.
  applyAll(w, w.doc.redo, w.doc.undo);
  EXPECT_TRUE(edtest::SameCells(w.cells(), after));
  EXPECT_EQ(w.aux().HeightImage(), afterHeights);
}

TEST(AuxMapTools, EachToolIsOneStepWithTheFlagAroundItsChange) {
  World w(32, 32);
  w.doc.redo.BeginStep();
  w.doc.redo.EndStep();
  ASSERT_EQ(w.doc.redo.Count(), 1);
  struct Case {
    const char* name;
    std::function<void()> run;
    bool clearsFlag;
    std::vector<int> refresh;
  };
  std::vector<int> lastRefresh;
  w.map.SetRefresh([&](int x, int y, int reach) { lastRefresh = {x, y, reach}; });
  const Case cases[] = {
      {"contour", [&] { w.map.PutContour(5, 6, 1, 0, 1, CNT_CONTOUR, 1); }, true, {5, 6, 3}},
      {"crack", [&] { w.map.PutCrack(9, 9, 10, 9, 0, 3); }, true, {9, 9, 7}},
      {"erase", [&] { w.map.EraseCell(5, 6, 0, 1); }, false, {5, 6, 3}},
  };
  for (const Case& c : cases) {
    w.doc.calls.clear();
    const int steps = w.doc.undo.Count();
    c.run();
    EXPECT_EQ(w.doc.undo.Count(), steps + 1) << c.name;
    EXPECT_FALSE(w.doc.undo.Recording()) << c.name;
    EXPECT_EQ(w.doc.redo.Count(), 0) << c.name;
    EXPECT_EQ(lastRefresh, c.refresh) << c.name;
    const auto flags = w.doc.callsTo("SetMapDrawing");
    if (c.clearsFlag) {
      ASSERT_EQ(flags.size(), 2u) << c.name;
      EXPECT_EQ(flags[0].args[0], 0);
      EXPECT_EQ(flags[1].args[0], 1);
      // The flag is cleared before the objects are checked and set after.
      EXPECT_EQ(w.doc.calls.back().what, "SetMapDrawing");
    } else {
      EXPECT_TRUE(flags.empty()) << c.name;
    }
    EXPECT_EQ(w.doc.drawing, 1);
  }
  // Undo and redo restores record into the buffer they are asked for.
  const MapCell old = w.aux().GetMapCell(3, 3, 0);
  MapCell stone;
  stone.cont = cntContWord(CNT_STONE, 0, 1, 0, 4);
  w.doc.redo.BeginStep();
  w.aux().RestoreCell(3, 3, 0, stone, 1);
  ASSERT_EQ(w.doc.redo.Current()->cells.size(), 1u);
  EXPECT_TRUE(cntSameCell(w.doc.redo.Current()->cells[0].cell, old));
  EXPECT_TRUE(cntSameCell(w.aux().GetMapCell(3, 3, 0), stone));
  w.doc.undo.BeginStep();
  w.aux().RestoreCell(3, 3, 0, old, 0);
  EXPECT_EQ(w.doc.undo.Current()->cells.size(), 1u);
  EXPECT_EQ(w.doc.redo.Current()->cells.size(), 1u);
  EXPECT_TRUE(cntSameCell(w.aux().GetMapCell(3, 3, 0), old));
}

TEST_F(ToolLog, ARaiseInsideAToolLeavesTheFlagSetTheGridAsItWasAndNoOpenStep) {
  World w(32, 32);
  w.map.PutContour(5, 6, 1, 0, 1, CNT_CONTOUR, 1);
  const struct {
    const char* raiseIn;
    int tool;  // 0 contour, 1 crack, 2 erase, 3 the 2 x 2 block past the last column
    const char* logged;
  } cases[] = {
      {"DeleteUnfitObjects", 0, "Error draw contur x=5 , y=6, lev=1, cell.bkg="},
      {"DeleteUnfitObjects", 1, nullptr},
      {"DeleteUnfitObjects", 2, "Error draw crack x=5 , y=6, lev=1, cell.bkg="},
      {"CreateSiteObject", 3, "Error draw contur x=4 , y=6, lev=0, cell.bkg="},
      {"", 4, "Error draw contur x=15 , y=6, lev=0, cell.bkg=1, cell.txtr=0, cell.cont=1100"},
  };
  for (const auto& c : cases) {
    w.doc.raiseIn = c.raiseIn;
    const int steps = w.doc.undo.Count();
    const std::vector<MapCell> before = w.cells();
    const int code = kvtest::codeOf([&] {
      switch (c.tool) {
        case 0: w.map.PutContour(5, 6, 1, 0, 1, CNT_CONTOUR, 2); break;
        case 1: w.map.PutCrack(5, 6, 6, 6, 1, 1); break;
        case 2: w.map.EraseCell(5, 6, 1, 0); break;
        case 3: w.map.PutContour(4, 6, 0, 0, 1, CNT_CRACK_BLOCK, 17); break;
        default: w.map.PutContour(15, 6, 0, 0, 1, CNT_CRACK_BLOCK, 17); break;
      }
    });
    EXPECT_EQ(code, c.tool == 4 ? CNT_ERR_STAMP : ERR_INVDATA) << c.tool;
    EXPECT_EQ(w.doc.drawing, 1) << c.tool;
    EXPECT_FALSE(w.doc.undo.Recording()) << c.tool;
    EXPECT_EQ(w.doc.undo.Count(), steps) << c.tool;
    EXPECT_TRUE(edtest::SameCells(w.cells(), before)) << c.tool;
  }
  const std::string log = logged();
  for (const auto& c : cases)
    if (c.logged != nullptr) {
      EXPECT_NE(log.find(c.logged), std::string::npos) << c.logged;
    }
  // Three logged for contours and one for the eraser; the crack passes its raise on unlogged.
  size_t n = 0;
  for (size_t at = log.find("Error draw"); at != std::string::npos; at = log.find("Error draw", at + 1)) ++n;
  EXPECT_EQ(n, 4u);
}

TEST(AuxMapTools, ClassifyCellByTheTerrainWords) {
  const struct {
    uint16_t cont, txtr, bkg;
    int cls, kind, image;
  } cases[] = {
      {0x0103, 0, 0, 3004, 1040, 2},        // a stone above ground
      {0x1205, 0, 0, 3004, 1041, 4},        // a solid stone block
      {0x0000, 0, 0, 3004, 1040, -1},       // nothing at all reads as a stone
      {0x7135, 0, 0x3A15, 3006, 1042, 1},   // a crack line, look 3
      {0x7175, 0, 0x3A15, 3006, 1042, 3},   // look 7
      {0x3115, 0x2310, 0, 3001, 1047, 2},   // level-0 contour with an edge texture
      {0x3115, 0x0005, 0, 3007, 1043, 4},   // with a plain texture
      {0x1100, 0x5003, 1, 3007, 1043, 2},   // the floor with a stone texture
      {0x1100, 0, 0x2A14, 3001, 1048, 9},   // the floor with an edge background
      {0x1100, 0, 1, 0, 0, 0},              // the plain floor
      {0x3213, 0, 0, 3001, 1046, 0},        // a solid contour over two levels
      {0x32A2, 0, 0, 3008, 1049, 0},        // a 2 x 2 block, look 10
      {0x33C1, 0, 0, 3008, 1049, 2},        // look 12
      {0x3013, 0, 0, 0, 0, 0},              // the lower part of a solid piece
      {0x2112, 0, 0, 3001, 1045, 0},        // a contour above ground
  };
  for (const auto& c : cases) {
    MapCell m;
    m.cont = c.cont;
    m.txtr = c.txtr;
    m.bkg = c.bkg;
    const MapToolPick p = CAuxMap::ClassifyCell(m);
    EXPECT_EQ(p.cls, c.cls) << std::hex << c.cont;
    EXPECT_EQ(p.kind, c.kind) << std::hex << c.cont;
    EXPECT_EQ(p.image, c.image) << std::hex << c.cont;
  }
}

TEST(AuxMapTools, PickToolGivesTheLevelAndLayerOfTheTool) {
  World w(16, 16);
  TMapGrid* g = w.map.Aux()->Grid();
  auto put = [&](int x, int l, uint16_t cont, uint16_t bkg = 0) {
    MapCell c;
    c.cont = cont;
    c.bkg = bkg;
    cntRawSet(g, x, 2, l, c);
  };
  put(1, 1, 0x2113);                 // a contour on level 1 over the floor
  put(2, 3, 0x0204);                 // a stone over levels 2..3
  put(2, 2, 0x0004);
  put(3, 0, 0x7135, 0x3A15);         // a crack line
  put(4, 1, 0x3213);                 // a solid contour block over levels 0..1
  put(4, 0, 0x3013);
  const struct {
    int x, level;
    MapToolPick want;
  } cases[] = {
      {1, 0, {3001, 1045, 0, 1, 0}},  {1, 1, {3001, 1045, 0, 1, 0}},
      {2, 2, {3004, 1040, 1, 2, 3}},  {2, 3, {3004, 1040, 1, 2, 3}},
      {3, 0, {3006, 1042, 0, 0, 1}},  {4, 0, {3001, 1046, 0, 1, 0}},
      {5, 0, {0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const MapToolPick p = w.aux().PickTool(c.x, 2, c.level);
    EXPECT_EQ(p.cls, c.want.cls) << c.x << " " << c.level;
    EXPECT_EQ(p.kind, c.want.kind) << c.x << " " << c.level;
    EXPECT_EQ(p.level, c.want.level) << c.x << " " << c.level;
    EXPECT_EQ(p.layer, c.want.layer) << c.x << " " << c.level;
    EXPECT_EQ(p.image, c.want.image) << c.x << " " << c.level;
  }
}

TEST(AuxMapTools, ExportBitmap) {
  World w(16, 12);  // 8 x 6 squares
  w.paint(6);
  maptest::Screen s(160, 120, 1);
  maptest::showAll(w, s);
  const std::vector<uint8_t> drawn = s.pixels();

  // The objects draw themselves into the bitmap being made.
  const Dib* made = nullptr;
  w.doc.onBroadcast = [&](int code, void* param) {
    auto* p = static_cast<MapExportParam*>(param);
    made = p->bitmap;
    *dibPixelPtr(p->bitmap, nullptr, code - 50, 0) = static_cast<uint8_t>(code);
  };
  DibPtr plain = w.aux().ExportBitmap(1, MapExportOptions{});
  ASSERT_TRUE(plain);
  EXPECT_EQ(made, plain.get());
  EXPECT_EQ(dibWidth(plain.get()), 160);
  EXPECT_EQ(dibRows(plain.get()), 120);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(kv::getU32(dibColors(plain.get()) + 4 * i), edtest::PaletteColour(i));
  // Without a grid the export is what the 2D view shows of the whole map, with what the objects
  // drew.
  std::vector<uint8_t> want = drawn;
  for (int code : {54, 55, 56, 57}) want[static_cast<size_t>(code - 50)] = static_cast<uint8_t>(code);
  EXPECT_EQ(kvtest::pixels8(plain.get()), want);
  const auto sent = w.doc.callsTo("Broadcast");
  ASSERT_EQ(sent.size(), 4u);
  const int order[] = {54, 55, 56, 57};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(sent[i].args[0], order[i]);
  w.doc.onBroadcast = nullptr;

  w.doc.gridMode = 2;
  const struct {
    int32_t switches[4];
    std::vector<int> codes;
  } cases[] = {{{1, 0, 0, 0}, {55}}, {{0, 1, 0, 0}, {54}}, {{0, 0, 1, 0}, {57}},
               {{0, 0, 0, 1}, {56}}, {{0, 0, 0, 0}, {}},  {{0, 1, 1, 0}, {54, 57}}};
  for (const auto& c : cases) {
    w.doc.calls.clear();
    MapExportOptions o;
    std::copy(std::begin(c.switches), std::end(c.switches), o.switches);
    DibPtr d = w.aux().ExportBitmap(1, o);
    std::vector<int> codes;
    for (const auto& call : w.doc.callsTo("Broadcast")) codes.push_back(call.args[0]);
    EXPECT_EQ(codes, c.codes);
    for (int y = 0; y < 120; ++y) EXPECT_EQ(imgGetPixel8(d.get(), 19, y), 255);
    for (int x = 0; x < 160; ++x) EXPECT_EQ(imgGetPixel8(d.get(), x, 59), 255);
    EXPECT_NE(imgGetPixel8(d.get(), 17, 17), 255);
  }
  kvtest::TempDir dir;
  RdbPtr empty = cRdb32::New(dir.file("E").c_str(), RDB_CREATE);
  w.doc.textures = empty.get();
  EXPECT_EQ(kvtest::codeOf([&] { w.aux().ExportBitmap(1, MapExportOptions{}); }), ERR_NOTFOUND);
}

// A contour's background word takes the second texture form for flag 255 on level 0 only; flag 0
// never takes it. (The library then sets the look bits 4..7 by the neighbours.)
TEST(AuxMapTools, ContourFlag255TakesTheSecondTextureFormOnLevel0Only) {
  const struct {
    int flag, level, form;
  } rows[] = {{0, 0, 0}, {0, 2, 0}, {255, 0, 1}, {255, 1, 0}, {255, 2, 0}};
  constexpr int kLayer = 2, kImage = 1;
  constexpr uint16_t kRuleBits = 0xFF0F;
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "flag " << r.flag << " level " << r.level);
    // The two forms differ here, so a wrong form shows.
    ASSERT_NE(cntBkgWord(r.level, kLayer, kImage, CNT_CONTOUR, 0) & kRuleBits,
              cntBkgWord(r.level, kLayer, kImage, CNT_CONTOUR, 1) & kRuleBits);
    World w(16, 16);
    w.map.PutContour(5, 6, r.level, r.flag, kLayer, CNT_CONTOUR, kImage);
    for (int l = r.level; l < r.level + kLayer; ++l) {
      const MapCell& c = w.grid().at(5, 6, l);
      const uint16_t rule = cntBkgWord(r.level, kLayer, kImage, CNT_CONTOUR, r.form);
      EXPECT_EQ(c.bkg & kRuleBits, rule & kRuleBits) << "level " << l;
      EXPECT_EQ(c.txtr, 0) << "level " << l;
    }
  }
}
