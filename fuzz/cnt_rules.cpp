// The terrain-cell rules over a grid of any words. Input: u8 width and u8 height (1..12 squares
// each), u32 seed of the random looks, u8 words-given count k, then the grid's first k x 8
// squares-and-levels as u16 bkg, txtr, cont (the rest 0); then operations, each u8 kind, i8 x1,
// y1, x2, y2, i8 level, u8 side, u16 bkg, txtr, cont.
//
// Every square a rule tells about lies inside the grid on a level 0..5, and every change comes
// after its telling; the grid keeps its size; a stamp raises only for a block that leaves the grid;
// and the changes recorded for undo, put back newest first, give the grid as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editor/map/map_cnt.h"
#include "editor/map/undo.h"
#include "editor/seams/random.h"
#include "fuzz/support/byte_reader.h"
#include "lib/exc/exc.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "cnt rules fuzz: %s\n", what);
  std::abort();
}

struct Watch {
  UndoCellRecorder recorder;
  const TMapGrid* grid;
};

void told(void* user, int x, int y, int level) {
  auto* w = static_cast<Watch*>(user);
  if (x < 0 || y < 0 || x >= w->grid->width || y >= w->grid->height || level < 0 || level > 5)
    fail("told about a square outside the grid");
  UndoRecordCell(&w->recorder, x, y, level);
}

bool sameCells(const std::vector<MapCell>& a, const std::vector<MapCell>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!cntSameCell(a[i], b[i])) return false;
  return true;
}

int coord(FuzzBytes& in) { return static_cast<int8_t>(in.byte()); }
uint16_t word(FuzzBytes& in) { return static_cast<uint16_t>(in.byte() | (in.byte() << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in{data, size};
  const int w = 1 + in.byte() % 12, h = 1 + in.byte() % 12;
  KvRandom random(static_cast<uint32_t>(in.i32()));
  IRandom* old = RandomSet(&random);
  TMapGridPtr g = tmapGridAlloc(w, h);
  const size_t given = std::min<size_t>(size_t{in.byte()} * 8, g->cells.size());
  for (size_t i = 0; i < given; ++i) g->cells[i] = {word(in), word(in), word(in)};
  const std::vector<MapCell> start = g->cells;

  CUndoBuffer undo;
  undo.SetLimit(1);
  undo.BeginStep();
  Watch watch{{g.get(), &undo}, g.get()};
  for (int op = 0; op < 64 && in.n > 0; ++op) {
    const int kind = in.byte() % 6;
    const int x1 = coord(in), y1 = coord(in), x2 = coord(in), y2 = coord(in), level = coord(in);
    const int side = in.byte();
    const MapCell cell{word(in), word(in), word(in)};
    switch (kind) {
      case 0:
      case 1: cntSetCell(g.get(), x1, y1, level, x2, y2, cell, told, &watch); break;
      case 2: cntRemove(g.get(), x2, y2, level, side, told, &watch); break;
      case 3: {
        const int code = excRun([&] { cntStamp(g.get(), x2, y2, level, cell, told, &watch); });
        const bool base = x2 >= 0 && y2 >= 0 && x2 < w && y2 < h && level >= 0 && level < 6;
        const bool leaves = x2 + 1 >= w || y2 + 1 >= h;
        if (code != (base && leaves ? CNT_ERR_STAMP : 0)) fail("stamp result");
        break;
      }
      case 4: cntRestore(g.get(), x2, y2, level, cell, told, &watch); break;
      default: {
        MapCell c;
        cntGetCell(g.get(), x2, y2, level, &c);
        cntHasPiece(g.get(), x2, y2, level, side);
        break;
      }
    }
    if (g->width != w || g->height != h || g->cells.size() != size_t(w) * h * 6) fail("grid size");
  }
  undo.EndStep();
  UndoStepPtr step = undo.Pop();
  if (!step) fail("no step");
  UndoRestoreCells(*step, g.get(), nullptr);
  if (!sameCells(g->cells, start)) fail("undo does not give the grid back");
  RandomSet(old);
  return 0;
}
