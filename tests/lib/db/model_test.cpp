// A long random mix of operations on a database pair, checked against std::map and by the pair's
// invariant checker (the index, the heap, and each key holding a block of its own). Seeded and
// sized to run in a few seconds; the fuzzers run longer mixes.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "platform/bytes.h"
#include "tests/lib/db/dbtest.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;

// The model orders keys as the index does: section, name length, name bytes.
using ModelKey = std::tuple<int, size_t, std::string>;
using Model = std::map<ModelKey, std::string>;

struct Harness {
  kvtest::TempDir dir;
  std::string base = dir.file("model");
  DbFile* db = nullptr;
  Model model;
  std::mt19937 rng;
  std::vector<ModelKey> pool;
  Bytes keyBuf = Bytes(BT_MAX_KEY + 8);
  std::vector<char> data = std::vector<char>(4096);

  explicit Harness(uint32_t seed) : rng(seed) {
    // Names from 1 to 512 bytes, most of them long, from a pool small enough to repeat.
    for (int i = 0; i < 500; ++i) {
      size_t len = rng() % 5 == 0 ? 1 + rng() % 24 : 512 - (rng() % 300) * (rng() % 300) / 300;
      std::string name(len, ' ');
      for (char& c : name) c = static_cast<char>('A' + rng() % 26);
      pool.emplace_back(static_cast<int>(rng() % 3), len, name);
    }
    db = dbCreate(base.c_str(), &kRecKey, 0);
  }
  ~Harness() { dbClose(db); }

  Bytes keyOf(const ModelKey& k) {
    return recKey(static_cast<uint8_t>(std::get<0>(k)), std::get<2>(k));
  }
  static ModelKey modelOf(const uint8_t* k) {
    std::string n = recName(k);
    return {k[0], n.size(), n};
  }
  std::string valueFor(int step) {
    size_t len = 1 + rng() % 300;
    std::string v = std::to_string(step) + ":";
    v.resize(len, static_cast<char>('a' + step % 26));
    return v;
  }

  void check(const char* when) {
    std::string why;
    ASSERT_EQ(dbCheck(db, &why), 0) << when << ": " << why;
    // Every record reads back, in model order.
    btToBeg(db->index, nullptr, nullptr);
    auto it = model.begin();
    int32_t at;
    while ((at = dbRecGetNext(db, keyBuf.data(), data.data(), 0)) > 0) {
      ASSERT_NE(it, model.end()) << when;
      ASSERT_EQ(modelOf(keyBuf.data()), it->first) << when;
      ASSERT_EQ(dbDataRead(db->heap, at, data.data(), static_cast<uint32_t>(it->second.size())),
                at);
      ASSERT_EQ(std::string(data.data(), it->second.size()), it->second) << when;
      ++it;
    }
    ASSERT_EQ(at, ERR_NOTFOUND);
    ASSERT_EQ(it, model.end()) << when;
  }

  // Steps the cursor from where it stands, comparing with the model from `pos`.
  void walk(Model::iterator pos, bool forward, int steps) {
    for (int s = 0; s < steps; ++s) {
      // Steps with and without data: reading data asks for the next leaf's blocks ahead.
      char* dst = s % 2 == 0 ? data.data() : nullptr;
      int32_t r = forward ? dbRecGetNext(db, keyBuf.data(), dst, 1)
                          : dbRecGetPrev(db, keyBuf.data(), dst, 1);
      if (forward ? pos == model.end() : pos == model.begin()) {
        ASSERT_EQ(r, ERR_NOTFOUND);
        return;
      }
      if (!forward) --pos;
      ASSERT_GT(r, 0);
      ASSERT_EQ(modelOf(keyBuf.data()), pos->first);
      if (forward) ++pos;
    }
  }

  void run(int steps) {
    for (int step = 0; step < steps; ++step) {
      const ModelKey& mk = pool[rng() % pool.size()];
      Bytes k = keyOf(mk);
      auto it = model.find(mk);
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {  // put: delete and insert, or replace in place
          std::string v = valueFor(step);
          if (rng() % 2 == 0) {
            if (it != model.end()) {
              ASSERT_EQ(dbRecDel(db, k.data()), 0);
              model.erase(it);
            }
            ASSERT_GT(dbRecPut(db, k.data(), v.data(), static_cast<uint32_t>(v.size())), 0);
          } else {
            Bytes tagged = recKey(static_cast<uint8_t>(std::get<0>(mk)), std::get<2>(mk),
                                  static_cast<uint32_t>(step));
            ASSERT_GT(dbRecReplace(db, tagged.data(), v.data(), static_cast<uint32_t>(v.size())),
                      0);
            ASSERT_GT(dbRecGet(db, k.data(), nullptr, 0), 0);
            ASSERT_EQ(kv::getU32(k.data() + 1), static_cast<uint32_t>(step));
            if (it != model.end()) model.erase(it);
          }
          it = model.emplace(mk, v).first;
          walk(std::next(it), true, 2);
          break;
        }
        case 3:
        case 4: {  // delete
          int r = dbRecDel(db, k.data());
          if (it == model.end()) {
            ASSERT_EQ(r, ERR_NOTFOUND);
            break;
          }
          ASSERT_EQ(r, 0);
          auto next = model.erase(it);
          walk(next, true, 2);
          break;
        }
        case 5: {  // lookup, then a few steps either way
          int32_t r = dbRecGet(db, k.data(), data.data(), 1);
          if (it == model.end()) {
            ASSERT_EQ(r, ERR_NOTFOUND);
            break;
          }
          ASSERT_GT(r, 0);
          ASSERT_EQ(data[0], it->second[0]);
          if (rng() % 2) walk(std::next(it), true, 3);
          else walk(it, false, 3);
          break;
        }
        case 6:
          if (rng() % 2 == 0) {
            btToBeg(db->index, nullptr, nullptr);
            walk(model.begin(), true, 4);
          } else {  // from between the keys around one that may or may not be there
            ASSERT_EQ(btSeek(db->index, k.data(), 1), 0);
            walk(model.upper_bound(mk), true, 4);
          }
          break;
        case 7:
          if (rng() % 2 == 0) {
            btToEnd(db->index, nullptr, nullptr);
            walk(model.end(), false, 4);
          } else {
            ASSERT_EQ(btSeek(db->index, k.data(), 0), 0);
            walk(model.lower_bound(mk), false, 4);
          }
          break;
      }
      if (step % 250 == 249) check("periodic");
      if (step % 1500 == 1499) {
        ASSERT_EQ(dbClose(db), 0);
        db = dbFileInit(base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0);
        ASSERT_NE(db, nullptr);
        check("reopened");
      }
    }
  }
};

TEST(DbModel, RandomOperationsMatchAMap) {
  for (uint32_t seed : {1u, 2u}) {
    SCOPED_TRACE(seed);
    Harness h(seed);
    h.run(3000);
    h.check("end");
    // Emptying the database leaves a one-level tree and an empty heap.
    for (auto& [mk, v] : h.model) {
      Bytes k = h.keyOf(mk);
      ASSERT_EQ(dbRecDel(h.db, k.data()), 0);
    }
    h.model.clear();
    h.check("emptied");
    EXPECT_EQ(btHeight(h.db->index), 1);
    EXPECT_EQ(h.db->heap->used, 40u);
  }
}

}  // namespace
