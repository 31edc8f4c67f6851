// Tile-layer cells against a cell-by-cell reference over random grids, the cases of full-tile
// runs, switched-off cells and empty codes, and mask fills.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "display/rledraw.h"

namespace {

// A random tile grid: two maps of cell codes (A and B), one switch bit per cell for each map, one
// mask table shared by both maps, and a bottom-up picture that the cells tile from. Each use flag
// drops one plane, and cellsOf then passes a null pointer for it.
struct Grid {
  int32_t across = 0, down = 0, tw = 1, th = 1;
  std::vector<uint8_t> mapA, mapB, bitsA, bitsB;
  std::vector<std::vector<uint8_t>> masks;  // codes 0..3, the same table for A and B
  std::vector<const uint8_t*> table;
  int32_t pw = 0, ph = 0;
  std::vector<uint8_t> picture;  // bottom-up rows of `rowSize`
  int32_t rowSize = 0;
  bool useA = true, useB = true, useBitsA = true, useBitsB = true, usePicture = true;
  // A code c counts as empty when c + 1 equals this value, so 0 leaves every code drawable; for
  // example, emptyA = 3 skips code 2 in map A.
  int32_t emptyA = 0, emptyB = 0;

  // The top row is the last row in memory because rows are stored bottom-up. cellsOf pairs this
  // address with a negative pitch, so stepping down the picture walks toward the buffer's start;
  // with ph = 4 and rowSize = 8, the top row starts at byte 24.
  const uint8_t* pictureTop() const {
    return picture.data() + static_cast<ptrdiff_t>(ph - 1) * rowSize;
  }
  uint8_t picturePixel(int32_t x, int32_t y) const {  // y from the top
    return picture[static_cast<size_t>((ph - 1 - y) * rowSize + x)];
  }
  // Rows hold (across + 7) / 8 bytes with the most significant bit first. With across = 10, rows
  // are 2 bytes long and column 9 is bit 0x40 of the row's second byte.
  static bool bit(const std::vector<uint8_t>& bits, int32_t across, int32_t col, int32_t row) {
    return (bits[static_cast<size_t>(row * ((across + 7) / 8) + (col >> 3))] & (0x80 >> (col & 7))) != 0;
  }
};

Grid randomGrid(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int32_t>(rng() % static_cast<unsigned>(n)); };
  Grid g;
  g.across = 4 + pick(10);
  g.down = 3 + pick(6);
  // One time in three the tile is exactly one mask byte wide. Otherwise it is 1 to 9 pixels wide,
  // which includes tiles spanning two mask bytes.
  g.tw = pick(3) == 0 ? 8 : 1 + pick(9);
  g.th = 1 + pick(6);
  for (auto* m : {&g.mapA, &g.mapB}) {
    m->resize(static_cast<size_t>(g.across * g.down));
    // Code 0, a full tile in map A, comes up half the time: a third directly, plus a quarter of
    // the remaining two thirds.
    for (uint8_t& c : *m) c = static_cast<uint8_t>(pick(3) == 0 ? 0 : pick(4));
  }
  for (auto* b : {&g.bitsA, &g.bitsB}) {
    b->resize(static_cast<size_t>((g.across + 7) / 8 * g.down));
    // OR-ing two draws sets each bit with probability 3/4.
    for (uint8_t& v : *b) v = static_cast<uint8_t>(rng() | rng());  // mostly set
  }
  for (int code = 0; code < 4; ++code) {
    std::vector<uint8_t> m(static_cast<size_t>((g.tw + 7) / 8 * g.th));
    for (uint8_t& v : m) v = static_cast<uint8_t>(rng());
    g.masks.push_back(std::move(m));
  }
  for (auto& m : g.masks) g.table.push_back(m.data());
  // One grid in five gives code 3 no mask, and both the drawer and the reference must then skip
  // it.
  if (pick(5) == 0) g.table[3] = nullptr;
  // The picture is 1 to 4 whole tiles wide plus a part tile of up to tw - 1 pixels. Only the whole
  // tiles are ever shown (picAcross = pw / tw).
  g.pw = g.tw * (1 + pick(4)) + pick(g.tw);
  g.ph = g.th * (1 + pick(3)) + pick(g.th);
  // Rows are padded to a multiple of 4 bytes: pw = 13 gives (104 + 31) / 32 * 4 = 16.
  g.rowSize = (g.pw * 8 + 31) / 32 * 4;
  g.picture.resize(static_cast<size_t>(g.rowSize * g.ph));
  for (uint8_t& v : g.picture) v = static_cast<uint8_t>(rng());
  g.useA = pick(6) != 0;
  g.useB = pick(4) != 0;
  g.useBitsA = pick(3) != 0;
  g.useBitsB = pick(3) != 0;
  g.usePicture = pick(3) != 0;
  g.emptyA = pick(6);  // 0: none; else code + 1
  g.emptyB = pick(6);
  return g;
}

// A block of cells drawn the long way, cell by cell and pixel by pixel.
void reference(const Grid& g, std::vector<uint8_t>& px, ptrdiff_t pitch, int32_t firstCol,
               int32_t firstRow, int32_t cols, int32_t rows) {
  // Grid cell (gc, gr) shows picture tile (gc mod picAcross, gr mod picDown), so the part tiles on
  // the right and bottom edges never appear.
  int32_t picAcross = g.pw / g.tw, picDown = g.ph / g.th;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      int32_t gc = firstCol + c, gr = firstRow + r;
      size_t at = static_cast<size_t>(gr * g.across + gc);
      bool onA = !g.useBitsA || Grid::bit(g.bitsA, g.across, gc, gr);
      bool onB = !g.useBitsB || Grid::bit(g.bitsB, g.across, gc, gr);
      auto pictureAt = [&](int32_t x, int32_t y) -> uint8_t {
        if (!g.usePicture) return 0;
        return g.picturePixel((gc % picAcross) * g.tw + x, (gr % picDown) * g.th + y);
      };
      auto cell = [&](int32_t x, int32_t y) -> uint8_t& {
        return px[static_cast<size_t>((r * g.th + y) * pitch + c * g.tw + x)];
      };
      auto under = [&](const uint8_t* mask, int32_t x, int32_t y) {
        return (mask[y * ((g.tw + 7) / 8) + (x >> 3)] & (0x80 >> (x & 7))) != 0;
      };
      // Code 0 in map A is a full tile. It is copied whole from the picture when its A bit is on,
      // left untouched when off, and map B is never consulted for it.
      if (g.useA && g.mapA[at] == 0) {
        if (!onA) continue;
        for (int32_t y = 0; y < g.th; ++y)
          for (int32_t x = 0; x < g.tw; ++x) cell(x, y) = pictureAt(x, y);
        continue;
      }
      uint8_t b = g.mapB[at], a = g.mapA[at];
      // B clears its mask pixels to 0 first, then A paints picture pixels under its own mask.
      // Where both masks are set, A wins, so this order matters.
      if (g.useB && b + 1 != g.emptyB && onB && g.table[b] != nullptr)
        for (int32_t y = 0; y < g.th; ++y)
          for (int32_t x = 0; x < g.tw; ++x)
            if (under(g.table[b], x, y)) cell(x, y) = 0;
      if (g.useA && a + 1 != g.emptyA && onA && g.table[a] != nullptr)
        for (int32_t y = 0; y < g.th; ++y)
          for (int32_t x = 0; x < g.tw; ++x)
            if (under(g.table[a], x, y)) cell(x, y) = pictureAt(x, y);
    }
}

// Maps are offset to the block's top-left cell, while the bit planes go in whole together with
// firstCol and firstRow. Both maps share the same table.
TileCells cellsOf(const Grid& g, uint8_t* dst, ptrdiff_t pitch, int32_t firstCol, int32_t firstRow,
                  int32_t cols, int32_t rows) {
  size_t at = static_cast<size_t>(firstRow * g.across + firstCol);
  return TileCells{dst,
                   pitch,
                   g.useA ? g.mapA.data() + at : nullptr,
                   g.useB ? g.mapB.data() + at : nullptr,
                   g.across,
                   firstCol,
                   firstRow,
                   cols,
                   rows,
                   g.table.data(),
                   g.emptyA,
                   g.table.data(),
                   g.emptyB,
                   g.tw,
                   g.th,
                   g.usePicture ? g.pictureTop() : nullptr,
                   -static_cast<ptrdiff_t>(g.rowSize),
                   g.pw,
                   g.ph,
                   g.useBitsA ? g.bitsA.data() : nullptr,
                   g.useBitsB ? g.bitsB.data() : nullptr};
}

TEST(TileDrawCells, MatchesTheCellByCellReference) {
  std::mt19937 rng(60);
  for (int iter = 0; iter < 300; ++iter) {
    SCOPED_TRACE(iter);
    Grid g = randomGrid(rng);
    int32_t firstCol = static_cast<int32_t>(rng() % g.across);
    int32_t firstRow = static_cast<int32_t>(rng() % g.down);
    // The block's width runs from 1 to the number of cells right of firstCol, so it never leaves
    // the grid.
    int32_t cols = 1 + static_cast<int32_t>(rng() % (g.across - firstCol));
    int32_t rows = 1 + static_cast<int32_t>(rng() % (g.down - firstRow));
    // Five padding bytes per row make any write past a block row's end show up as a difference.
    ptrdiff_t pitch = cols * g.tw + 5;
    std::vector<uint8_t> got(static_cast<size_t>(pitch * rows * g.th));
    // Every starting byte is odd, so a pixel cleared to 0 by map B always differs from an
    // untouched one.
    for (uint8_t& v : got) v = static_cast<uint8_t>(rng() | 1);
    // The reference starts from the same bytes because untouched pixels must keep them.
    std::vector<uint8_t> want = got;
    reference(g, want, pitch, firstCol, firstRow, cols, rows);
    tileDrawCells(cellsOf(g, got.data(), pitch, firstCol, firstRow, cols, rows));
    ASSERT_EQ(got, want);
  }
}

TEST(TileDrawCells, TheCasesOfRunsSwitchedOffCellsAndEmptyCodes) {
  std::mt19937 rng(61);
  Grid g = randomGrid(rng);
  g.across = 10;
  g.down = 2;
  g.tw = 8;
  g.th = 2;
  // Every cell is a full tile in A and code 1 in B, and all switch bits are on.
  g.mapA.assign(20, 0);
  g.mapB.assign(20, 1);
  g.bitsA.assign(4, 0xFF);
  g.bitsB.assign(4, 0xFF);
  g.pw = 3 * 8 + 5;  // 3 tiles across and a part tile
  g.ph = 2;
  g.rowSize = (g.pw * 8 + 31) / 32 * 4;
  g.picture.resize(static_cast<size_t>(g.rowSize * g.ph));
  for (uint8_t& v : g.picture) v = static_cast<uint8_t>(rng() | 1);
  g.useA = g.useB = g.useBitsA = g.useBitsB = g.usePicture = true;
  g.emptyA = g.emptyB = 0;
  // Mask 1 is solid: two rows of one byte each.
  g.masks[1].assign(2, 0xFF);
  g.table = {g.masks[0].data(), g.masks[1].data(), g.masks[2].data(), g.masks[3].data()};
  // Cell 4 of row 0 is switched off in map A: it keeps its pixels although its B bit is set.
  g.bitsA[0] = 0xFF & ~(0x80 >> 4);
  // The pitch is 10 cells of 8 pixels with no padding; 4 pixel rows cover the 2 cell rows.
  ptrdiff_t pitch = 80;
  std::vector<uint8_t> px(static_cast<size_t>(pitch * 4), 0xEE);
  tileDrawCells(cellsOf(g, px.data(), pitch, 0, 0, 10, 2));
  for (int32_t x = 0; x < 8; ++x) {
    EXPECT_EQ(px[static_cast<size_t>(4 * 8 + x)], 0xEE);
    // Grid column 7 shows picture column 7 mod 3 = 1.
    EXPECT_EQ(px[static_cast<size_t>(7 * 8 + x)], g.picturePixel(8 + x, 0));
    EXPECT_EQ(px[static_cast<size_t>(3 * 8 + x)], g.picturePixel(x, 0));  // the run went on at 0
  }
  // Empty code held as 0: code 1 of map A is drawn; held as 2, it is not.
  g.mapA.assign(20, 1);
  g.useB = false;
  for (int32_t empty : {0, 2}) {
    g.emptyA = empty;
    std::vector<uint8_t> out(static_cast<size_t>(pitch * 4), 0xEE);
    tileDrawCells(cellsOf(g, out.data(), pitch, 0, 0, 10, 2));
    // This is the top-left pixel of cell 9, which shows picture tile 9 mod 3 = 0 through the solid
    // mask 1. With empty = 2, code 1 is skipped (1 + 1 = 2), so the pixel stays 0xEE.
    EXPECT_EQ(out[9 * 8], empty == 0 ? g.picturePixel(0, 0) : 0xEE);
  }
}

TEST(MaskFill8, BitsFromTheStartBitOfEachRow) {
  const uint8_t mask[] = {0b10110000, 0b10000000, 0b01000000, 0b11000000};  // rows of 2 bytes
  // Only the first two rows are checked.
  std::vector<uint8_t> px(4 * 10, 1);
  maskFill8(px.data(), 10, mask, 12, 3, 6, 2, 9);
  // Each row reads its bits 3..8: the last of them is the next byte's top bit.
  const int want[2][10] = {{9, 1, 1, 1, 1, 9, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 9, 1, 1, 1, 1}};
  // In row 0, bits 3..7 of 0b10110000 read 1,0,0,0,0, and bit 8 is the top bit of 0b10000000, so
  // pixels 0 and 5 take 9. Row 1 has only bit 8 set. Pixels 6..9 lie outside the six drawn and
  // keep 1.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(px[static_cast<size_t>(y * 10 + x)], want[y][x]) << x << "," << y;
}

}  // namespace
