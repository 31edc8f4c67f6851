// What the map-object tests share: a test object class that logs what happens to it, a map over
// the test texture set with its fake document, an editor database with the selection and
// "disabled" sprites, a memory display with its 2D scene, a renderer for 3D, the view objects
// read, a fake clock and a recording main frame.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/objview.h"
#include "editor/seams/clock.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbcache.h"
#include "tests/editor/map/mapfixture.h"
#include "tests/editor/support/frame_recorder.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/objview_fake.h"
#include "tests/mediacache/records.h"
#include "tests/scene/scene_oracle.h"
#include "tests/scene3d/obj_fixture.h"

namespace mapobjtest {

using mctest::Bytes;
using mctest::Params;

// A record of a class with a player and a size flag.
inline ObjRecord record(int cls, int player = OBJ_PLAYER_NONE, int sizeFlag = 0) {
  ObjRecord r = ObjRecord::OfClass(cls);
  r.SetPlayer(player);
  r.SetSizeFlag(sizeFlag);
  return r;
}

// What a test object is and where it stands.
struct Placing {
  int cls = OBJ_CLASS_BOAT;
  int x = 0, y = 0, level = 0, layer = 0;
  int sizeFlag = 0;
  int player = OBJ_PLAYER_NONE;
  uint32_t subtype = 0;
};

// A map object of the tests: the record and place `placing` gives; in 2D its picture is the
// sequence `image` of the editor database, in 3D channel 14 shows `frames3d` so that the renderer
// can pick it. Its messages ("<name> msg <code>"), the operations below and its end ("<name> gone") go to
// `log`.
class TestObj : public CMapObj {
 public:
  TestObj(std::string name, Placing placing, std::vector<std::string>* log)
      : name_(std::move(name)), placing_(placing), log_(log) {}
  ~TestObj() override { note("gone"); }

  std::string image = "BOAT";
  const RleSprite* const* frames3d = nullptr;
  // Runs before the base handling of each message.
  std::function<void(TestObj&, const ObjMsg&)> onMessage;

  int Create(IMapDoc* doc, int index, const uint8_t* rec, size_t length) override {
    if (TakeRecord(rec, length) != 0) return 0;
    classCode_ = params_.ClassCode();
    objectId_ = static_cast<uint32_t>(classCode_) | (placing_.subtype << 16);
    const int c = GetCellSize() > 0 ? GetCellSize() : 1;
    pos_ = {placing_.x, placing_.y, placing_.x + c, placing_.y + c};
    level_ = placing_.level;
    layer_ = placing_.layer;
    return CMapObj::Create(doc, index, rec, length);
  }
  int OnMessage(const ObjMsg& m) override {
    note("msg " + std::to_string(m.code));
    if (onMessage) onMessage(*this, m);
    return CMapObj::OnMessage(m);
  }
  void UpdateImage(IObjView* view) override {
    note("UpdateImage");
    if (view == nullptr) return;
    if (mode_ == MAP_MODE_2D && !image.empty())
      sprite_.Load(view->Scene2D(), doc_->MediaDb("Editor"), M_SSPR, 0, image.c_str(), -1);
    if (mode_ == MAP_MODE_3D && frames3d != nullptr && ready3d_ && view->Scene3D() != nullptr) {
      view->Scene3D()->ChanSet(sprite3d_.GetObj(), 14, 1, frames3d, 1);
      PlaceSprite3D();
      sprite3d_.Show(0);
    }
  }
  void ShowDisabled(IObjView* v) override {
    note("ShowDisabled");
    CMapObj::ShowDisabled(v);
  }
  void ShowVisual(IObjView* v) override {
    note("ShowVisual");
    CMapObj::ShowVisual(v);
  }
  void HideVisual(IObjView* v) override {
    note("HideVisual");
    CMapObj::HideVisual(v);
  }

  const std::string& name() const { return name_; }
  void setLevel(int level) { level_ = level; }

 private:
  void note(const std::string& what) {
    if (log_ != nullptr) log_->push_back(name_ + " " + what);
  }
  std::string name_;
  Placing placing_;
  std::vector<std::string>* log_;
};

class ObjTest : public ::testing::Test {
 protected:
  static constexpr int kW = 64, kH = 48;  // map cells

  ObjTest() {
    // The editor's sprites: "BOAT" a sequence of two 20 x 20 frames, the selection and
    // "disabled" marks of both sizes at zoom 0, and the 3D "disabled" picture.
    mctest::putSprite(editor, "BOATF0", 20, 20, 7);
    mctest::putSprite(editor, "BOATF1", 20, 20, 8);
    editor.put(M_SSPR, "BOAT", mctest::ssprRecord("BOATF", 1, 0, 2));
    for (int size = 0; size < 2; ++size) {
      const std::string n = std::to_string(size);
      mctest::putSprite(editor, "SELF" + n + "0", 24 + 20 * size, 24 + 20 * size, 30);
      editor.put(M_SSPR, "SELECT0" + n, mctest::ssprRecord("SELF" + n, 1, 0, 1));
      mctest::putSprite(editor, "DISF" + n + "0", 20 + 20 * size, 20 + 20 * size, 31);
      editor.put(M_SSPR, "DISABLE0" + n, mctest::ssprRecord("DISF" + n, 1, 0, 1));
    }
    mctest::putSprite(editor, "RIB", 12, 10, 32);
    editor.put(M_RSPR, "3D_DISABLE_0", mctest::rsprRecord("RIB", "", 0, 0, 40, {}));
    cache = rdbCacheCreate(editor.get());
    doc.databases["Editor"] = editor.get();
    doc.caches["Editor"] = cache;

    doc.library = &maptest::library().lib;
    doc.textures = maptest::library().db.get();
    EXPECT_EQ(map.Create(&doc, nullptr, {kW, kH}, 1), 0);
    doc.editMap = &map;
    doc.cellGrid.Create({kW, kH, 6, 0});
    doc.calls.clear();

    cfg.w = 160;
    cfg.h = 120;
    stage = std::make_unique<scenetest::Stage>(cfg);
    view.scene = stage->s();
    view.sizeCover(kW, kH);
    map.Aux()->SetZoom(view.scene, 0);
    map.Aux()->SetViewSize(cfg.w, cfg.h, view.scene, 0);
  }
  ~ObjTest() override {
    doc.objects.Destroy();
    rdbCacheDestroy(&cache);
  }

  // Adds an object as `placing` describes it; a placed one is selectable, hinted and saved, and
  // shown in the view.
  TestObj* add(const std::string& name, Placing placing, bool placed = true) {
    auto o = std::make_unique<TestObj>(name, placing, &log);
    TestObj* raw = o.get();
    const ObjRecord r = record(placing.cls, placing.player, placing.sizeFlag);
    EXPECT_EQ(doc.objects.AddObject(std::move(o), r.Data(), r.Size(), 0), 1);
    if (placed) {
      raw->EndPlacing(&view);
      raw->Show(&view);
    }
    return raw;
  }
  // Adds an object of a map-object class made from the record; a placed one is saved and
  // selectable. Null when the record makes none.
  template <class T>
  T* place(const ObjRecord& r, bool placed = true) {
    auto o = std::make_unique<T>();
    T* raw = o.get();
    if (doc.objects.AddObject(std::move(o), r.Data(), r.Size(), 0) != 1) return nullptr;
    if (placed) raw->EndPlacing(&view);
    return raw;
  }
  ObjMsg mouse(int code, int x, int y, int flags = 0, int level = -1) {
    return ObjMsg{&view, nullptr, code, MouseRec{0, flags, x, y, level}};
  }
  // The view turns to 3D over a renderer with terrain; the objects shown in 2D must be hidden
  // first.
  void enter3D() {
    s3d = std::make_unique<objtest::ObjStage>(160, 120, 5);
    view.mode = MAP_MODE_3D;
    view.scene = s3d->stage->s();
    view.scene3 = &s3d->s;
  }
  // The log's lines that begin with the prefix, and forgetting the log.
  std::vector<std::string> take(const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& l : log)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    log.clear();
    return out;
  }
  // One frame of w x h opaque pixels, kept for the test: an object's 3D picture.
  const RleSprite* const* solidFrame(int w, int h) {
    DibPtr dib(dibCreate(w, h, 8, 256, 1));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = 9;
    RleSprite* out = nullptr;
    EXPECT_EQ(rlePack(&out, dib.get(), nullptr, 0), 0);
    sprites.emplace_back(out);
    frameTables.push_back(std::make_unique<const RleSprite*>(out));
    return frameTables.back().get();
  }
  // The renderer draws the objects; the terrain lies behind everything.
  void render3D() {
    std::fill(s3d->s.depth, s3d->s.depth + static_cast<size_t>(s3d->s.width) * s3d->s.height,
              uint16_t{0xFFFF});
    s3d->s.Invalidate();
    ASSERT_EQ(s3d->update(), 0);
  }
  // A client pixel where the renderer's pick finds the object (-1, -1 when none).
  DdPoint pickPoint(const CMapObj* o) {
    cScene3D& s = s3d->s;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) {
        const int32_t hit = s.ObjPick(x, y, 14, 1);
        if (hit > 0 && s.Obj(hit - 1)->owner == static_cast<const void*>(o)) return {x, y};
      }
    return {-1, -1};
  }
  // A client pixel no object covers.
  DdPoint emptyPoint() {
    cScene3D& s = s3d->s;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x)
        if (s.ObjPick(x, y, 14, 1) == 0) return {x, y};
    return {-1, -1};
  }

  // Scene items in use.
  int items() const {
    int n = 0;
    for (const DdItem& it : view.scene->items)
      if ((it.flags & DD_ITEM_USED) != 0) ++n;
    return n;
  }
  // 3D scene objects in use.
  int sceneObjects() const {
    int n = 0;
    for (int32_t i = 0; i < view.scene3->objMark; ++i)
      if (view.scene3->Obj(i) != nullptr) ++n;
    return n;
  }

  std::vector<std::string> log;
  std::vector<RleSpritePtr> sprites;
  std::vector<std::unique_ptr<const RleSprite*>> frameTables;
  edtest::RecordingFrameSink sink;
  FakeClock clock{1000};
  IClock* oldClock = ClockSet(&clock);
  mctest::TestDb editor{"EDITOR"};
  RdbCache* cache = nullptr;
  scenetest::Config cfg;
  std::unique_ptr<scenetest::Stage> stage;
  std::unique_ptr<objtest::ObjStage> s3d;
  edtest::FakeObjView view;
  CEditMap map;
  // Last: its objects go before the scenes and the map they use.
  edtest::FakeMapDoc doc;

 public:
  void TearDown() override { ClockSet(oldClock); }
};

}  // namespace mapobjtest
