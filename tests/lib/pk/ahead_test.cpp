// Packing ahead on worker threads: the packers' calls that take a worker's result give exactly
// the bytes and codes of packing in place, whether the worker is done, busy or has not begun.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/pk/pk.h"
#include "tests/lib/pk/pk_samples.h"

namespace {

using namespace pksamples;
using Pack = int64_t (*)(const void*, size_t, void*, size_t);

struct Case {
  int method;
  Pack pack;
  Bytes data;
  size_t room;  // destination size
};

// The bytes (or the code) of one call.
Bytes packed(const Case& c) {
  Bytes out(std::max<size_t>(c.room, 1));
  int64_t n = c.pack(c.data.data(), c.data.size(), out.data(), c.room);
  if (n < 0) return Bytes{static_cast<unsigned char>(-n)};
  out.resize(static_cast<size_t>(n));
  return out;
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (int method : {PK_LZ, PK_FASTPK}) {
    Pack pack = method == PK_LZ ? lzPack : fastpkPack;
    int seed = 1;
    for (Bytes b : {sprites8(40000, 3), image16(70000, 4), sound16(9000, 5), scriptText(30000, 6),
                    hashDefeat(50000, 7), Bytes(5000, 0)})
      out.push_back({method, pack, b, b.size()});  // as the database packs: into the record's length
    // Incompressible: the call raises -51, which the taking call must raise too.
    out.push_back({method, pack, randomBytes(20000, 8 + seed++), 20000});
    out.push_back({method, pack, scriptText(3000, 9), 40});
  }
  return out;
}

TEST(PkAhead, TakenStreamsAreThoseOfPackingInPlace) {
  const std::vector<Case> all = cases();
  std::vector<Bytes> expected;
  for (const Case& c : all) expected.push_back(packed(c));
  EXPECT_EQ(expected[6], Bytes{51});  // the incompressible case really fails

  for (int workers : {1, 2}) {
    PkAhead ahead(workers);
    for (const Case& c : all) ahead.Start(c.method, c.data.data(), c.data.size(), c.room);
    // Taken in order, some while still queued (packed by the call), the rest done or busy.
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(packed(all[i]), expected[i]) << workers << " " << i;
    // Too few small buffers to wake a worker by themselves: the first call packs its own and
    // wakes a worker for the others.
    for (const std::vector<size_t>& few : std::vector<std::vector<size_t>>{{2, 5}, {5, 2, 7}}) {
      for (size_t i : few)
        ahead.Start(all[i].method, all[i].data.data(), all[i].data.size(), all[i].room);
      for (size_t i : few) EXPECT_EQ(packed(all[i]), expected[i]) << workers << " " << i;
    }
  }
}

TEST(PkAhead, OnlyTheSameCallTakesTheResult) {
  const Case c{PK_LZ, lzPack, image16(30000, 11), 30000};
  const Bytes expected = packed(c);
  const Case d{PK_LZ, lzPack, hashDefeat(60000, 12), 60000};  // outlives the workers
  PkAhead ahead(1);
  ahead.Start(c.method, c.data.data(), c.data.size(), c.room);
  EXPECT_EQ(PkAhead::Take(PK_FASTPK, c.data.data(), c.data.size(), nullptr, c.room), PkAhead::kNoMatch);
  EXPECT_EQ(PkAhead::Take(PK_LZ, c.data.data(), c.data.size() - 1, nullptr, c.room), PkAhead::kNoMatch);
  EXPECT_EQ(PkAhead::Take(PK_LZ, c.data.data(), c.data.size(), nullptr, c.room + 1), PkAhead::kNoMatch);
  // A copy of the same bytes elsewhere is another buffer.
  const Bytes copy = c.data;
  EXPECT_EQ(packed({PK_LZ, lzPack, copy, c.room}), expected);
  EXPECT_EQ(packed(c), expected);
  // Taken once: a second call packs in place.
  EXPECT_EQ(PkAhead::Take(PK_LZ, c.data.data(), c.data.size(), nullptr, c.room), PkAhead::kNoMatch);

  // A dropped buffer is forgotten, and the destructor joins a worker with work queued.
  ahead.Start(d.method, d.data.data(), d.data.size(), d.room);
  ahead.Drop(d.data.data());
  EXPECT_EQ(PkAhead::Take(PK_LZ, d.data.data(), d.data.size(), nullptr, d.room), PkAhead::kNoMatch);
  for (int i = 0; i < 4; ++i) ahead.Start(d.method, d.data.data(), d.data.size(), d.room);
}

TEST(PkAhead, WorkersAreFew) {
  EXPECT_GE(PkAhead::Workers(), 0);
  EXPECT_LE(PkAhead::Workers(), 2);
}

}  // namespace
