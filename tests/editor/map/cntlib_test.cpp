/*
 * Exercises CCntLib, the library of contour, stone and crack pieces read from a texture-set
 * database, and also the test texture set itself. Load takes a mesh database, an image database, a
 * flag that turns images on, and an optional callback that it calls as it goes. The lookups
 * (ContourImage, ContourCopy, StoneImage, CrackImage, CoverBit) answer nullptr or 0 outside their
 * tables, after Free and after a failed Load. Tests that only read open edtest::SharedTextureSet,
 * while tests that delete or overwrite records work on their own edtest::TextureSet and put each
 * record back. The last test drives the cnt editing rules with a seeded generator and checks that
 * the set holds every word they write.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "display/rledraw.h"
#include "editor/map/cntlib.h"
#include "editor/map/map_cnt.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/rle/rle.h"
#include "platform/bytes.h"
#include "mediacache/tmap.h"
#include "tests/editor/support/seeded_random.h"
#include "tests/editor/support/texset.h"
#include "tests/media/support/pictures.h"

namespace {

using edtest::kBands;

// The pixels of a sprite drawn on colour 0, top row first.
std::vector<uint8_t> pixelsOf(const RleSprite* s) {
  // The DIB takes the header's full width and height at 8 bits with 256 colours, so every pixel of
  // the piece's whole square is a palette index that coloursOf can collect.
  const RleHeader h = rleReadHeader(s);
  DibPtr d(dibCreate(static_cast<int32_t>(h.fullWidth), static_cast<int32_t>(h.fullHeight), 8, 256, 1));
  rleDrawToDib(d.get(), nullptr, 0, 0, s);
  return kvtest::pixels8(d.get());
}
// Collects the distinct palette indices of the drawn sprite, so a piece in one band colour gives
// exactly {0, that colour}.
std::set<int> coloursOf(const RleSprite* s) {
  std::set<int> c;
  for (uint8_t p : pixelsOf(s)) c.insert(p);
  return c;
}
// Only the width is read; the tests expect 40 >> zoom, that is 40, 20 and 10 for zooms 0, 1 and 2.
int sideOf(const RleSprite* s) { return static_cast<int>(rleReadHeader(s).fullWidth); }
// Reads exactly CCntLib::kCopyBytes bytes from a height copy and keeps the distinct values, so a
// flat piece gives {0, its height byte}.
std::set<int> bytesOf(const uint8_t* image) { return std::set<int>(image, image + CCntLib::kCopyBytes); }

// The height byte and band colour of a flat piece whose top is at that level.
const int kHeight[6] = {1, 51, 102, 153, 204, 254};
// The band index is the height byte times 15 over 256, truncated: top 2 gives 102 * 15 / 256 = 5,
// top 5 gives 254 * 15 / 256 = 14, and top 0 gives 0.
int bandColour(int top) { return kBands[kHeight[top] * 15 / 256]; }

// Opens read-only by default; the tests that change records pass RDB_WRITE together with their own
// set's path.
RdbPtr openSet(const std::string& path, int mode = RDB_READ) { return cRdb32::New(path.c_str(), mode); }

}  // namespace

TEST(CntLib, LoadsTheTextureSet) {
  RdbPtr db = openSet(edtest::SharedTextureSet());
  CCntLib lib;
  int progress = 0;
  // The same database serves for both meshes and images, with images on; the callback counts the
  // load's steps, which come to 18 for this set.
  lib.Load(db.get(), db.get(), 1, [&] { ++progress; });
  ASSERT_TRUE(lib.Loaded());
  EXPECT_EQ(progress, 18);
  // Bands exposes the 15 band colours of the set, which must equal the test's kBands.
  EXPECT_EQ(std::vector<uint8_t>(lib.Bands(), lib.Bands() + 15), std::vector<uint8_t>(kBands, kBands + 15));

  // Rendered pieces: one band colour, the one of their top level, at each zoom's size.
  struct Piece {
    const RleSprite* image;
    const uint8_t* copy;
    int top;
  };
  for (int zoom = 0; zoom < 3; ++zoom) {
    // Top is level plus span minus one: level 2 span 1 is 2, level 1 span 3 is 3, level 0 span 5
    // is 4, and the stone at level 3 span 3 is 5. The copies count contour frames across both
    // sets, so frame 15 of set 2 is copy 30.
    const std::vector<Piece> pieces = {
        {lib.ContourImage(1, zoom, 2, 1, 1), lib.ContourCopy(1, 2, 1), 2},
        {lib.ContourImage(15, zoom, 1, 3, 2), lib.ContourCopy(30, 1, 3), 3},
        {lib.ContourImage(4, zoom, 0, 5, 1), lib.ContourCopy(4, 0, 5), 4},
        {lib.StoneImage(9, 3, 3, zoom), lib.StoneCopy(9, 3, 3), 5},
        {lib.CrackImage(4, 1, 1, zoom), lib.CrackCopy(4, 1, 1), 1},
    };
    for (const Piece& p : pieces) {
      ASSERT_NE(p.image, nullptr) << "zoom " << zoom << " top " << p.top;
      EXPECT_EQ(sideOf(p.image), 40 >> zoom);
      EXPECT_EQ(coloursOf(p.image), (std::set<int>{0, bandColour(p.top)})) << "top " << p.top;
      ASSERT_NE(p.copy, nullptr);
      EXPECT_EQ(bytesOf(p.copy), (std::set<int>{0, kHeight[p.top]})) << "top " << p.top;
    }
  }

  // Level 0, span 1: the pictures, with "CLR_COVER"'s colours in place of 43 ... 64.
  for (int zoom = 0; zoom < 3; ++zoom) {
    for (int set = 1; set <= 2; ++set)
      for (int frame = 0; frame < 15; ++frame) {
        // Frames run 1..15 in each set; level 0 with span 1 uses the set's own pictures.
        const RleSprite* s = lib.ContourImage(frame + 1, zoom, 0, 1, set);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(sideOf(s), 40 >> zoom);
        const int c = edtest::ContourColour(set - 1, frame);
        // The first five frames expect the kCover colours instead of the contour colour.
        EXPECT_EQ(coloursOf(s), (std::set<int>{0, frame < 5 ? edtest::kCover[frame] : c}));
      }
    // Stone 0 takes the cover colour kCover[3], while stone 4 keeps its own colour.
    EXPECT_EQ(coloursOf(lib.StoneImage(0, 0, 1, zoom)), (std::set<int>{0, edtest::kCover[3]}));
    EXPECT_EQ(coloursOf(lib.StoneImage(4, 0, 1, zoom)), (std::set<int>{0, edtest::StoneColour(4)}));
    for (int p = 0; p < 16; ++p)
      EXPECT_EQ(coloursOf(lib.CrackImage(p, 0, 1, zoom)), (std::set<int>{0, edtest::CrackColour(p)}));
    // Level -1 with span 0 and set 0 is a separate image per zoom, in a colour that depends on the
    // zoom; MissingEntries shows that zoom 2 is gone once "DOWN2" is deleted.
    EXPECT_EQ(coloursOf(lib.ContourImage(1, zoom, -1, 0, 0)), (std::set<int>{0, edtest::DownColour(zoom)}));
  }

  // Outside the tables: nothing.
  EXPECT_EQ(lib.ContourImage(0, 0, 2, 1, 1), nullptr);
  EXPECT_EQ(lib.ContourImage(16, 0, 2, 1, 1), nullptr);
  EXPECT_EQ(lib.ContourImage(1, 3, 2, 1, 1), nullptr);
  EXPECT_EQ(lib.ContourImage(1, 0, 6, 1, 1), nullptr);
  EXPECT_EQ(lib.ContourImage(1, 0, 2, 1, 3), nullptr);
  EXPECT_EQ(lib.ContourImage(1, 0, 0, 0, 1), nullptr);  // level 0 has spans 1..6
  EXPECT_EQ(lib.ContourImage(1, 0, 1, 6, 1), nullptr);  // above it 0..5
  EXPECT_EQ(lib.ContourImage(2, 0, -1, 0, 0), nullptr);
  EXPECT_EQ(lib.StoneImage(10, 2, 1, 0), nullptr);
  EXPECT_EQ(lib.CrackImage(5, 2, 1, 0), nullptr);
  EXPECT_EQ(lib.CrackImage(16, 0, 1, 0), nullptr);
  EXPECT_EQ(lib.ContourCopy(31, 2, 1), nullptr);
  EXPECT_EQ(lib.StoneCopy(-1, 2, 1), nullptr);

  // Cover flags from the mesh headers, for the pieces of levels 0 and 1.
  for (uint16_t w : {cntContWord(CNT_CONTOUR, 0, 2, 1, 7), cntContWord(CNT_CONTOUR, 1, 1, 2, 3),
                     cntContWord(CNT_STONE, 1, 4, 0, 10), cntContWord(CNT_CRACK_BLOCK, 0, 1, 0, 2)})
    for (int corner = 0; corner < 4; ++corner)
      EXPECT_EQ(lib.CoverBit(w, corner), edtest::CoverByte(w, corner) >> 7) << w << " " << corner;
  // For each listed word, the bit of each corner 0..3 must equal the top bit of the mesh header's
  // cover byte; corner 4 lies past them and gives 0.
  EXPECT_EQ(lib.CoverBit(cntContWord(CNT_CONTOUR, 0, 2, 1, 6), 4), 0);
  EXPECT_EQ(lib.CoverBit(cntContWord(CNT_CRACK_LINE, 0, 1, 1, 1), 1), 0);  // not in the library

  // Free drops the images, the copies and the cover flags together.
  lib.Free();
  EXPECT_FALSE(lib.Loaded());
  EXPECT_EQ(lib.ContourImage(1, 0, 2, 1, 1), nullptr);
  EXPECT_EQ(lib.CoverBit(cntContWord(CNT_CONTOUR, 1, 1, 2, 3), 1), 0);
}

// Missing meshes and pictures leave their entries empty; a missing contour sequence empties its
// set and the ones after it.
TEST(CntLib, MissingEntries) {
  // A private set that is written below with RDB_WRITE, so the shared set stays whole for the
  // other tests.
  edtest::TextureSet set;
  {
    RdbPtr db = openSet(set.path, RDB_WRITE);
    db->RecDel(M_3DX, cntMeshName(CNT_CONTOUR, 1, 2, 1, 0).c_str());  // gates contours (1..4, 2)
    db->RecDel(M_3DX, cntMeshName(CNT_STONE, 1, 2, 0, 3).c_str());
    db->RecDel(M_SSPR, "CONTUR0000");
    db->RecDel(M_SSPR, "CONTUR1001");
    db->RecDel(M_SSPR, "DOWN2");
    db->RecDel(M_SPR, "CRACK1_03");  // a frame of a sequence
  }
  RdbPtr db = openSet(set.path);
  CCntLib lib;
  // Loading a damaged set must not raise; the missing records only leave their entries empty.
  lib.Load(db.get(), db.get(), 1);
  for (int zoom = 0; zoom < 3; ++zoom) {
    // Span 2 is empty at levels 1..4 in both sets and at every zoom, yet level 1 span 3 is kept.
    for (int level = 1; level <= 4; ++level)
      for (int s = 1; s <= 2; ++s) EXPECT_EQ(lib.ContourImage(5, zoom, level, 2, s), nullptr);
    EXPECT_NE(lib.ContourImage(5, zoom, 1, 3, 2), nullptr);
    // Stone image 2 at level 1 span 2 is empty, while image 3 beside it stays.
    EXPECT_EQ(lib.StoneImage(2, 1, 2, zoom), nullptr);
    EXPECT_NE(lib.StoneImage(3, 1, 2, zoom), nullptr);
  }
  // These expect copy 20 and stone copy 2 to be gone, and stone copy 3 to be kept.
  EXPECT_EQ(lib.ContourCopy(20, 3, 2), nullptr);
  EXPECT_EQ(lib.StoneCopy(2, 4, 2), nullptr);
  EXPECT_NE(lib.StoneCopy(3, 4, 2), nullptr);

  // Rows are zooms and columns are sets 1 and 2: nothing at zoom 0, only set 1 at zoom 1, and both
  // sets at zoom 2.
  const bool expected[3][2] = {{false, false}, {true, false}, {true, true}};
  for (int zoom = 0; zoom < 3; ++zoom)
    for (int s = 1; s <= 2; ++s)
      EXPECT_EQ(lib.ContourImage(1, zoom, 0, 1, s) != nullptr, expected[zoom][s - 1]) << zoom << " " << s;
  // Level -1 loses zoom 2 only.
  EXPECT_EQ(lib.ContourImage(1, 2, -1, 0, 0), nullptr);
  EXPECT_NE(lib.ContourImage(1, 1, -1, 0, 0), nullptr);
  // One missing crack frame empties that crack at zoom 1, while zoom 0 keeps it.
  EXPECT_EQ(lib.CrackImage(0, 0, 1, 1), nullptr);
  EXPECT_NE(lib.CrackImage(0, 0, 1, 0), nullptr);
}

// The generator's library: no images, the height images and cover flags all the same.
TEST(CntLib, WithoutImages) {
  RdbPtr db = openSet(edtest::SharedTextureSet());
  CCntLib lib;
  // With images off, a null image database is accepted; every image is nullptr, but the copies and
  // the cover bits still load from the meshes.
  lib.Load(db.get(), nullptr, 0);
  EXPECT_EQ(lib.ContourImage(1, 0, 2, 1, 1), nullptr);
  EXPECT_EQ(lib.ContourImage(1, 0, -1, 0, 0), nullptr);
  ASSERT_NE(lib.ContourCopy(1, 2, 1), nullptr);
  EXPECT_EQ(bytesOf(lib.ContourCopy(1, 2, 1)), (std::set<int>{0, kHeight[2]}));
  const uint16_t w = cntContWord(CNT_CONTOUR, 1, 2, 2, 9);
  EXPECT_EQ(lib.CoverBit(w, 2), edtest::CoverByte(w, 2) >> 7);
}

TEST(CntLib, LoadErrorsLeaveItEmpty) {
  CCntLib lib;
  // A call with neither database raises ERR_PARAM, and so does a call with images on but no image
  // database.
  EXPECT_EQ(excRun([&] { lib.Load(nullptr, nullptr, 0); }), ERR_PARAM);
  {
    RdbPtr db = openSet(edtest::SharedTextureSet());
    EXPECT_EQ(excRun([&] { lib.Load(db.get(), nullptr, 1); }), ERR_PARAM);
  }
  // The type and the name pick the record, data replaces it, and code is the error that Load must
  // raise.
  struct Case {
    int type;
    std::string name;
    std::vector<uint8_t> data;  // empty: deleted
    int code;
  };
  const std::vector<Case> cases = {
      {M_ANY, "2D_CLT", std::vector<uint8_t>(59, 1), ERR_INVDATA},
      {M_ANY, "CLR_COVER", std::vector<uint8_t>(19, 1), ERR_INVDATA},
      {M_3DX, cntMeshName(CNT_STONE, 2, 2, 0, 4), {3, 0, 1, 0}, ERR_INVDATA},
      {M_BMP, "PAL_APP", {}, ERR_NOTFOUND},
  };
  edtest::TextureSet set;
  for (const Case& c : cases) {
    std::vector<uint8_t> kept;
    {
      RdbPtr db = openSet(set.path, RDB_WRITE);
      // The record is fetched before it is touched, so it can be restored at the end of the loop
      // and each case sees only its own damage.
      RdbData old = db->RecGet(c.type, c.name.c_str(), 1);
      kept.assign(old.data(), old.data() + old.size());
      if (c.data.empty())
        db->RecDel(c.type, c.name.c_str());
      else
        db->RecPut(c.type, c.name.c_str(), c.data.data(), c.data.size(), nullptr, 0);
    }
    {
      RdbPtr db = openSet(set.path);
      lib.Load(openSet(edtest::SharedTextureSet()).get(), nullptr, 0);  // a library loaded before ...
      ASSERT_TRUE(lib.Loaded());
      EXPECT_EQ(excRun([&] { lib.Load(db.get(), db.get(), 1); }), c.code) << c.name;
      EXPECT_FALSE(lib.Loaded()) << c.name;  // ... is empty after a failed load
      // A lookup after the failure also finds nothing.
      EXPECT_EQ(lib.StoneCopy(0, 2, 1), nullptr);
    }
    RdbPtr db = openSet(set.path, RDB_WRITE);
    // Puts the kept bytes back so that the next case starts from an intact set.
    db->RecPut(c.type, c.name.c_str(), kept.data(), kept.size(), nullptr, 0);
  }
}

TEST(CntLib, RenderCell) {
  RdbPtr db = openSet(edtest::SharedTextureSet());
  CCntLib lib;
  lib.Load(db.get(), nullptr, 0);
  // Heights 3 x 2, top row first: bands 0, 0, 1 / 14, 7, 2.
  const uint8_t heights[6] = {0, 17, 18, 255, 128, 51};
  // Mode 1 asks for band colours, which the expected bands follow by height * 15 / 256, as in
  // bandColour: 18 gives 270 / 256 = 1 and 255 gives 14.
  DibPtr d = lib.RenderCell(db.get(), heights, 3, 2, 1);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(dibBitCount(d.get()), 8);
  EXPECT_EQ(dibHeight(d.get()), 2);  // positive: bottom-up rows
  // Each of the 256 palette entries must match edtest::PalAppColour.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(kv::getU32(dibColors(d.get()) + 4 * i), edtest::PalAppColour(i)) << i;
  EXPECT_EQ(kvtest::pixels8(d.get()), (std::vector<uint8_t>{kBands[0], kBands[0], kBands[1], kBands[14],
                                                            kBands[7], kBands[2]}));
  // The bottom row is stored first.
  EXPECT_EQ(dibBits(d.get())[0], kBands[14]);

  // Mode 0 writes the height bytes themselves.
  d = lib.RenderCell(db.get(), heights, 3, 2, 0);
  EXPECT_EQ(kvtest::pixels8(d.get()), std::vector<uint8_t>(heights, heights + 6));
  // A width of zero raises ERR_PARAM.
  EXPECT_EQ(excRun([&] { lib.RenderCell(db.get(), heights, 0, 2, 0); }), ERR_PARAM);
}

// Whatever the rules write from the builders' words has its mesh and textures in the test set:
// the grid goes into a map of the set.
TEST(TextureSet, HoldsWhatTheRulesWrite) {
  edtest::SeededRandom random(4);
  RdbPtr db = openSet(edtest::SharedTextureSet());
  // A 24 x 24 map that uses the shared set for both meshes and textures, and its editing grid with
  // level 0 filled with floor.
  TMapPtr map = tmapCreate(24, 24, db.get(), db.get(), 32);
  TMapGridPtr g = tmapGridBuild(map.get());
  cntFillLevel(CNT_FLOOR_TEXTURE, g.get());
  // A fixed seed makes a failing word reproducible; any(n) returns a value in 0..n-1.
  KvRandom pick(11);
  auto any = [&](int n) { return static_cast<int>(pick.Next() % static_cast<uint32_t>(n)); };
  for (int step = 0; step < 300; ++step) {
    // x and y run 1..10, bottom 0..2 and height 1..3, so top reaches at most 4.
    const int x = 1 + any(10), y = 1 + any(10), type = any(4), bottom = any(3), height = 1 + any(3);
    // A contour takes the variant as its set and variant 0.
    const int top = bottom + height - 1, variant = type == CNT_STONE ? 1 + any(10) : any(5);
    const int set = type == CNT_CONTOUR ? 1 + any(2) : 0, v = type == CNT_CONTOUR ? 0 : variant;
    const bool second = bottom == 0 && any(2) == 0;  // the second texture side of level 0
    const uint16_t texture = cntBkgWord(bottom, height, v, type, bottom == 0);
    MapCell c{second ? uint16_t{0} : texture, second ? texture : uint16_t{0},
              cntContWord(type, bottom, height, set, v)};
    // A crack line replaces the random cell and runs from (x, y) to a square at most one step
    // away; cntStamp below may raise, and excRun lets the loop go on.
    if (type == CNT_CRACK_LINE) {
      const int v = 1 + any(4);  // the generator's crack line
      c = {cntBkgWord(0, 1, v, CNT_CRACK_LINE, 0), 0, cntContWord(CNT_CRACK_LINE, 0, 1, v, v)};
      cntSetCell(g.get(), x, y, 0, x + any(3) - 1, y + any(3) - 1, c, nullptr, nullptr);
    }
    else if (type == CNT_CRACK_BLOCK)
      excRun([&] { cntStamp(g.get(), x, y, top, c, nullptr, nullptr); });
    else if (any(4) == 0)
      cntRemove(g.get(), x, y, top, any(2) ? CNT_SIDE_PIECE : CNT_SIDE_BKG, nullptr, nullptr);
    else
      cntSetCell(g.get(), x, y, top, x, y, c, nullptr, nullptr);
  }
  // Cells with span 0 hold no piece and are skipped.
  for (const MapCell& c : g->cells) {
    if (cntSpan(c.cont) == 0) continue;
    ASSERT_TRUE(edtest::ContWords().count(c.cont)) << std::hex << c.cont;
    for (uint16_t t : {c.bkg, c.txtr})
      ASSERT_TRUE(t == 0 || edtest::TextureWords().count(t)) << std::hex << c.cont << " " << t;
  }
  // Applying the grid must not raise, and more than a quarter of the 576 cells, that is over 144,
  // end up stored.
  ASSERT_EQ(excRun([&] { tmapGridApply(map.get(), g.get()); }), 0);
  EXPECT_GT(tmapCellCount(map.get()), 24 * 24 / 4);
}
