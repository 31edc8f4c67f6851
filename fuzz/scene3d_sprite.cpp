// Animated scene sprites driven by random operations, durations and times. Input: u8 row count
// (1 + n % 5), three timed frame lists (u8 frame count n % 9, then per frame an i32 duration and
// a u8 whose bit 0 gives it a mask), then operations: u8 opcode, u8 row (signed), and i32
// arguments as the opcode takes them, until the input ends.
//
// Every call must return, whatever the durations and the clock do (stored durations of 0 or
// less, gaps of up to 2^31, clocks that go back); after each one every row with frames keeps its
// frames, range and times inside its list, and the object's channels show their frames.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/fuzzdb.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"
#include "mediacache/rdbcache.h"
#include "mediacache/rdbspr.h"
#include "platform/bytes.h"
#include "scene3d/s3dproc.h"
#include "scene3d/s3dsprite.h"
#include "scene3d/scene3d.h"
#include "tests/support/restrict_quiet.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "scene3d_sprite fuzz: %s\n", what);
  std::abort();
}

// The database: frames f0 ... f7 and one mask, made once; the timed lists are replaced per input.
cRdb32* database() {
  static RdbPtr db = [] {
    RdbPtr d = fuzzdb::fresh("SPRITE");
    for (int k = 0; k < 8; ++k) {
      const int w = 3 + k, h = 4;
      DibPtr dib(dibCreate(w, h, 8, 0, 1));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          *dibPixelPtr(dib.get(), nullptr, x, y) = static_cast<uint8_t>((x + y) % 3 ? 10 + k : 0);
      RleSprite* raw = nullptr;
      if (excRun([&] { rlePack(&raw, dib.get(), nullptr, 0); }) != 0 || !raw) fail("pack");
      RleSpritePtr s(raw);
      const int32_t params[3] = {w | (h << 16), 0, 0};
      KV_RESTRICT_QUIET_BEGIN
      d->RecPut(M_SPR, ("f" + std::to_string(k)).c_str(), rleBytes(raw), rleSize(raw), params, 0);
      KV_RESTRICT_QUIET_END
    }
    const unsigned char mask[12] = {0xFF, 0x0F};
    d->RecPut(M_TMSK, "m", mask, sizeof mask, nullptr, 0);
    return d;
  }();
  return db.get();
}

void putTimed(cRdb32* db, const std::string& name, fuzzdb::Reader& r) {
  const int n = r.u8() % 9;
  std::vector<unsigned char> rec(68 * (static_cast<size_t>(n) + 1), 0);
  for (int k = 0; k < n; ++k) {
    unsigned char* e = rec.data() + 68 * k;
    const std::string frame = "f" + std::to_string(k % 8);
    std::copy(frame.begin(), frame.end(), e);
    kv::putI32(e + 32, static_cast<int32_t>(r.u32()));
    if (r.u8() & 1) e[36] = 'm';
  }
  const int32_t params[3] = {n, 0, 0};
  db->RecPut(M_TSPR, name.c_str(), rec.data(), rec.size(), params, 0);
}

void check(const cScene3D& s, cSceneSprite& sp) {
  for (int row = 0; row < sp.rowCount; ++row) {
    const SceneSpriteRow& r = *sp.Row(row);
    if (!r.sprite || r.sprite->count < 1) continue;
    const int32_t n = r.sprite->count;
    if (r.remaining.size() != static_cast<size_t>(n)) fail("times");
    if (r.current < 0 || r.current >= n) fail("current frame");
    if (r.first < 0 || r.first >= n || r.last < 0 || r.last >= n) fail("range");
    for (int32_t t : r.remaining)
      if (t < 0) fail("negative time left");
    const SceneObj* o = s.Obj(sp.GetObj());
    if (!o) fail("object");
    if (o->states[row].frame < 0 || o->states[row].frame >= n) fail("channel frame");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  cRdb32* db = database();
  fuzzdb::Reader r{data, size};
  const int rows = 1 + r.u8() % 5;
  KV_RESTRICT_QUIET_BEGIN
  for (int k = 0; k < 3; ++k) putTimed(db, "T" + std::to_string(k), r);
  KV_RESTRICT_QUIET_END
  RdbCache* cache = rdbCacheCreate(db);
  {
    cScene3D s;
    s.Init();
    s.SetupEx(nullptr, 0, 0, 64, 48, -32, 32, -24, 24, 10.0, S3D_LEVEL_HEIGHT);
    cSceneSprite sp;
    if (r.u8() & 1) sp.Create(nullptr, 0, 0, nullptr, 0, 0, rows);  // no scene yet: refused
    sp.SetScene(&s);
    if (sp.Create(nullptr, 1, 2, nullptr, 0, 0, rows) != 0) fail("create");
    static const uint8_t image[32 * 32] = {};
    int32_t clock = 0;
    int ops = 0;
    while (r.more() && ops++ < 400) {
      const int op = r.u8() % 14;
      const int row = static_cast<int8_t>(r.u8());
      switch (op) {
        KV_RESTRICT_QUIET_BEGIN
        case 0: sp.LoadRow(row, cache, ("T" + std::to_string(r.u8() % 4)).c_str(), M_TSPR); break;
        KV_RESTRICT_QUIET_END
        case 1: sp.FreeRow(row); break;
        case 2: sp.Play(row, clock); break;
        case 3: sp.Stop(row); break;
        case 4: {
          const int32_t a = static_cast<int8_t>(r.u8()), b = static_cast<int8_t>(r.u8());
          sp.SetRange(row, a, b, r.u8() & 1);
          break;
        }
        case 5: sp.SetFrame(row, static_cast<int32_t>(r.u32())); break;
        case 6:  // the clock runs on, wrapping at 2^32
          clock = static_cast<int32_t>(static_cast<uint32_t>(clock) + (r.u32() >> (r.u8() % 32)));
          sp.Tick(clock);
          break;
        case 7: clock = static_cast<int32_t>(r.u32()); sp.Tick(clock); break;
        case 8:
          if (SceneSpriteRow* p = sp.Row(row)) {
            p->endMode = static_cast<uint8_t>(r.u8() % 4);
            p->flags = static_cast<uint16_t>((p->flags & ~(SSPR_PAUSED | SSPR_CATCHUP)) |
                                             (r.u8() & (SSPR_PAUSED | SSPR_CATCHUP)));
            p->startDelay = static_cast<int32_t>(r.u32());
          }
          break;
        case 9: (r.u8() & 1) ? sp.Hide() : static_cast<void>(sp.Show(r.u8() & 1)); break;
        case 10:
          sp.drawMode = r.u8() & 1;
          sp.fixedImage = (r.u8() & 1) ? image : nullptr;
          (row & 1) ? sp.DetachDraw() : sp.AttachDraw();
          break;
        case 11: sp.MarkRow(row); sp.SetPos(row, -row, 1); sp.SetAnchor(row, 2); break;
        case 12: excRun([&] { s.Update(); }); break;
        default: {
          if (sp.NextFrame(row) < -1) fail("next frame");
          if (r.u8() == 0) {
            sp.Destroy();
            if (sp.Create(nullptr, 0, 0, nullptr, 0, 0, rows) != 0) fail("create again");
          }
          break;
        }
      }
      check(s, sp);
    }
    sp.Destroy();
  }
  rdbCacheDestroy(&cache);
  return 0;
}
