// The map view's controller driven by a sequence of events on a small map of the test texture
// set. Input: u8 setup (bits 0-1 the grid mode, bit 2 follow terrain), then events of 4 bytes
// each: u8 kind, u8 a, u8 b, u8 c (points are a, b scaled to the client area).
//
// No event crashes or leaks; a paint the terrain rules finished (the undo history grew) leaves
// the painted square and its neighbours consistent (away from the map's edge); and undoing every
// step gives back the grid the view opened on, also after paints that the map could not show (the
// test set lacks some textures) were taken back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/records/defobj.h"
#include "editor/seams/clock.h"
#include "editor/tools/tools.h"
#include "editor/view/editview.h"
#include "fuzz/support/texlib.h"
#include "lib/exc/exc.h"
#include "platform/memdev.h"
#include "tests/editor/support/cells.h"
#include "tests/editor/support/cntcheck.cpp"  // the consistency check, typed apart from the rules
#include "tests/editor/support/frame_recorder.h"
#include "tests/editor/support/scriptedui.h"
#include "tests/editor/support/texset.h"
#include "tests/editor/support/viewdoc_fake.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/editor/support/viewobjs.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "map view fuzz: %s\n", what);
  std::abort();
}

constexpr int kCommands[] = {27015, 27016, 27018, 27032, 27042, 27051, 27052, 27056, 27057,
                             27058, 27059, 27122, 27221, 27222, 27230, 57642, 57643, 57644};

// The tools a modder picks: {class, kind, variant}.
constexpr int kTools[][3] = {
    {OBJ_CLASS_STONE_TOOL, 1040, 0},       {OBJ_CLASS_STONE_TOOL, 1041, 1},
    {OBJ_CLASS_STONE_TOOL, 1045, 2},       {OBJ_CLASS_CONTOUR_TOOL, 1045, 0},
    {OBJ_CLASS_CONTOUR_TOOL, 1046, 1},     {OBJ_CLASS_CONTOUR_TOOL, 1047, 0},
    {OBJ_CLASS_CONTOUR_TOOL, 1048, 1},     {OBJ_CLASS_CONTOUR_TOOL, 1049, 0},
    {OBJ_CLASS_CONTOUR_TOOL_2X2, 1048, 16}, {OBJ_CLASS_TEXTURE_TOOL, 0, 0},
    {OBJ_CLASS_CRACK_TOOL, 0, 0},          {OBJ_CLASS_ERASE_TOOL, 0, 0},
    {OBJ_CLASS_BOAT, 0, 0},                {OBJ_CLASS_START_POINT, 0, 0},
    {OBJ_CLASS_ENTOURAGE, 0, 0},
};

// The steps and the cells the undo history holds: it grows with every finished paint.
size_t history(CUndoBuffer& undo) {
  std::vector<UndoStepPtr> steps;
  size_t n = 0;
  while (UndoStepPtr s = undo.Pop()) {
    n += 1 + s->cells.size();
    steps.push_back(std::move(s));
  }
  for (auto s = steps.rbegin(); s != steps.rend(); ++s) undo.Push(std::move(*s));
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzdb::TextureLibrary library;
  if (size < 1) return 0;
  const size_t events = (size - 1) / 4;

  kv::DevScreenSpec spec;
  spec.mode = {640, 480, 8};
  std::shared_ptr<kv::DevScreen> screen = kv::DevScreen::create(spec);
  kv::devSetDefaultScreen(screen);
  FakeClock clock{1000};
  IClock* oldClock = ClockSet(&clock);
  {
    edtest::RecordingFrameSink sink;
    // A paint the map cannot show is reported to the user: here the box goes nowhere.
    kvtest::ScriptedUi ui;
    Ui* oldUi = EditorUiSet(&ui);
    edtest::FakeViewHost host;
    host.client = {160, 120};
    NullViewShell shell;
    constexpr int kW = 24, kH = 16;
    CEditMap map;
    edtest::FakeViewDoc doc;
    doc.library = &library.lib;
    doc.textures = library.db.get();
    if (map.Create(&doc, nullptr, {kW, kH}, 1) != 0) fail("map");
    doc.editMap = &map;
    doc.cellGrid.Create({kW, kH, 6, 0});
    doc.gridMode = 1 + (data[0] & 1);
    doc.follow = (data[0] >> 2) & 1;
    doc.undo.SetLimit(static_cast<int>(events) + 10);
    doc.redo.SetLimit(static_cast<int>(events) + 10);
    doc.make = [](const ObjRecord& r) -> std::unique_ptr<CMapObj> {
      if (r.ClassCode() == OBJ_CLASS_REGION) return std::make_unique<edtest::ViewRegion>();
      return std::make_unique<edtest::ViewObj>(DdPoint{2, 2}, nullptr);
    };
    {
      CEditorView view(&doc, &host, &shell);
      view.OnInitialUpdate();
      view.OnSetFocus();
      const std::vector<MapCell> first = map.Aux()->Grid()->cells;
      auto deliver = [&] {
        for (int n = 0; n < 64 && !host.posted.empty(); ++n) {
          ViewEvent e = std::move(host.posted.front());
          host.posted.pop_front();
          view.OnEvent(e);
        }
        host.posted.clear();
      };
      uint32_t ticks = 0;
      for (size_t i = 0; i < events; ++i) {
        const uint8_t* e = data + 1 + 4 * i;
        const DdPoint p{e[1] * (host.client.x + 8) / 256 - 4, e[2] * (host.client.y + 8) / 256 - 4};
        const int flags = (e[3] & 1 ? MOUSE_LEFT : 0) | (e[3] & 2 ? MOUSE_SHIFT : 0);
        const size_t before = history(doc.undo);
        const int toolClass = doc.tool != nullptr ? doc.tool->ClassCode() : 0;
        bool painting = false;
        switch (e[0] % 14) {
          case 0:
            view.OnMouseMove(flags, p.x, p.y);
            break;
          case 1:
            view.OnLButtonDown(flags | MOUSE_LEFT, p);
            painting = true;
            break;
          case 2:
            view.OnLButtonUp(flags & ~MOUSE_LEFT, p);
            break;
          case 3:
            clock.Advance(e[3] % 64);
            view.OnTick(++ticks);
            painting = true;
            break;
          case 4:
            view.OnKeyDown(0x25 + e[3] % 4);
            break;
          case 5:
            view.OnKeyUp(0x25 + e[3] % 4);
            break;
          case 6:
            view.Execute(kCommands[e[1] % std::size(kCommands)]);
            break;
          case 7: {
            const int* t = kTools[e[1] % std::size(kTools)];
            ObjRecord r = DefObjGetRecord(t[0]);
            if (r.Size() >= OBJ_TOOL_SIZE) {
              r.Set(OBJ_TOOL_KIND, t[1]);
              r.Set(OBJ_TOOL_VARIANT, t[2]);
            }
            if (t[0] == OBJ_CLASS_START_POINT) r.Set(OBJ_START_SLOT, e[2] % 8);
            view.OnSetTool(r);
            break;
          }
          case 8:
            view.OnContextMenu(p);
            break;
          case 9:
            sink.level = e[3] % 5;
            view.OnLevelChanged(sink.level);
            break;
          case 10:
            sink.layer = e[3] % 3;
            view.OnLayerChanged(sink.layer);
            break;
          case 11:
            deliver();
            break;
          case 12:
            if (e[3] & 1) view.OnKillFocus(); else view.OnSetFocus();
            break;
          default:
            view.OnRegionMode(&doc);
            break;
        }
        // A terrain tool's finished paint leaves its neighbourhood consistent.
        if (painting && toolClass == OBJ_CLASS_CONTOUR_TOOL && history(doc.undo) > before &&
            view.DisplayMode() == MAP_MODE_2D) {
          const TMapGrid& g = *map.Aux()->Grid();
          const DdPoint sq = map.ScreenToCell(MAP_MODE_2D, p, MAP_UNIT_SQUARE, view.View());
          for (int level = 0; level < 6; ++level) {
            // The map's edge squares have no neighbours to agree with.
            if (sq.x < 2 || sq.y < 2 || sq.x >= g.width - 2 || sq.y >= g.height - 2) break;
            MapCell surface;
            const int top = cntGetCell(&g, sq.x, sq.y, level, &surface);
            if (surface.cont == 0 || top != level) continue;
            std::string why;
            if (!edtest::CntConsistentAround(g, sq.x, sq.y, top, surface, &why)) {
              std::fprintf(stderr, "%s\n", why.c_str());
              fail("a finished paint left the terrain inconsistent");
            }
          }
        }
      }
      view.OnLButtonUp(0, {0, 0});
      deliver();
      doc.EndPlacement(&view, false);
      while (!doc.undo.Empty()) view.Execute(57643);
      if (!edtest::SameCells(map.Aux()->Grid()->cells, first)) fail("undoing everything");
      view.OnDestroy();
    }
    EditorUiSet(oldUi);
  }
  ClockSet(oldClock);
  kv::devSetDefaultScreen(nullptr);
  return 0;
}
