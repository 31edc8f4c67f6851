// The random map generator: a whole generation of a 128 x 128-cell and of a 256 x 256-cell map for
// two players, with the clock pinned to one attempt, beside the floor of writing the same result
// into a fresh database (a new terrain map, the generated grid written into it, the map record
// stored and the small map made and stored). Both sides create, fill and close a new database
// pair of the same kind; the table at the end gives the ratios (best of several runs each, same
// run).
//
// Beneath the goal, a third row does only the work a generation hands to the terrain-map, cell
// and cover modules, on the same result: the cell library loaded without images, two empty maps
// built (the first attempt's and the one kept ready after it), the result written into the
// first, its cover grid with the flood, its contour image, and the result written as above. The
// generation cannot be faster than that row (its work differs: named so).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/besttime.h"
#include "bench/runfolder.h"
#include "editor/gen/generate.h"
#include "editor/seams/clock.h"
#include "lib/exc/exc.h"
#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "mediacache/tmap.h"
#include "scene3d/tmapmask.h"
#include "tests/editor/gen/genfixture.h"

namespace {

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

struct World {
  benchfs::Folder folder{"gen"};
  std::string texturePath = edtest::WriteTextureSet(folder.path, "TEXSET", gentest::GenCover);
  RdbPtr textures = cRdb32::New(texturePath.c_str(), RDB_READ);
  gentest::OneAttemptClock clock;
  // The generated terrain of each size, the floor's input.
  TMapGridPtr result[2];

  World() {
    if (!textures) die("texture set");
    ClockSet(&clock);
  }
};

World& world() {
  static World w;
  return w;
}

int slot(int size) { return size == 128 ? 0 : 1; }

void generatePass(int size) {
  World& w = world();
  GenParam p;
  p.seed = 1;
  p.targetPath = w.folder.file("GENERATE");
  p.textureSet = "TEXSET";
  p.width = p.height = size;
  p.players = 2;
  p.textureDb = p.meshDb = w.textures.get();
  CGenerate g;
  int result = 0;
  if (excRun([&] { result = g.Generate(p); }) != 0 || result != 1) die("generation");
}

void keepResult(int size) {
  World& w = world();
  generatePass(size);
  TMapGridPtr grid;
  const int code = excRun([&] {
    RdbPtr db = cRdb32::New(w.folder.file("GENERATE").c_str(), RDB_READ);
    TMapPtr map = tmapLoad(db.get(), "3D_MAP", w.textures.get(), w.textures.get());
    grid = tmapGridBuild(map.get());
  });
  if (code != 0 || !grid) die("generated map");
  w.result[slot(size)] = std::move(grid);
}

void writeResultPass(int size) {
  World& w = world();
  const int code = excRun([&] {
    RdbPtr out = cRdb32::New(w.folder.file("WRITTEN").c_str(), RDB_CREATE);
    TMapPtr map = tmapCreate(size, size, w.textures.get(), w.textures.get(), 32);
    tmapGridApply(map.get(), w.result[slot(size)].get());
    tmapSave(map.get(), out.get(), "3D_MAP", 0);
    const DibPtr small = PrepareSmallMap(map.get(), w.textures.get());
    out->RecPut(M_AOBJ, SMALL_MAP_RECORD, dibBytes(small.get()), dibSize(small.get()), nullptr, 0);
    out->Close();
  });
  if (code != 0) die("writing the result");
}

void prescribedPass(int size) {
  World& w = world();
  const int code = excRun([&] {
    CGenerate g;
    g.CellLibrary().Load(w.textures.get(), nullptr, 0);
    TMapPtr first;
    TMapGridPtr grid;
    for (int k = 0; k < 2; ++k) {
      TMapPtr map = tmapCreate(size, size, w.textures.get(), w.textures.get(), 32);
      grid = tmapGridBuild(map.get());
      cntFillLevel(CNT_FLOOR_TEXTURE, grid.get());
      tmapGridApply(map.get(), grid.get());
      if (k == 0) first = std::move(map);
    }
    const TMapGrid& result = *w.result[slot(size)];
    tmapGridApply(first.get(), &result);
    std::vector<uint16_t> cover(static_cast<size_t>(size) * size * GEN_COVER_LEVELS);
    tmapCoverGrid(first.get(), cover.data(), 1);
    TMapGrid copy = result;
    g.UseMaps(&copy, first.get());
    g.DrawContours();
  });
  if (code != 0) die("the prescribed calls");
  writeResultPass(size);
}

void BM_generate(benchmark::State& st) {
  for (auto _ : st) generatePass(static_cast<int>(st.range(0)));
}
void BM_writeSameResult(benchmark::State& st) {
  for (auto _ : st) writeResultPass(static_cast<int>(st.range(0)));
}

void BM_prescribedCallsOnlyNotAGeneration(benchmark::State& st) {
  for (auto _ : st) prescribedPass(static_cast<int>(st.range(0)));
}

BENCHMARK(BM_generate)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_writeSameResult)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_prescribedCallsOnlyNotAGeneration)->Arg(128)->Arg(256)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int size : {128, 256}) keepResult(size);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\n");
  for (int size : {128, 256}) {
    const double gen = benchtime::bestOf(5, [&] { generatePass(size); });
    const double floor = benchtime::bestOf(5, [&] { writeResultPass(size); });
    const double beneath = benchtime::bestOf(5, [&] { prescribedPass(size); });
    std::printf("generation / writing its result, %d x %d cells: %.2f  (%.1f ms vs %.1f ms; goal 3)\n",
                size, size, gen / floor, gen * 1e3, floor * 1e3);
    std::printf("  floor beneath: the calls it makes into the map, cell and cover modules / writing "
                "the result: %.2f  (%.1f ms); generation / those calls: %.2f\n",
                beneath / floor, beneath * 1e3, gen / beneath);
  }
  benchmark::Shutdown();
  return 0;
}
