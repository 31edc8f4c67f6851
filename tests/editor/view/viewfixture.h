// What the map view's tests share: a map of the test texture set with the view's fake document,
// a memory screen for the view's display, a recording window, main frame and program shell, a
// fake clock, and small map objects made from the records the view asks for.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editor/map/editmap.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objview.h"
#include "editor/objects/regionlist.h"
#include "editor/seams/clock.h"
#include "editor/view/editview.h"
#include "editor/view/viewdlg.h"
#include "mediacache/rdbcache.h"
#include "platform/memdev.h"
#include "tests/editor/map/mapfixture.h"
#include "tests/editor/support/frame_recorder.h"
#include "tests/editor/support/viewdoc_fake.h"
#include "tests/editor/support/viewhost_fake.h"
#include "tests/editor/support/viewobjs.h"
#include "tests/mediacache/records.h"

namespace viewtest {

using edtest::ViewObj;
using edtest::ViewRegion;

class ViewTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;  // map cells

  ViewTest() {
    kv::DevScreenSpec spec;
    spec.mode = {800, 600, 8};
    screen = kv::DevScreen::create(spec);
    kv::devSetDefaultScreen(screen);
    // The editor's selection marks of both sizes, which selected objects show.
    for (int size = 0; size < 2; ++size) {
      const std::string n = std::to_string(size);
      mctest::putSprite(editor, "SELF" + n + "0", 24 + 20 * size, 24 + 20 * size, 30);
      editor.put(M_SSPR, "SELECT0" + n, mctest::ssprRecord("SELF" + n, 1, 0, 1));
    }
    cache = rdbCacheCreate(editor.get());
    doc.databases["Editor"] = editor.get();
    doc.caches["Editor"] = cache;
    doc.library = &maptest::library().lib;
    doc.textures = maptest::library().db.get();
    EXPECT_EQ(map.Create(&doc, nullptr, {kW, kH}, 1), 0);
    doc.editMap = &map;
    doc.cellGrid.Create({kW, kH, 6, 0});
    doc.make = [this](const ObjRecord& r) -> std::unique_ptr<CMapObj> {
      if (r.ClassCode() == OBJ_CLASS_REGION) return std::make_unique<ViewRegion>();
      return std::make_unique<ViewObj>(nextAt, &log);
    };
    doc.calls.clear();
    host.client = {320, 240};
    view = std::make_unique<CEditorView>(&doc, &host, &shell);
  }
  ~ViewTest() override {
    view.reset();
    doc.objects.Destroy();
    rdbCacheDestroy(&cache);
    kv::devSetDefaultScreen(nullptr);
    ClockSet(oldClock);
  }

  // The view as it opens: the display in 2D and its first posted event delivered.
  void open() {
    view->OnInitialUpdate();
    deliver();
    host.calls.clear();
  }
  // Every event the view posted, in order (and those they post).
  int deliver() {
    int n = 0;
    while (!host.posted.empty()) {
      ViewEvent e = std::move(host.posted.front());
      host.posted.pop_front();
      view->OnEvent(e);
      ++n;
    }
    return n;
  }
  // One tick, 40 ms after the last.
  void tick() {
    clock.Advance(40);
    view->OnTick(++ticks);
  }
  // The pointer moves there and a tick processes it.
  void moveTo(DdPoint p, int flags = 0) {
    view->OnMouseMove(flags, p.x, p.y);
    tick();
  }
  // The client point in the middle of a map cell (or of a square, unit 2) in 2D.
  DdPoint pointOf(int x, int y, int unit = MAP_UNIT_CELL) {
    const DdPoint v = map.CellToView({x, y}, unit);
    const int half = map.GetPixelsPerCell() * unit / 2;
    return {v.x + half, v.y + half};
  }
  // A placed object of the class at the cell.
  ViewObj* addObject(int cls, DdPoint cell, int level = 0) {
    ObjRecord r = ObjRecord::OfClass(cls);
    r.SetPlayer(OBJ_PLAYER_NONE);
    nextAt = cell;
    doc.level = level;
    sink.level = level;
    auto* o = static_cast<ViewObj*>(doc.CreateMapObject(r, view.get(), 0));
    nextAt = {0, 0};
    return o;
  }
  std::vector<std::string> sent(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& l : sink.sent)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    sink.sent.clear();
    return out;
  }

  std::shared_ptr<kv::DevScreen> screen;
  mctest::TestDb editor{"EDITOR"};
  RdbCache* cache = nullptr;
  FakeClock clock{1000};
  IClock* oldClock = ClockSet(&clock);
  edtest::RecordingFrameSink sink;
  edtest::FakeViewHost host;
  NullViewShell shell;
  std::vector<std::string> log;
  DdPoint nextAt{0, 0};
  uint32_t ticks = 0;
  CEditMap map;
  edtest::FakeViewDoc doc;
  std::unique_ptr<CEditorView> view;
};

}  // namespace viewtest
