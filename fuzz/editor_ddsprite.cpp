// Display sprites of any records. Input: u8 flags (bits 0-1 the first sprite type tried, bit 2
// loads with a layer), u32 direction mask, then records as fuzzdb::putRecord reads them. Every
// stored record's name is loaded as a sprite of each type (7 M_SSPR, 8 M_MSPR, 29 M_RSPR with its
// duration table, 30 M_QSPR) into an item of a memory display's scene, stepped and drawn; the
// same objects loaded by the loaders themselves are attached to a second sprite, stepped and drawn.
//
// A load either fails and leaves the sprite as it was, or gives a sprite whose numbers are the
// object's; the scene draws whatever the items show, so a frame freed too early or read outside
// its record shows under the sanitizers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/objects/ddsprite.h"
#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "mediacache/rdbspr.h"
#include "scene/ddscene.h"
#include "tests/scene/scene_oracle.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "editor_ddsprite fuzz: %s\n", what);
  std::abort();
}

scenetest::Stage& stage() {
  static scenetest::Stage s([] {
    scenetest::Config c;
    c.w = 64;
    c.h = 48;
    return c;
  }());
  return s;
}

void stepAndDraw(CDdSprite& s, DdScene* scene, uint32_t tick) {
  for (int i = 0; i < 3; ++i) {
    s.NextFrame(scene, tick == 0 ? 0 : tick + 250u * static_cast<uint32_t>(i), {i * 3, i * 2});
    if (s.Current() < s.First() || s.Current() > std::max(s.First(), s.Last()))
      fail("frame outside the range");
  }
  excRun([&] { ddSceneRender(scene); });
}

struct Same {
  int type, count, width, height, period;
  std::string name;
  explicit Same(const CDdSprite& s)
      : type(s.Type()),
        count(s.FrameCount()),
        width(s.Width()),
        height(s.Height()),
        period(s.Period()),
        name(s.Name()) {}
  bool operator==(const Same&) const = default;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzdb::Reader r{data, size};
  const int flags = r.u8();
  const uint32_t mask = r.u32();
  RdbPtr db = fuzzdb::fresh("SPRITES");
  if (!db) fail("no database");
  std::vector<std::string> names;
  while (r.more() && !r.short_ && names.size() < 8) {
    std::string name;
    if (fuzzdb::putRecord(db.get(), r, nullptr, &name)) names.push_back(name);
  }
  DdScene* scene = stage().s();
  static const int kTypes[4] = {M_SSPR, M_MSPR, M_RSPR, M_QSPR};
  const int layer = (flags & 4) != 0 ? 7 : -1;
  uint32_t tick = mask & 0xFFFF;

  CDdSprite loaded;
  CDdSprite attached;
  for (const std::string& name : names) {
    for (int k = 0; k < 4; ++k) {
      const int type = kTypes[(k + flags) & 3];
      loaded.AddToScene(scene, 3, type);
      const Same before(loaded);
      const int rc =
          loaded.Load(scene, db.get(), type, static_cast<int>(mask), name.c_str(), layer);
      if (rc < 0) {
        if (!(Same(loaded) == before)) fail("a failed load changed the sprite");
      } else {
        if (loaded.Type() != type || loaded.Name() != name) fail("type or name");
        if (loaded.Last() != loaded.FrameCount() || loaded.Current() != 0) fail("range");
        if (type == M_RSPR) {
          RdbTSprPtr t;
          excRun([&] { t = rdbTSprLoad(db.get(), name.c_str(), M_RSPR, 0, 0); });
          if (t && t->values.size() >= 2 && loaded.Period() != t->values[1]) fail("period");
        }
      }
      stepAndDraw(loaded, scene, tick);
      tick += 1000;

      // The same object, the caller's, attached.
      attached.AddToScene(scene, 4, type);
      RdbSSprPtr seq;
      RdbMSprPtr multi;
      RdbQSprPtr frames;
      excRun([&] {
        if (type == M_SSPR) seq = rdbSSprLoad(db.get(), name.c_str(), 0, 0);
        if (type == M_MSPR) multi = rdbMSprLoad(db.get(), name.c_str(), mask, 0, 0);
        if (type == M_QSPR) frames = rdbQSprLoad(db.get(), name.c_str(), 0, 0);
        if (type == M_RSPR) frames = rdbRSprSeqLoad(db.get(), name.c_str(), 0, 0);
      });
      if (seq) attached.Attach(scene, seq.get(), layer);
      if (multi) attached.Attach(scene, multi.get(), static_cast<int>(mask), layer);
      if (frames) attached.Attach(scene, frames.get(), layer);
      stepAndDraw(attached, scene, 0);
      // The caller's objects go: the sprite lets go of them first.
      attached.Free(scene);
    }
  }
  loaded.Free(scene);
  for (const DdItem& it : scene->items)
    if ((it.flags & DD_ITEM_USED) != 0) fail("an item left in the scene");
  return 0;
}
