// The map view's controller on a 1920 x 1080 client over a 128 x 128-cell map of the test texture
// set with painted terrain and 1,000 map objects, in 2D at zoom 0, with a stone brush as the
// tool: the world of the view's benchmarks. The view draws on the display device's default
// screen, which the caller may give (the window's canvas screen); by default an 8-bit one.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/runfolder.h"
#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/objects/objmanager.h"
#include "editor/records/defobj.h"
#include "editor/seams/clock.h"
#include "editor/view/editview.h"
#include "lib/exc/exc.h"
#include "platform/memdev.h"
#include "scene/ddscene.h"
#include "tests/editor/support/frame_recorder.h"
#include "tests/editor/support/texset.h"
#include "tests/editor/support/viewdoc_fake.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/editor/support/viewobjs.h"

namespace viewbench {

constexpr int32_t kW = 1920, kH = 1080;
constexpr int kCells = 128;
constexpr int kObjects = 1000;
constexpr int kSquares = 100;

[[noreturn]] inline void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

struct World {
  benchfs::Folder folder{"view"};
  RdbPtr db;
  CCntLib lib;
  std::shared_ptr<kv::DevScreen> screen;
  FakeClock clock{1000};
  edtest::RecordingFrameSink sink;
  edtest::FakeViewHost host;
  NullViewShell shell;
  CEditMap map;
  edtest::FakeViewDoc doc;
  std::unique_ptr<CEditorView> view;
  uint32_t ticks = 0;

  explicit World(std::shared_ptr<kv::DevScreen> on = nullptr) {
    ClockSet(&clock);
    if (on) {
      screen = std::move(on);
    } else {
      kv::DevScreenSpec spec;
      spec.mode = {kW, kH, 8};
      screen = kv::DevScreen::create(spec);
    }
    kv::devSetDefaultScreen(screen);
    db = cRdb32::New(edtest::WriteTextureSet(folder.path).c_str(), RDB_READ);
    if (excRun([&] { lib.Load(db.get(), db.get(), 1); }) != 0) die("cell library");
    doc.library = &lib;
    doc.textures = db.get();
    doc.gridMode = 1;
    if (map.Create(&doc, nullptr, {kCells, kCells}, 1) != 0) die("map");
    doc.editMap = &map;
    doc.cellGrid.Create({kCells, kCells, 6, 0});
    paint();
    doc.undo.Clear();
    doc.redo.Clear();
    doc.make = [](const ObjRecord&) -> std::unique_ptr<CMapObj> {
      return std::make_unique<edtest::ViewObj>(DdPoint{0, 0}, nullptr);
    };
    host.client = {kW, kH};
    view = std::make_unique<CEditorView>(&doc, &host, &shell);
    view->OnInitialUpdate();
    host.posted.clear();
    view->OnSetFocus();
    if (view->DisplayCreated() != 1) die("display");
    // The objects stand on every other cell of the rows, level 0.
    for (int i = 0; i < kObjects; ++i) {
      ObjRecord r = ObjRecord::OfClass(OBJ_CLASS_BOAT);
      r.SetPlayer(OBJ_PLAYER_NONE);
      doc.make = [i](const ObjRecord&) -> std::unique_ptr<CMapObj> {
        return std::make_unique<edtest::ViewObj>(DdPoint{(i % 50) * 2 + 4, (i / 50) * 2 + 4}, nullptr);
      };
      if (doc.CreateMapObject(r, view.get(), 0) == nullptr) die("object");
    }
    doc.undo.Clear();
    ObjRecord stone = DefObjGetRecord(OBJ_CLASS_STONE_TOOL);
    stone.Set(OBJ_TOOL_KIND, 1040);
    sink.layer = 1;
    view->OnSetTool(stone);
    if (doc.tool == nullptr) die("tool");
  }
  ~World() {
    view.reset();
    kv::devSetDefaultScreen(nullptr);
    ClockSet(nullptr);
  }

  // Contours and stones here and there, as a modder's map has them.
  void paint() {
    std::mt19937 rng(5);
    const int code = excRun([&] {
      for (int k = 0; k < 1500; ++k) {
        const int x = 1 + static_cast<int>(rng() % 62), y = 1 + static_cast<int>(rng() % 62);
        const int level = static_cast<int>(rng() % 3);
        if (rng() % 2 == 0)
          map.PutContour(x, y, level, 0, 1, CNT_CONTOUR, 1);
        else
          map.PutContour(x, y, level + 1, 0, 1, CNT_STONE, 1 + static_cast<int>(rng() % 10));
      }
    });
    if (code != 0) die("painting");
  }

  void tick() {
    clock.Advance(40);
    view->OnTick(++ticks);
  }
  // What an idle tick cannot do without: the tick to every object and the present.
  void floorTick() {
    const ObjTick t{static_cast<int32_t>(++ticks), ClockGet().Milliseconds()};
    doc.objects.Broadcast(ObjMsg{view.get(), nullptr, OBJ_MSG_TICK, t});
    ddSceneRender(view->Scene2D());
  }
  // The client point in the middle of square k of the drag: rows of 40 squares, two apart.
  DdPoint squarePoint(int k) const {
    const DdPoint v = map.CellToView({2 + k % 40, 2 + 2 * (k / 40)}, MAP_UNIT_SQUARE);
    return {v.x + 20, v.y + 20};
  }
  void drag() {
    view->OnLButtonDown(MOUSE_LEFT, squarePoint(0));
    for (int k = 1; k < kSquares; ++k) {
      const DdPoint p = squarePoint(k);
      view->OnMouseMove(MOUSE_LEFT, p.x, p.y);
      tick();
    }
    view->OnLButtonUp(0, squarePoint(kSquares - 1));
  }
  void undoDrag() {
    view->Execute(57643);
    doc.redo.Clear();
  }
  // The 3D map's refresh of the 7 x 7 squares around each square of the drag: the part of a
  // paint the terrain masks decide, beneath which a paint cannot go.
  void refreshes3D() {
    for (int k = 0; k < kSquares; ++k) view->UpdateCells(2 + k % 40, 2 + 2 * (k / 40), 3, 3);
  }
  void fullRedraws() {
    for (int k = 0; k < kSquares; ++k) view->OnDraw();
  }
};

}  // namespace viewbench
