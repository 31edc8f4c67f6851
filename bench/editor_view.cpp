// The map view's controller on a 1920 x 1080 client over a 128 x 128-cell map of the test texture
// set with painted terrain, in 2D at zoom 0.
//
// - An idle tick (the mouse still, no scrolling) with 1,000 map objects, beside its floor: the
//   bare broadcast of the tick to the same objects and the scene's present of the same state.
// - A stone brush dragged over 100 squares (each paint with its undo record, its 7 x 7 redraw,
//   the 3D map's refresh of those squares and the cover grid's rebuild, then the tick that
//   presents it), beside 100 full redraws of the view. The drag is undone between runs, outside
//   the time, so every run paints the same squares over the same terrain.
//
// - Select all on the busy mission of the benchmarks (100 x 100 cells, 7,400 objects) in a real
//   mission view: every object's selection mark made and put in its place among the scene's
//   items, and the pass that draws them. Its floor: sorting the draw-order keys of every item the
//   scene then holds, the least a scene kept in depth order can do to take them in.
//
// The table at the end gives the ratios the goals speak of (best of several runs each, same run),
// and beneath the paint the floor its 3D refresh sets (the terrain masks of 7 x 7 squares).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "bench/besttime.h"
#include "bench/busymission.h"
#include "bench/viewworld.h"
#include "editor/doc/docview.h"
#include "editor/records/defobj.h"
#include "editor/seams/ui.h"
#include "editor/tools/tools.h"
#include "tests/editor/support/gamefolder.h"
#include "tests/editor/support/mapspots.h"
#include "tests/editor/support/scriptedui.h"

namespace {

using viewbench::World;
using viewbench::kSquares;

World& world() {
  static World w;
  return w;
}

// The busy mission open in a 1920 x 1080 view, its pictures and selection marks in the editor's
// database so that every mark is drawn.
struct Busy {
  benchfs::Folder folder{"select"};
  RdbPtr editor;
  EditorEnv env;
  const EditorEnv* oldEnv = nullptr;
  kvtest::ScriptedUi ui;
  FakeClock clock{1000};
  std::shared_ptr<kv::DevScreen> screen;
  std::unique_ptr<CEditDoc> doc = std::make_unique<CEditDoc>();
  edtest::FakeViewHost host;
  std::unique_ptr<CDocMapView> link;
  uint32_t ticks = 0;
  int objects = 0;

  Busy() {
    const std::string main = folder.path + "/";
    for (const char* f : {"SYSTEM", "CUSTOM", "MISSIONS"}) ::mkdir((main + f).c_str(), 0755);
    const std::string set = edtest::WriteMissionTextureSet(main + "SYSTEM", "TEXSET");
    {
      RdbPtr db = cRdb32::New(set.c_str(), RDB_WRITE);
      std::vector<std::string> names;
      for (int size = 0; size < 4; ++size) {
        for (const char* stem :
             {"SELECT0", "SEL_ANT0", "ANTURAG0", "ED_ALGA_IMG0", "CORRIUM0", "METAL0", "DISABLE0"})
          names.push_back(stem + std::to_string(size));
        for (int side = 0; side < 5; ++side)
          for (const char* stem : {"SHIP0", "PLACE0"})
            names.push_back(stem + std::to_string(side) + std::to_string(size));
      }
      edtest::PutMapPictures(db.get(), names);
      db->Close();
    }
    editor = cRdb32::New(set.c_str(), RDB_READ);
    env.mainPath = main;
    env.undoDepth = 20;
    env.databases.push_back({"Editor", editor.get(), nullptr});
    oldEnv = EditorEnvSet(&env);
    EditorUiSet(&ui);
    ClockSet(&clock);
    kv::DevScreenSpec spec;
    spec.mode = {viewbench::kW, viewbench::kH, 8};
    screen = kv::DevScreen::create(spec);
    kv::devSetDefaultScreen(screen);
    doc->SetAutoDelete(false);
    if (!doc->OnNewDocument(edtest::NewMission(busymission::kSize, busymission::kSize)))
      viewbench::die("a new busy mission");
    busymission::AddPlayers(*doc);
    objects = busymission::Fill(*doc, busymission::Templates(), busymission::kObjects);
    host.client = {viewbench::kW, viewbench::kH};
    reopen();
  }
  ~Busy() {
    link.reset();
    doc.reset();
    kv::devSetDefaultScreen(nullptr);
    ClockSet(nullptr);
    EditorUiSet(nullptr);
    EditorEnvSet(oldEnv);
  }
  CEditorView& view() { return link->Controller(); }
  // A new view on the mission, as a window opened on it: its scene holds the objects' pictures
  // and has never held a selection mark.
  void reopen() {
    if (link)
      doc->ObjManager()->Broadcast(
          ObjMsg{&view(), nullptr, OBJ_MSG_DESELECT, static_cast<int*>(nullptr)});
    link.reset();
    link = std::make_unique<CDocMapView>(*doc, &host);
    view().OnInitialUpdate();
    view().OnSetFocus();
    deliver();
    tick();
    if (view().DisplayCreated() != 1) viewbench::die("display");
  }
  void deliver() {
    while (!host.posted.empty()) {
      ViewEvent e = std::move(host.posted.front());
      host.posted.pop_front();
      view().OnEvent(e);
    }
  }
  void tick() {
    clock.Advance(40);
    view().OnTick(++ticks);
  }
  // Select all (the command of the Edit menu) and the tick that draws it.
  void selectAll() {
    view().Execute(57642);
    tick();
  }
  // The items in use and their keys of draw order.
  std::vector<std::pair<int32_t, int32_t>> keys() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    const DdScene* s = link->Controller().Scene2D();
    for (const DdItem& it : s->items)
      if ((it.flags & DD_ITEM_USED) != 0) out.emplace_back(it.z, it.id);
    return out;
  }
};

Busy& busy() {
  static Busy b;
  return b;
}

void BM_selectAll(benchmark::State& st) {
  Busy& b = busy();
  st.SetLabel("select all, " + std::to_string(b.objects) + " objects");
  for (auto _ : st) {
    st.PauseTiming();
    b.reopen();
    st.ResumeTiming();
    b.selectAll();
  }
}

// What the scene then holds, sorted by its keys of draw order, from the order they were made in.
void BM_selectAllFloor(benchmark::State& st) {
  Busy& b = busy();
  b.reopen();
  b.selectAll();
  const std::vector<std::pair<int32_t, int32_t>> made = b.keys();
  st.SetLabel("floor: sort of " + std::to_string(made.size()) + " draw-order keys");
  for (auto _ : st) {
    std::vector<std::pair<int32_t, int32_t>> k = made;
    std::stable_sort(k.begin(), k.end(),
                     [](const auto& a, const auto& c) { return a.first < c.first; });
    benchmark::DoNotOptimize(k.data());
  }
}

void BM_idleTick(benchmark::State& st) {
  World& w = world();
  st.SetLabel("idle tick, 1000 objects");
  for (auto _ : st) w.tick();
}

void BM_idleFloor(benchmark::State& st) {
  World& w = world();
  st.SetLabel("floor: tick broadcast to 1000 objects and the present");
  for (auto _ : st) w.floorTick();
}

void BM_drag(benchmark::State& st) {
  World& w = world();
  st.SetLabel("brush drag over 100 squares");
  for (auto _ : st) {
    w.drag();
    st.PauseTiming();
    w.undoDrag();
    st.ResumeTiming();
  }
}

void BM_redraws(benchmark::State& st) {
  World& w = world();
  st.SetLabel("100 full redraws of 1920x1080");
  for (auto _ : st) w.fullRedraws();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("view_idle_tick", BM_idleTick);
  benchmark::RegisterBenchmark("view_idle_floor", BM_idleFloor);
  benchmark::RegisterBenchmark("view_brush_drag", BM_drag)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("view_full_redraws", BM_redraws)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("view_select_all_busy", BM_selectAll)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("view_select_all_floor", BM_selectAllFloor)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();

  World& w = world();
  const double tick = benchtime::bestOf(200, [&] { w.tick(); });
  const double floor = benchtime::bestOf(200, [&] { w.floorTick(); });
  double drag = 1e30;
  for (int rep = 0; rep < 5; ++rep) {
    drag = std::min(drag, benchtime::bestOf(1, [&] { w.drag(); }));
    w.undoDrag();
  }
  const double redraws = benchtime::bestOf(3, [&] { w.fullRedraws(); });
  const double refresh = benchtime::bestOf(3, [&] { w.refreshes3D(); });
  std::printf("\nratios (best of several runs):\n");
  std::printf("  idle tick / its floor        %5.2f   (%.1f us / %.1f us)   goal <= 1.2\n",
              tick / floor, tick * 1e6, floor * 1e6);
  // The paint's goal is set against what it cannot do without: the 3D map's refresh of the
  // squares it painted, which alone costs more than a quarter of a full redraw; the paint adds its
  // undo record, its 2D redraw and the cover grid.
  std::printf("  painted square / full redraw %5.3f   (%.1f us / %.1f us)\n", drag / redraws,
              drag / kSquares * 1e6, redraws / kSquares * 1e6);
  std::printf("  painted square / its 3D refresh floor %5.2f   (%.1f us / %.1f us)   goal <= 3\n",
              drag / refresh, drag / kSquares * 1e6, refresh / kSquares * 1e6);
  Busy& b = busy();
  double select = 1e30;
  for (int rep = 0; rep < 3; ++rep) {
    b.reopen();
    select = std::min(select, benchtime::bestOf(1, [&] { b.selectAll(); }));
  }
  const std::vector<std::pair<int32_t, int32_t>> made = b.keys();
  const double sorted = benchtime::bestOf(20, [&] {
    std::vector<std::pair<int32_t, int32_t>> k = made;
    std::stable_sort(k.begin(), k.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    benchmark::DoNotOptimize(k.data());
  });
  std::printf("  select all, %d objects          %.1f ms   goal < 100 ms\n", b.objects,
              select * 1e3);
  std::printf("  floor: sort of %zu draw-order keys %.2f ms\n", made.size(), sorted * 1e3);
  benchmark::Shutdown();
  return 0;
}
