// Map objects over fuzzed records: the first byte chooses the class (bits 0-4) and whether the
// record keeps its own class code (bit 7; else the class's code is written into the head); the
// next four bytes are a point, a level and a view rotation; the rest is the record.
//
// A record shorter than its class's size must be refused with -5 and make no object. Any other
// record makes an object on a 32 x 24 map of the test texture set, which is shown in 2D and 3D
// (its sprites from a small database holding a few of the classes' names), moved, checked for
// placement at every level, sent the mouse, level, layer, exchange and export codes, and saved
// with every save code into a fresh media database; each record written must read back with its
// class's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/objects/buildobj.h"
#include "editor/objects/entourageobj.h"
#include "editor/objects/faunaobj.h"
#include "editor/objects/markobj.h"
#include "editor/objects/regionobj.h"
#include "editor/objects/resourceobj.h"
#include "editor/objects/toolobj.h"
#include "editor/objects/unitobj.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdbaobj.h"
#include "mediacache/rdbcache.h"
#include "tests/editor/support/mapdoc_fake.h"
#include "tests/editor/support/objview_fake.h"
#include "tests/editor/support/texset.h"
#include "tests/mediacache/records.h"
#include "tests/scene/scene_oracle.h"
#include "tests/scene3d/obj_fixture.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "map objects fuzz: %s\n", what);
  std::abort();
}

constexpr int kW = 32, kH = 24;

// The test texture set's cell library and a media database with a few sprites of each source.
struct World {
  fuzzdb::Folder folder;
  RdbPtr set;
  CCntLib lib;
  RdbPtr media = fuzzdb::fresh("MEDIA");
  RdbCache* cache = nullptr;
  World() {
    const std::string dir = folder.file("set");
    std::filesystem::create_directories(dir);
    set = cRdb32::New(edtest::WriteTextureSet(dir).c_str(), RDB_READ);
    if (!set || excRun([&] { lib.Load(set.get(), set.get(), 1); }) != 0) fail("cell library");
    sprite("PICF0", 16, 12, 7);
    sprite("PICF1", 16, 12, 8);
    for (const char* n : {"SHIP001", "MINE011", "CONTAINER0", "ARTIFACT0", "CONST010",
                          "ANTURAG00", "ANTURAG01", "CORRIUM00", "METAL00", "PLACE000",
                          "ED_ALGA_IMG00", "SEL_ANT00", "SELECT00", "ERASE0", "SIZE_POINT0"})
      put(M_SSPR, n, mctest::ssprRecord("PICF", 1, 0, 2));
    sprite("RIB", 12, 10, 32);
    for (const char* n : {"libe", "libe1", "libeb", "wor", "mine", "beacon", "cont1", "contw",
                          "tlo_sha_ws", "dyaws_body", "dyaws_id1", "repd_ani", "rc276_c0", "term0",
                          "fish_b", "shark1", "crab1b", "crab1b_m", "bulb1", "3D_STARTPOINT"})
      put(M_RSPR, n, mctest::rsprRecord("RIB", "", 0, 0, 40, {}));
    cache = rdbCacheCreate(media.get());
  }
  void put(int type, const char* name, const mctest::Bytes& b, mctest::Params p = {}) {
    media->RecPut(type, name, b.data(), b.size(), p.v, 0);
  }
  void sprite(const char* name, int w, int h, int colour) {
    put(M_SPR, name, mctest::sprite(w, h, colour), mctest::Params{w, h, 0, 0, 0, 0});
  }
  ~World() { rdbCacheDestroy(&cache); }
};

struct Kind {
  int cls;
  std::function<std::unique_ptr<CMapObj>()> make;
};

template <class T>
Kind kind(int cls) {
  return {cls, [] { return std::make_unique<T>(); }};
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      kind<CShipObj>(OBJ_CLASS_BOAT),
      kind<CMineObj>(OBJ_CLASS_MINE),
      kind<CContainerObj>(OBJ_CLASS_CONTAINER),
      kind<CArtifactObj>(OBJ_CLASS_ARTEFACT),
      kind<CBuildObj>(OBJ_CLASS_BUILDING),
      kind<CEntourageObj>(OBJ_CLASS_ENTOURAGE),
      kind<CResourceObj>(OBJ_CLASS_RESOURCE),
      kind<CFishObj>(OBJ_CLASS_FISH),
      kind<CSharkObj>(OBJ_CLASS_SHARK),
      kind<CCreatureObj>(OBJ_CLASS_CREATURE_A),
      kind<CCreatureObj>(OBJ_CLASS_CREATURE_D),
      kind<CPlaceObj>(OBJ_CLASS_START_POINT),
      kind<CSiteObj>(OBJ_CLASS_CRACK_SITE),
      kind<CSelFrameObj>(OBJ_CLASS_SELECTION_FRAME),
      kind<CAreaObj>(OBJ_CLASS_AREA_FRAME),
      kind<CLinkObj>(OBJ_CLASS_LINK_LINE),
      kind<CRegionObj>(OBJ_CLASS_REGION),
      kind<CContourObj>(OBJ_CLASS_CONTOUR_TOOL),
      kind<CContourObj>(OBJ_CLASS_CONTOUR_TOOL_2X2),
      kind<CStoneObj>(OBJ_CLASS_STONE_TOOL),
      kind<CStoneObj>(OBJ_CLASS_TEXTURE_TOOL),
      kind<CCrackObj>(OBJ_CLASS_CRACK_TOOL),
      kind<CEraseObj>(OBJ_CLASS_ERASE_TOOL),
  };
  return k;
}

// The messages an object gets in play, at a client point.
void play(CMapObj* o, edtest::FakeObjView& view, int px, int py, int level) {
  const int codes[] = {OBJ_MSG_MOUSEMOVE, OBJ_MSG_LBUTTONDOWN, OBJ_MSG_MOUSEMOVE,
                       OBJ_MSG_LBUTTONUP};
  for (int c : codes) o->OnMessage(ObjMsg{&view, nullptr, c, MouseRec{0, MOUSE_LEFT, px, py, -1}});
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_LEVEL, int32_t{level}});
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_LAYER, int32_t{level / 2}});
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_PASS_BEGIN, {}});
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_PLAYER_MOVED, ObjPlayerMove{level, 1, 0, 1}});
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_SETTLE, {}});
  o->OnMessage(ObjMsg{&view, nullptr, OBJ_MSG_TICK, ObjTick{3, 3}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World world;
  if (size < 5) return 0;
  const Kind& k = kinds()[data[0] % 32 % kinds().size()];
  const int px = data[1], py = data[2], level = data[3] % 7 - 1, rotation = data[4] % 6;
  std::vector<uint8_t> rec(data + 5, data + size);
  if ((data[0] & 0x80) == 0 && rec.size() >= 4) kv::putI32(rec.data(), k.cls);

  edtest::FakeMapDoc doc;
  doc.library = &world.lib;
  doc.textures = world.set.get();
  for (const char* n : {"Editor", "BOAT", "OTHER", "OBJECT", "NATURE"}) {
    doc.databases[n] = world.media.get();
    doc.caches[n] = world.cache;
  }
  doc.textureCache = world.cache;
  CEditMap map;
  if (map.Create(&doc, nullptr, {kW, kH}, 1) != 0) fail("map");
  doc.editMap = &map;
  doc.cellGrid.Create({kW, kH, 6, 0});
  for (int slot = 0; slot < 3; ++slot) doc.descriptor.AddPlayer(slot, slot + 1, 1, 1, 0, 0, "P");

  scenetest::Config cfg;
  cfg.w = 96;
  cfg.h = 64;
  scenetest::Stage stage(cfg);
  edtest::FakeObjView view;
  view.scene = stage.s();
  view.sizeCover(kW, kH);
  map.Aux()->SetZoom(view.scene, 0);
  map.Aux()->SetViewSize(cfg.w, cfg.h, view.scene, 0);

  std::unique_ptr<CMapObj> made = k.make();
  CMapObj* o = made.get();
  int added = 0;
  const int code =
      excRun([&] { added = doc.objects.AddObject(std::move(made), rec.data(), rec.size(), 1); });
  const size_t need = ObjRecordSize(k.cls == OBJ_CLASS_CREATURE_D ? OBJ_CLASS_CREATURE_A : k.cls);
  if (rec.size() < need) {
    if (code != ERR_INVDATA || added != 0) fail("a short record made an object");
    doc.objects.DeleteObject(o);
    return 0;
  }
  if (code != 0 || added != 1) {
    // A record of another class may be refused, never with a crash.
    doc.objects.DeleteObject(o);
    return 0;
  }

  excRun([&] {
    o->EndPlacing(&view);
    o->Show(&view);
    o->MoveTo(px % (kW + 4) - 2, py % (kH + 4) - 2, &view);
    for (int l = 0; l <= 5; ++l) o->CheckPlacement({px, py}, l, &view);
    const ObjTick tick2d{10, 10};
    o->Draw(&view, &tick2d);
    play(o, view, px, py, level);
    o->GetSpriteList(rotation % 4, level);
    o->GetShowParam();
    if (auto* e = dynamic_cast<CEntourageObj*>(o)) e->CheckElement(&view);
    DibPtr dib(dibCreate(kW * 20, kH * 20, 8, 256, 1));
    for (int c = OBJ_MSG_EXPORT_A; c <= OBJ_MSG_EXPORT_D; ++c)
      o->OnMessage(ObjMsg{&view, nullptr, c, dib.get()});
    o->Hide(&view);
  });

  {
    objtest::ObjStage s3d(96, 64, 5);
    view.mode = MAP_MODE_3D;
    view.rotation = rotation;
    view.scene = s3d.stage->s();
    view.scene3 = &s3d.s;
    excRun([&] {
      o->Show(&view);
      o->MoveTo(px % kW, py % kH, &view);
      o->CheckPlacement({px, py}, level, &view);
      const ObjTick tick3d{20, 20};
      o->Draw(&view, &tick3d);
      play(o, view, px, py, level);
      o->Hide(&view);
    });
    view.scene3 = nullptr;
  }

  RdbPtr out = fuzzdb::fresh("OUT");
  MissionSaveContext ctx{out.get(), 50, 0, 0, nullptr};
  EntourageGroupRecord group;
  if (excRun([&] {
        for (int slot = 0; slot < 8; ++slot) {
          ctx.player = slot;
          ctx.counter = 1;
          for (int c : {OBJ_MSG_SAVE_BOATS, OBJ_MSG_SAVE_COMPANIONS, OBJ_MSG_SAVE_BUILDINGS,
                        OBJ_MSG_SAVE_MINES})
            doc.objects.Broadcast(ObjMsg{nullptr, nullptr, c, &ctx});
        }
        ctx.group = &group;
        for (int c : {OBJ_MSG_SAVE_ARTEFACTS, OBJ_MSG_SAVE_CONTAINERS, OBJ_MSG_SAVE_ENTOURAGE,
                      OBJ_MSG_SAVE_FIELDS, OBJ_MSG_SAVE_REGIONS})
          doc.objects.Broadcast(ObjMsg{nullptr, nullptr, c, &ctx});
      }) != 0)
    fail("save");
  for (int n = 50; n < ctx.next; ++n) {
    const int64_t len = rdbAObjLen(out.get(), ObjRecordName("OBJ_", n).c_str(), 0);
    const int64_t rlen = rdbAObjLen(out.get(), ObjRecordName("REGION_", n).c_str(), 0);
    const int64_t got = len > 0 ? len : rlen;
    if (got != static_cast<int64_t>(ObjRecordSize(OBJ_CLASS_BOAT_COMPANION)) &&
        got != static_cast<int64_t>(o->GetParams()->Size()))
      fail("a saved record of another size");
  }
  if (group.Count() > 1) fail("one element gathered twice");
  return 0;
}
