// What the animated-sprite tests and the sprite fuzz target share: timed frame lists in a
// temporary media database, a media cache over it, an offscreen scene, and a plain model of the
// frame clock (every step of the tick walked one at a time) to compare the sprite against.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/rdb/rdb.h"
#include "mediacache/rdbcache.h"
#include "scene3d/s3dsprite.h"
#include "scene3d/scene3d.h"
#include "tests/mediacache/records.h"
#include "tests/support/restrict_quiet.h"

namespace sprtest {

using mctest::Bytes;
using mctest::Params;

struct SpriteStage {
  mctest::TestDb db;
  RdbCache* cache = nullptr;
  cScene3D s;

  SpriteStage() {
    KV_RESTRICT_QUIET_BEGIN
    for (int k = 0; k < 8; ++k) mctest::putSprite(db, "f" + std::to_string(k), 6 + k, 5, 10 + k);
    KV_RESTRICT_QUIET_END
    db.put(M_TMSK, "m", Bytes(12, 0xFF));
    cache = rdbCacheCreate(db.get());
    s.Init();
    s.SetupEx(nullptr, 0, 0, 64, 48, -32, 32, -24, 24, 10.0, S3D_LEVEL_HEIGHT);
  }
  ~SpriteStage() { rdbCacheDestroy(&cache); }

  // An M_TSPR record of frames f0, f1, ... with these durations; `masked` gives every frame the
  // mask record.
  KV_RESTRICT_QUIET_BEGIN
  void timed(const std::string& name, const std::vector<int32_t>& durations, bool masked = false) {
    std::vector<mctest::TsprElem> e;
    for (size_t k = 0; k < durations.size(); ++k)
      e.push_back({"f" + std::to_string(k % 8), durations[k], masked ? "m" : ""});
    db.put(M_TSPR, name, mctest::tsprRecord(e, 0, 0),
           Params{static_cast<int>(durations.size())});
  }
  KV_RESTRICT_QUIET_END

  const SceneChanState& chan(const cSceneSprite& sp, int row) {
    return s.objs[sp.GetObj()].states[row];
  }
};

// The frame clock of one row, every step walked one at a time: the reference for where a tick
// lands. Durations below 1 count as 1.
struct ModelRow {
  std::vector<int32_t> dur;
  std::vector<int64_t> rem;
  int32_t first = 0, last = 0, current = 0;
  bool wrap = false, catchUp = false, stopped = false;
  int endMode = 0;
  int64_t delay = 0;

  int32_t d(int32_t k) const { return dur[static_cast<size_t>(k)] < 1 ? 1 : dur[static_cast<size_t>(k)]; }
  int32_t next(int32_t k) const {
    const int32_t n = static_cast<int32_t>(dur.size());
    return sceneSpriteNextFrame(first, last, k, n, wrap);
  }
  // One tick after a gap of h (already taken modulo 2^32 as a signed difference).
  void tick(int64_t h) {
    if (stopped) return;
    int64_t& r = rem[static_cast<size_t>(current)];
    const int64_t f = r, g = delay;
    if (h < f + g) {
      if (h > f) {
        delay = g + f - h;
        r = 0;
      } else {
        r = f - h;
      }
      return;
    }
    delay = 0;
    r = d(current);
    if (current == last && endMode == 2) {
      stopped = true;
      return;
    }
    if (current == last && endMode == 1) return;
    if (catchUp && h != f) {
      h -= f;
      bool early = false;
      while (h >= 0) {
        current = next(current);
        h -= d(current);
        if ((endMode == 1 || endMode == 2) && current == last) {
          early = true;
          break;
        }
      }
      if (!early) rem[static_cast<size_t>(current)] = -h;
    } else {
      current = next(current);
    }
  }
};

}  // namespace sprtest
