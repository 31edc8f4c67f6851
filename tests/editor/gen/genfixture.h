// Fixtures of the generator's tests: a generator over a hand-made grid, a run into a temporary
// database on the test texture set with the clock moved by the run's progress calls, and a random
// source that hands out given numbers.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "editor/gen/generate.h"
#include "editor/map/map_cnt.h"
#include "editor/seams/clock.h"
#include "editor/seams/random.h"
#include "lib/rdb/rdb.h"
#include "tests/editor/support/seeded_random.h"
#include "tests/editor/support/texset.h"
#include "tests/support/testutil.h"

namespace gentest {

// The meshes of the generator's texture set cover every corner fully, but corner 0 of every fifth
// mesh, which is open: raised ground can mostly be stood on, with holes where resources fit.
inline uint8_t GenCover(uint16_t word, int corner) {
  return static_cast<uint8_t>(word % 5 == 0 && corner == 0 ? 0 : 0x88);
}

// One such set for the whole test program.
inline const std::string& GenTextureSet() {
  static const struct Set {
    kvtest::TempDir dir;
    std::string path = edtest::WriteTextureSet(dir.path(), "TEXSET", GenCover);
  } set;
  return set.path;
}

// A generator working on a grid of w x h squares holding the default floor.
struct HandGrid {
  TMapGridPtr grid;
  CGenerate gen;
  HandGrid(int w, int h) : grid(tmapGridAlloc(w, h)) {
    cntFillLevel(CNT_FLOOR_TEXTURE, grid.get());
    gen.UseMaps(grid.get(), nullptr);
  }
  std::vector<MapCell> cells() const { return grid->cells; }
};

// A run of the generator: the generator's texture set, a fake clock that each progress call moves by
// `step` ms (100: one attempt), and a hook on every progress call.
struct GenRun {
  kvtest::TempDir dir;
  RdbPtr textures = cRdb32::New(GenTextureSet().c_str(), RDB_READ);
  FakeClock clock{1000};
  uint32_t step = 100;
  std::function<void(CGenerate*)> onProgress;
  IClock* oldClock;

  GenRun() : oldClock(ClockSet(&clock)) { current() = this; }
  ~GenRun() {
    ClockSet(oldClock);
    current() = nullptr;
  }
  GenRun(const GenRun&) = delete;
  GenRun& operator=(const GenRun&) = delete;

  static GenRun*& current() {
    static GenRun* run = nullptr;
    return run;
  }

  std::string target(const char* name = "GENERATE") const { return dir.file(name); }

  GenParam param(int size, int players, int seed = 1, const char* name = "GENERATE") const {
    GenParam p;
    p.seed = seed;
    p.targetPath = target(name);
    p.textureSet = "TEXSET";
    p.width = p.height = size;
    p.players = players;
    p.textureDb = p.meshDb = textures.get();
    p.progress = [](CGenerate* g, int) {
      GenRun* r = current();
      if (r->onProgress) r->onProgress(g);
      r->clock.Advance(r->step);
    };
    return p;
  }
};

// Every read is 50 ms after the one before: the time budget ends with the first attempt.
class OneAttemptClock : public IClock {
 public:
  uint32_t Milliseconds() override { return now_ += GEN_BUDGET_MS; }

 private:
  uint32_t now_ = 0;
};

// Hands out the numbers given (RandomBelow takes them modulo its range), then zeros.
class ScriptedRandom : public IRandom {
 public:
  explicit ScriptedRandom(std::deque<uint32_t> values) : values_(std::move(values)), old_(RandomSet(this)) {}
  ~ScriptedRandom() override { RandomSet(old_); }
  uint32_t Next() override {
    if (values_.empty()) return 0;
    const uint32_t v = values_.front();
    values_.pop_front();
    return v;
  }
  void Seed(uint32_t) override {}

 private:
  std::deque<uint32_t> values_;
  IRandom* old_;
};

}  // namespace gentest
