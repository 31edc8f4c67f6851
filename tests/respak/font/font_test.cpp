// The font and colour-table statements: the character table (clearch, addch, setch and its grid),
// putfnt's glyph box, glyph blocks and record layout, putplt's translation tables, and their
// errors.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "lib/rdb/rdb.h"
#include "mediacache/rdbload.h"
#include "tests/respak/rprecords.h"

namespace {

using rprec::Bytes;
using rprec::Picture;
using rprec::Rec;
using rptest::q;

struct Cell {
  int x, y, w, h, code;
};

Picture fontPicture(int seed = 0) {
  return rprec::picture(48, 24, [&](int x, int y) { return (x * 3 + y * 5 + seed * 17) % 200 + 1; });
}

class Fonts : public rprec::RecordTest {
 protected:
  // The font record F with its glyph blocks checked: `images` glyphs of the box {bx, by, bw, bh}
  // cut from `pics` (one a glyph), the cells relative to the box, the transparent colour.
  void expectFont(const std::vector<Picture>& pics, int bx, int by, int bw, int bh,
                  const std::vector<Cell>& cells, int transp) {
    RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
    ASSERT_TRUE(d);
    RdbData data = d->RecGet(M_FNT, "F", 0, RDB_GET_COPY);
    ASSERT_TRUE(data);
    const Bytes got(data.data(), data.data() + data.size());
    Bytes want(112 + 10 * cells.size(), 0);
    kv::putU16(&want[0], static_cast<uint16_t>(pics.size()));
    for (size_t i = 0; i < pics.size(); ++i) {
      // Each offset names an unnamed block holding the glyph picture.
      const uint32_t offset = kv::getU32(&got[2 + 4 * i]);
      kv::putU32(&want[2 + 4 * i], offset);
      const Bytes glyph = rprec::dib(rprec::cut(pics[i], bx, by, bw, bh));
      const auto* block = static_cast<const unsigned char*>(d->vmAddr(static_cast<int32_t>(offset)));
      ASSERT_NE(block, nullptr) << "glyph " << i;
      EXPECT_EQ(Bytes(block, block + glyph.size()), glyph) << "glyph " << i;
    }
    kv::putU16(&want[66], static_cast<uint16_t>(transp));
    kv::putU16(&want[100], static_cast<uint16_t>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) {
      unsigned char* c = &want[102 + 10 * i];
      kv::putI16(c, static_cast<int16_t>(cells[i].x - bx));
      kv::putI16(c + 2, static_cast<int16_t>(cells[i].y - by));
      kv::putI16(c + 4, static_cast<int16_t>(cells[i].w));
      kv::putI16(c + 6, static_cast<int16_t>(cells[i].h));
      kv::putU16(c + 8, static_cast<uint16_t>(cells[i].code));
    }
    EXPECT_EQ(got, want);
    Rec r;
    d->RecGetParam(M_FNT, "F", r.params.data(), 1);
    EXPECT_EQ(r.words(), (std::vector<uint16_t>{static_cast<uint16_t>(cells.size()), static_cast<uint16_t>(bw),
                                                static_cast<uint16_t>(bh), static_cast<uint16_t>(transp), 0, 0}));
  }
};

TEST_F(Fonts, PutfntCutsTheGlyphBoxAndPlacesEachCellInIt) {
  const Picture f = fontPicture();
  writePicture("f.bmp", f);
  // Cells spanning x 5..40 and y 2..17: glyphs of 36 x 16, the first cell at 0, 0.
  ASSERT_EQ(run("name(\"F\") transp(7) source(" + src("f.bmp") +
                ") clearch() addch(65, 5, 2, 10, 8) addch(66, 31, 10, 10, 8) addch(67, 20, 4, 3, 3) putfnt()"),
            1);
  expectFont({f}, 5, 2, 36, 16, {{5, 2, 10, 8, 65}, {31, 10, 10, 8, 66}, {20, 4, 3, 3, 67}}, 7);
}

TEST_F(Fonts, SetchLaysCodesOnAGrid) {
  const Picture f = fontPicture();
  writePicture("f.bmp", f);
  struct Case {
    std::string stmts;
    std::vector<Cell> cells;
  };
  const std::vector<Case> cases = {
      {"setch(65, 70, 0, 0, 8, 10, 2, 0, 4)",
       {{0, 0, 8, 10, 65}, {10, 0, 8, 10, 66}, {20, 0, 8, 10, 67}, {30, 0, 8, 10, 68},
        {0, 10, 8, 10, 69}, {10, 10, 8, 10, 70}}},
      // start 1: the first code in the last column.
      {"setch(65, 67, 0, 0, 8, 10, 2, 1, 4, 1)", {{30, 0, 8, 10, 65}, {0, 11, 8, 10, 66}, {10, 11, 8, 10, 67}}},
      // The last code 65535 ends the grid.
      {"setch(65533, 65535, 1, 1, 4, 4, 0, 0, 2)", {{1, 1, 4, 4, 65533}, {5, 1, 4, 4, 65534}, {1, 5, 4, 4, 65535}}},
      // first > last: no cells; addch after it.
      {"setch(70, 65, 0, 0, 8, 8, 0, 0, 4) addch(9, 3, 4, 5, 6)", {{3, 4, 5, 6, 9}}},
      // clearch starts a new table.
      {"addch(1, 0, 0, 2, 2) clearch() addch(2, 1, 1, 2, 2)", {{1, 1, 2, 2, 2}}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run("name(\"F\") source(" + src("f.bmp") + ") clearch() " + c.stmts + " putfnt()"), 1) << c.stmts;
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
    for (const Cell& e : c.cells) {
      x0 = std::min(x0, e.x), y0 = std::min(y0, e.y);
      x1 = std::max(x1, e.x + e.w - 1), y1 = std::max(y1, e.y + e.h - 1);
    }
    SCOPED_TRACE(c.stmts);
    expectFont({f}, x0, y0, x1 - x0 + 1, y1 - y0 + 1, c.cells, 0);
  }
}

TEST_F(Fonts, PutfntStoresAtMostSixteenGlyphPictures) {
  std::vector<Picture> pics;
  for (int i = 0; i < 20; ++i) {
    pics.push_back(fontPicture(i));
    char name[16];
    std::snprintf(name, sizeof name, "g%02d.bmp", i);
    writePicture(name, pics.back());
  }
  lgdEnable(1);
  rpOptionsReset();
  rpSetQuietReport(true);
  lgdEnable(1);
  ASSERT_EQ(compile("create(" + q(db()) + ") name(\"F\") source(" + src("g.bmp") +
                    ", 2) clearch() addch(65, 2, 3, 4, 5) putfnt(20) name(\"N\") putpic() close()"),
            1);
  expectFont(std::vector<Picture>(pics.begin(), pics.begin() + 16), 2, 3, 4, 5, {{2, 3, 4, 5, 65}}, 0);
  // Sixteen source files were read for the glyphs: the next statement reads the seventeenth.
  EXPECT_EQ(rprec::record(db(), M_PIC, "N").data, pics[16].px);
  // Each glyph is an unnamed block in the record listing.
  const std::string lgm = kvtest::readFile(file("OUT.LGM"));
  size_t blocks = 0;
  for (size_t at = lgm.find("Unnamed Size="); at != std::string::npos; at = lgm.find("Unnamed Size=", at + 1))
    ++blocks;
  EXPECT_EQ(blocks, 16u);
}

TEST_F(Fonts, FontMistakesAreReported) {
  writePicture("f.bmp", fontPicture());
  const std::string s = "name(\"F\") source(" + src("f.bmp") + ") ";
  fails(s + "addch(65, 0, 0, 1, 1)", -147, "");
  fails(s + "setch(65, 66, 0, 0, 1, 1, 0, 0, 4)", -147, "");
  fails(s + "putfnt()", -148, "SYMBOLS");
  fails(s + "clearch() addch(65, 0, 0, 1)", -125, "addch");
  fails(s + "clearch() setch(65, 66, 0, 0, 1, 1, 0, 0)", -125, "setch");
  fails(s + "clearch() addch(65, 0, 0, 1, 1) putfnt(0)", -125, "putfnt");
  fails("name(\"F\") clearch() addch(65, 0, 0, 1, 1) putfnt()", -151, "");
  fails("name(\"F\") source(" + src("none.bmp") + ") clearch() addch(65, 0, 0, 1, 1) putfnt()", -12,
        file("none.bmp"));
  // A font record counts its cells in 16 bits: the 65536th cell is refused where it is added,
  // rather than stored as a font that seems empty.
  fails(s + "clearch() setch(0, 65534, 0, 0, 1, 1, 0, 0, 256) addch(65, 0, 0, 1, 1)", -147, "");
  fails(s + "clearch() setch(0, 65535, 0, 0, 1, 1, 0, 0, 256)", -147, "");
  // An empty table is refused before any glyph is stored.
  rpOptionsReset();
  rpSetQuietReport(true);
  lgdEnable(1);
  EXPECT_EQ(compile("create(" + q(db()) + ") " + s + "clearch() putfnt()"), 0);
  EXPECT_EQ(report().code, -148);
  EXPECT_EQ(reportText(), "SYMBOLS");
  EXPECT_EQ(kvtest::readFile(file("OUT.LGM")).find("Unnamed"), std::string::npos);
}

// A colour-table picture of `cell`-pixel cells, 16 a row: the top-left pixel of cell (c, r) is
// c + 16r (mod 256); every other pixel is 0, so only the cells' corners can be read.
Picture paletteGrid(int w, int h, int cell) {
  return rprec::picture(w, h, [&](int x, int y) {
    return x % cell == 0 && y % cell == 0 ? (x / cell + 16 * (y / cell)) % 256 : 0;
  });
}

TEST_F(Fonts, PutpltReadsOneTableABandBelowTheFirst) {
  struct Case {
    int w, h, cell, tables;
  };
  for (const Case& c : {Case{64, 128, 4, 1}, Case{32, 96, 2, 2}, Case{16, 40, 1, 1}}) {
    writePicture("pal.bmp", paletteGrid(c.w, c.h, c.cell));
    ASSERT_EQ(run("name(\"P\") transp(5) source(" + src("pal.bmp") + ") putplt()"), 1) << c.w << "x" << c.h;
    Bytes want;
    for (int t = 0; t < c.tables; ++t)
      for (int r = 0; r < 16; ++r)
        for (int col = 0; col < 16; ++col) want.push_back(static_cast<uint8_t>((col + 16 * (16 * (t + 1) + r)) % 256));
    Rec rec = rprec::record(db(), M_PLT, "P");
    EXPECT_EQ(rec.data, want) << c.w << "x" << c.h;
    EXPECT_EQ(rec.words(), (std::vector<uint16_t>{static_cast<uint16_t>(c.tables), 0, 0, 0, 0, 0}));
    // The editor's loader takes it.
    RdbPtr d = cRdb32::New(db().c_str(), RDB_READ);
    ASSERT_TRUE(d);
    RdbData loaded = rdbPltLoad(d.get(), "P", 0, 1);
    EXPECT_EQ(loaded.size(), 256u * c.tables);
  }
  // Too few bands, a width that is no multiple of 16, less than one pixel a cell.
  for (auto [w, h] : {std::pair{64, 48}, std::pair{40, 80}, std::pair{8, 64}}) {
    writePicture("bad.bmp", paletteGrid(w, h, 1));
    fails("name(\"P\") source(" + src("bad.bmp") + ") putplt()", -5, file("bad.bmp"));
  }
  fails("name(\"P\") source(" + src("none.bmp") + ") putplt()", -12, file("none.bmp"));
  fails("name(\"P\") putplt()", -151, "");
}

}  // namespace
