// Font records and colour-table records: the character table that `clearch`, `addch` and `setch`
// build, `putfnt` that stores the glyph pictures cut to the box of all cells and the M_FNT record
// that places each character in them, and `putplt` that reads 256-entry translation tables off a
// grid of coloured cells.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/img/img.h"
#include "platform/bytes.h"
#include "respak/rp.h"

namespace {

// ---- The character table ----

// One character: where its glyph lies in the source pictures (y from the top row).
struct ChCell {
  int16_t x, y, w, h;
  uint16_t code;
};
using ChTable = std::vector<ChCell>;
constexpr size_t kChInitial = 50;

// Null until the first `clearch`: characters need a table made by the script.
std::unique_ptr<ChTable> g_table;

std::unique_ptr<ChTable> rpChTableNew() {
  auto t = std::make_unique<ChTable>();
  t->reserve(kChInitial);
  return t;
}

int rpChClear(std::unique_ptr<ChTable>* table) {
  *table = rpChTableNew();
  return *table ? 1 : 0;
}

// A font record counts its cells in 16 bits.
constexpr size_t kChMax = 0xFFFF;

// The index of the new cell; -1 without a table, -5 when the table is full.
int rpChAdd(ChTable* table, int32_t code, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (table == nullptr) return -1;
  // One more would wrap the stored count and leave the game a font that seems empty.
  if (table->size() >= kChMax) return ERR_INVDATA;
  table->push_back(ChCell{static_cast<int16_t>(x), static_cast<int16_t>(y),
                          static_cast<int16_t>(w), static_cast<int16_t>(h),
                          static_cast<uint16_t>(code)});
  return static_cast<int>(table->size() - 1);
}

// Codes first ... last (as unsigned 16-bit values) laid on a grid of `columns` a row; with
// 0 < start < columns the first row holds only `start` cells, in its last columns. 0, or the
// first failing result of rpChAdd.
int rpChSet(ChTable* table, const RpArgs& a) {
  const uint16_t first = static_cast<uint16_t>(a.I(1)), last = static_cast<uint16_t>(a.I(2));
  // Positions end up in 16-bit fields: they are counted modulo 2^64 and cut when stored.
  const uint64_t x0 = static_cast<uint32_t>(a.I(3)), y0 = static_cast<uint32_t>(a.I(4));
  const uint64_t stepX = static_cast<uint64_t>(int64_t{a.I(5)} + a.I(7));
  const uint64_t stepY = static_cast<uint64_t>(int64_t{a.I(6)} + a.I(8));
  const int64_t columns = a.I(9), start = a.I(10);
  int64_t k = 0;
  uint64_t x = x0, y = y0;
  if (start > 0 && start < columns) {
    k = columns - start;
    x = x0 + stepX * static_cast<uint64_t>(columns - start);
  }
  // Counted in 32 bits, so that a last code of 65535 ends the loop.
  for (uint32_t code = first; code <= last; ++code) {
    const int r = rpChAdd(table, static_cast<int32_t>(code), static_cast<int32_t>(x & 0xFFFF),
                          static_cast<int32_t>(y & 0xFFFF), a.I(5), a.I(6));
    if (r < 0) return r;
    if (++k == columns) {
      k = 0;
      x = x0;
      y += stepY;
    } else {
      x += stepX;
    }
  }
  return 0;
}

// ---- Font records ----

constexpr int kFntImages = 16;
enum : size_t {
  FNT_IMAGE_COUNT = 0,
  FNT_OFFSETS = 2,
  FNT_TRANSP = FNT_OFFSETS + 4 * kFntImages,
  FNT_RESERVED = FNT_TRANSP + 2,
  FNT_CELL_COUNT = FNT_RESERVED + 32,
  FNT_CELLS = FNT_CELL_COUNT + 2,
  FNT_CELL_SIZE = 10,
  FNT_TAIL = 10,
  FNT_FIXED = FNT_CELLS + FNT_TAIL,
};
static_assert(FNT_TRANSP == 66 && FNT_CELL_COUNT == 100 && FNT_CELLS == 102, "font head layout");
static_assert(FNT_FIXED == 112, "a font record is 112 bytes and 10 a cell");

// The smallest rectangle that holds every cell.
struct GlyphBox {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

GlyphBox glyphBox(const ChTable& t) {
  int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  for (const ChCell& c : t) {
    minX = std::min<int32_t>(minX, c.x);
    minY = std::min<int32_t>(minY, c.y);
    maxX = std::max<int32_t>(maxX, c.x + c.w - 1);
    maxY = std::max<int32_t>(maxY, c.y + c.h - 1);
  }
  return GlyphBox{minX, minY, maxX - minX + 1, maxY - minY + 1};
}

// Stores the box of the next source picture as an unnamed block: its heap offset, or -1 after
// reporting.
int32_t rpFntImage(const GlyphBox& box) {
  const char* src = rpSourceFile();
  if (src == nullptr) return -1;
  DibPtr dib(imgGetDib(src, box.x, box.y, box.w, box.h, rpStretchGet(nullptr), 8, nullptr, 0));
  if (!dib) {
    rpError(ERR_READ, 0, src);
    return -1;
  }
  return rpPutNoname(dib.get());
}

int rpPutFnt(int32_t count) {
  if (!rpDbCheck()) return 0;
  // Without cells there is no glyph box to cut; refused before any glyph is stored.
  if (!g_table || g_table->empty()) {
    rpError(RP_ERR_NO_TABLE, 0, "SYMBOLS");
    return 0;
  }
  const ChTable& t = *g_table;
  const GlyphBox box = glyphBox(t);
  const int images = count < kFntImages ? count : kFntImages;
  std::vector<unsigned char> rec(FNT_FIXED + FNT_CELL_SIZE * t.size(), 0);
  unsigned char* r = rec.data();
  kv::putU16(r + FNT_IMAGE_COUNT, static_cast<uint16_t>(images));
  int image = 0;
  const int stored = rpRepeat(images, [&] {
    const int32_t offset = rpFntImage(box);
    if (offset == -1) return 0;
    kv::putU32(r + FNT_OFFSETS + 4 * image++, static_cast<uint32_t>(offset));
    return 1;
  });
  if (!stored) return 0;
  const int32_t transp = rpTranspGet();
  kv::putU16(r + FNT_TRANSP, static_cast<uint16_t>(transp));
  kv::putU16(r + FNT_CELL_COUNT, static_cast<uint16_t>(t.size()));
  unsigned char* cell = r + FNT_CELLS;
  for (const ChCell& c : t) {
    kv::putI16(cell + 0, static_cast<int16_t>(c.x - box.x));
    kv::putI16(cell + 2, static_cast<int16_t>(c.y - box.y));
    kv::putI16(cell + 4, c.w);
    kv::putI16(cell + 6, c.h);
    kv::putU16(cell + 8, c.code);
    cell += FNT_CELL_SIZE;
  }
  RpParams params;
  params.word(0, static_cast<uint32_t>(t.size()))
      .word(1, static_cast<uint32_t>(box.w))
      .word(2, static_cast<uint32_t>(box.h))
      .word(3, static_cast<uint32_t>(transp));
  return rpPutRecord(M_FNT, r, static_cast<int32_t>(rec.size()), params.get(), nullptr);
}

// ---- Colour tables ----

// Translation tables read off an 8-bit picture of 16 x 16 cells a band: table t is band t + 1,
// entry r x 16 + c the colour of its cell in row r, column c. The top band is not read.
int rpPutPlt() {
  if (!rpDbCheck()) return 0;
  const char* src = rpSourceFile();
  if (src == nullptr) return 0;
  DibPtr dib(imgGetDib(src, 0, 0, 0, 0, IMG_NO_STRETCH, 8, nullptr, 0));
  if (!dib) {
    rpError(ERR_READ, 0, src);
    return 0;
  }
  const int64_t width = dibWidth(dib.get()), height = dibRows(dib.get());
  const int64_t cell = width / 16;
  const int64_t bands = cell >= 1 ? height / (16 * cell) : 0;
  if (cell < 1 || width % 16 != 0 || bands < 2) {
    rpError(ERR_INVDATA, 0, src);
    return 0;
  }
  const int64_t tables = bands - 1;
  std::vector<unsigned char> out(static_cast<size_t>(tables * 256));
  for (int64_t t = 0; t < tables; ++t)
    for (int64_t r = 0; r < 16; ++r)
      for (int64_t c = 0; c < 16; ++c)
        out[static_cast<size_t>(t * 256 + r * 16 + c)] = static_cast<unsigned char>(
            imgGetPixel8(dib.get(), static_cast<int32_t>(c * cell),
                         static_cast<int32_t>((t + 1) * 16 * cell + r * cell)));
  return rpPutRecord(M_PLT, out.data(), static_cast<int32_t>(out.size()),
                     RpParams().word(0, static_cast<uint32_t>(tables)).get(), nullptr);
}

}  // namespace

// ---- Per-run state ----

void rpFontBegin() { g_table.reset(); }
void rpFontEnd() { g_table.reset(); }

// ---- Statements ----

int rpStClearch(RpArgs&) { return rpChClear(&g_table); }

int rpStAddch(RpArgs& a) {
  return rpChAdd(g_table.get(), a.I(1), a.I(2), a.I(3), a.I(4), a.I(5));
}

int rpStSetch(RpArgs& a) { return rpChSet(g_table.get(), a); }

int rpStPutfnt(RpArgs& a) { return rpPutFnt(a.I(1)); }

int rpStPutplt(RpArgs&) { return rpPutPlt(); }
