#include "lib/fmm/fmem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "platform/bytes.h"
#include "tests/support/testutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class F>
int codeOf(F&& f) {
  return excRun(std::forward<F>(f));
}

uint32_t word(const FMap* fm, uint32_t at) { return kv::getU32(fm->view + at); }

std::string checked(FMap* fm) {
  std::string why;
  return fmemCheck(fm, &why) == 0 ? "ok" : why;
}

struct HeapFile {
  kvtest::TempDir dir;
  std::string path = dir.file("heap.NVD");
};

TEST(FMem, NewHeapIsTheFortyByteHeader) {
  HeapFile h;
  FMap* fm = fmemCreate(nullptr, h.path.c_str(), 1 << 20, 1 << 20);
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->used, 40u);
  EXPECT_EQ(checked(fm), "ok");
  fmemClose(fm);
  Bytes golden = {'N', 'V', 'F', 'M', 0x01, 0x01, 0, 0, 0x28, 0, 0, 0, 0x20, 0, 0, 0,
                  0,   0,   0,   0,   0,    0,    0, 0, 0,    0, 0, 0, 0,    0, 0, 0,
                  0xE0, 0xFF, 0xFF, 0x3F, 0, 0, 0, 0};
  EXPECT_EQ(kvtest::readBytes(h.path), golden);
}

TEST(FMem, BlocksAreRoundedAndSplitOnlyWhenTheRestIsWorthIt) {
  HeapFile h;
  FMapPtr fm(fmemCreate(nullptr, h.path.c_str(), 4096, 4096));
  ASSERT_TRUE(fm);
  // 1 byte takes an 8-byte block, 5 bytes a 12-byte one.
  EXPECT_EQ(fmemAlloc(fm.get(), 1), 36);
  EXPECT_EQ(word(fm.get(), 32), 8u | 1);
  EXPECT_EQ(fmemAlloc(fm.get(), 5), 44);
  EXPECT_EQ(word(fm.get(), 40), 12u | 1);
  EXPECT_EQ(fmemAlloc(fm.get(), 0), -1);
  // A 20-byte hole: a request needing 12 takes it whole (20 - 8 is not more than 12).
  int32_t a = fmemAlloc(fm.get(), 16);  // block of 20 at 52
  int32_t b = fmemAlloc(fm.get(), 4);   // keeps the hole away from the tail
  ASSERT_EQ(a, 56);
  ASSERT_EQ(fmemFree(fm.get(), a), 0);
  EXPECT_EQ(kv::getU32(fm->view + 12), 52u);
  EXPECT_EQ(fmemAlloc(fm.get(), 5), 56);
  EXPECT_EQ(word(fm.get(), 52), 20u | 1);
  EXPECT_EQ(kv::getU32(fm->view + 12), 80u);  // the list now starts at the tail
  // ... while a request needing 8 splits it into 8 and 12.
  ASSERT_EQ(fmemFree(fm.get(), 56), 0);
  EXPECT_EQ(fmemAlloc(fm.get(), 1), 56);
  EXPECT_EQ(word(fm.get(), 52), 8u | 1);
  EXPECT_EQ(word(fm.get(), 60), 12u);
  EXPECT_EQ(kv::getU32(fm->view + 12), 60u);
  EXPECT_EQ(checked(fm.get()), "ok");
  (void)b;
}

TEST(FMem, FreeingMergesNeighboursAndTheTailShortensTheFile) {
  HeapFile h;
  FMap* fm = fmemCreate(nullptr, h.path.c_str(), 4096, 4096);
  ASSERT_NE(fm, nullptr);
  std::vector<int32_t> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(fmRecPut(fm, 1, "0123456789abcdef", 16));
  ASSERT_EQ(fm->used, 32u + 5 * 20 + 8);
  // Free 1 and 3, then 2: one hole of three blocks, coalesced, list still sorted.
  fmemFree(fm, blocks[1]);
  fmemFree(fm, blocks[3]);
  EXPECT_EQ(checked(fm), "ok");
  fmemFree(fm, blocks[2]);
  EXPECT_EQ(checked(fm), "ok");
  EXPECT_EQ(kv::getU32(fm->view + 12), 52u);
  EXPECT_EQ(word(fm, 52), 60u);
  EXPECT_EQ(word(fm, 56), 132u);  // next: the tail
  // Freeing the last block merges it, the hole and the tail: the used end drops.
  fmemFree(fm, blocks[4]);
  EXPECT_EQ(checked(fm), "ok");
  EXPECT_EQ(fm->used, 52u + 8);
  EXPECT_EQ(word(fm, 52), FMEM_SPACE - 52);
  fmemClose(fm);
  EXPECT_EQ(kvtest::readBytes(h.path).size(), 60u);
}

TEST(FMem, BadFreesRaiseAndChangeNothing) {
  HeapFile h;
  FMapPtr fm(fmemCreate(nullptr, h.path.c_str(), 4096, 4096));
  int32_t a = fmRecPut(fm.get(), 1, "aaaaaaaaaaaaaaaa", 16);
  int32_t b = fmRecPut(fm.get(), 1, "bbbbbbbbbbbbbbbb", 16);
  int32_t c = fmRecPut(fm.get(), 1, "cccccccccccccccc", 16);
  ASSERT_EQ(fmemFree(fm.get(), a), 0);
  Bytes before(fm->view, fm->view + fm->used);
  struct Case {
    const char* name;
    int32_t offset;
    int code;
  } cases[] = {
      {"double free", a, ERR_INVDATA},
      {"interior offset", b + 8, ERR_INVDATA},
      {"unaligned", b + 1, ERR_INVDATA},
      {"inside the header", 8, ERR_INVDATA},
      {"zero is ignored", 0, 0},
      {"past the used end is ignored", static_cast<int32_t>(fm->used), 0},
      {"negative is ignored", -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(codeOf([&] { fmemFree(fm.get(), k.offset); }), k.code);
    EXPECT_EQ(Bytes(fm->view, fm->view + fm->used), before);
  }
  // Bytes inside a block that look exactly like a block in use are still not a block.
  int32_t d = fmRecPut(fm.get(), 1, "\x11\0\0\0xxxxxxxxxxxx", 16);  // "size 16, in use"
  ASSERT_GT(d, 0);
  Bytes now(fm->view, fm->view + fm->used);
  EXPECT_EQ(codeOf([&] { fmemFree(fm.get(), d + 4); }), ERR_INVDATA);
  EXPECT_EQ(Bytes(fm->view, fm->view + fm->used), now);
  EXPECT_EQ(checked(fm.get()), "ok");
  // A block merged into the free block before it cannot be freed a second time either.
  ASSERT_EQ(fmemFree(fm.get(), b), 0);
  EXPECT_EQ(codeOf([&] { fmemFree(fm.get(), b); }), ERR_INVDATA);
  EXPECT_EQ(checked(fm.get()), "ok");
  EXPECT_EQ(fmemCapacity(fm.get(), c), 16);
  EXPECT_EQ(codeOf([&] { fmemCapacity(fm.get(), b); }), ERR_INVDATA);
}

TEST(FMem, ImpossibleRequestsRaiseNoMemory) {
  HeapFile h;
  FMapPtr fm(fmemCreate(nullptr, h.path.c_str(), 4096, 4096));
  EXPECT_EQ(codeOf([&] { fmemAlloc(fm.get(), 0xFFFFFFFFu); }), ERR_NOMEM);
  EXPECT_EQ(codeOf([&] { fmemAlloc(fm.get(), FMEM_MAX_DATA + 1); }), ERR_NOMEM);
  EXPECT_EQ(fm->used, 40u);
  // A caller's write may not run past its block.
  int32_t a = fmRecPut(fm.get(), 1, "12345678", 8);
  EXPECT_EQ(fmRecPut(fm.get(), a, "ABCD", 4), a);
  EXPECT_EQ(std::memcmp(fm->view + a, "ABCD5678", 8), 0);
  EXPECT_EQ(codeOf([&] { fmRecPut(fm.get(), a, "0123456789ABCDEF", 16); }), ERR_PARAM);
  EXPECT_EQ(fmRecPut(fm.get(), a, "0123456789ABCDEF", 16), -1);  // without a frame
  EXPECT_EQ(fmRecPut(fm.get(), 1, "", 0), -1);
  EXPECT_EQ(checked(fm.get()), "ok");
}

TEST(FMem, FirstFitWalkEndsAtTheListEnd) {
  HeapFile h;
  FMapPtr fm(fmemCreate(nullptr, h.path.c_str(), 4096, 4096));
  // Holes of 12 and 16 bytes before the tail; a 1 GiB request walks them all and fails.
  std::vector<int32_t> v;
  for (uint32_t n : {8u, 4u, 12u, 4u}) v.push_back(fmemAlloc(fm.get(), n));
  fmemFree(fm.get(), v[0]);
  fmemFree(fm.get(), v[2]);
  EXPECT_EQ(codeOf([&] { fmemAlloc(fm.get(), FMEM_MAX_DATA); }), ERR_NOMEM);
  // A request that fits the second hole takes it, not the first.
  EXPECT_EQ(fmemAlloc(fm.get(), 9), v[2]);
  EXPECT_EQ(checked(fm.get()), "ok");
}

// Writes a heap with a few records and returns its bytes.
Bytes sampleHeap(const std::string& path) {
  FMap* fm = fmemCreate(nullptr, path.c_str(), 4096, 4096);
  int32_t a = fmRecPut(fm, 1, "first record....", 16);
  fmRecPut(fm, 1, "second record...", 16);
  fmRecPut(fm, 1, "third record....", 16);
  fmemFree(fm, a);
  fmemClose(fm);
  return kvtest::readBytes(path);
}

TEST(FMem, DamagedHeadersAndFreeListsRaiseInvalidData) {
  HeapFile h;
  const Bytes good = sampleHeap(h.path);
  ASSERT_EQ(good.size(), 32u + 3 * 20 + 8);
  auto put = [](Bytes b, size_t at, uint32_t v) {
    kv::putU32(b.data() + at, v);
    return b;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    bool readOnlyToo;  // read-only opens check the header only
  } cases[] = {
      {"bad magic", put(good, 0, 0x4D465658), true},
      {"wrong version", put(good, 4, 0x102), true},
      {"short file", Bytes(good.begin(), good.begin() + 30), true},
      {"used end past the file", put(good, 8, 200), true},
      {"used end below the header", put(good, 8, 36), true},
      {"first free out of range", put(good, 12, 4000), true},
      {"first free size word in use", put(good, 32, 21), true},
      {"free list cycles", put(good, 36, 32), false},
      {"free list runs backwards", put(good, 36 + 0, 8), false},
      {"free list points past the file", put(good, 36, 0x100000), false},
      {"free block overlaps the next", put(good, 32, 80), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    kvtest::writeBytes(h.path, k.bytes);
    // Found by the open, or by the first allocation that walks the free list.
    EXPECT_EQ(codeOf([&] {
                FMapPtr fm(fmemOpenRW(nullptr, h.path.c_str(), 4096));
                fmemAlloc(fm.get(), 4);
              }),
              ERR_INVDATA);
    // A failed read-write use leaves the file exactly as it was.
    EXPECT_EQ(kvtest::readBytes(h.path), k.bytes);
    if (k.readOnlyToo) {
      EXPECT_EQ(codeOf([&] { fmemOpen(nullptr, h.path.c_str()); }), ERR_INVDATA);
      EXPECT_EQ(codeOf([&] { fmemOpen(nullptr, h.path.c_str(), FMAP_UNMAPPED); }), ERR_INVDATA);
    }
  }
  // A missing heap is not created by a read-write open.
  std::string missing = h.dir.file("none.NVD");
  EXPECT_EQ(codeOf([&] { fmemOpenRW(nullptr, missing.c_str(), 4096); }), ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(kvtest::fileExists(missing));
}

TEST(FMem, StaleUsedEndIsTakenFromTheTailBlock) {
  HeapFile h;
  FMap* fm = fmemCreate(nullptr, h.path.c_str(), 4096, 4096);
  std::vector<int32_t> recs;
  for (int i = 0; i < 50; ++i) recs.push_back(fmRecPut(fm, 1, "record-data-0123456789", 22));
  uint64_t used = fm->used;
  fmemClose(fm);
  // As a process that died before its used end reached the file would leave it.
  Bytes b = kvtest::readBytes(h.path);
  kv::putU32(b.data() + 8, 40);
  kvtest::writeBytes(h.path, b);
  fm = fmemOpenRW(nullptr, h.path.c_str(), 4096);
  ASSERT_NE(fm, nullptr);
  EXPECT_EQ(fm->used, used);
  EXPECT_EQ(kv::getU32(fm->view + 8), used);
  EXPECT_EQ(checked(fm), "ok");
  fmemClose(fm);
  // Nothing was cut, and every record reads back.
  fm = fmemOpen(nullptr, h.path.c_str(), FMAP_UNMAPPED);
  ASSERT_NE(fm, nullptr);
  for (int32_t r : recs) {
    char buf[22];
    ASSERT_EQ(fmapRead(fm, static_cast<uint32_t>(r), buf, 22), 0);
    EXPECT_EQ(std::string(buf, 22), "record-data-0123456789");
  }
  EXPECT_EQ(codeOf([&] { fmemAlloc(fm, 4); }), ERR_READONLY);
  fmemClose(fm);
}

TEST(FMem, OffsetListsLinkAndUnlink) {
  HeapFile h;
  FMapPtr fm(fmapCreate(nullptr, h.path.c_str(), 4096, 4096));
  fmapPutLong(fm.get(), 0, 0xFFFFFFFFu);  // empty list with -1 at its end
  for (uint32_t e : {64u, 128u, 192u}) EXPECT_EQ(fmListInsert(fm.get(), 0, e), int32_t(e));
  EXPECT_EQ(fmapLong(fm.get(), 0), 192u);
  EXPECT_EQ(fmapLong(fm.get(), 192), 128u);
  EXPECT_EQ(fmListDelete(fm.get(), 0, 128), 192);
  EXPECT_EQ(fmapLong(fm.get(), 192), 64u);
  EXPECT_EQ(fmListDelete(fm.get(), 0, 192), 64);
  EXPECT_EQ(fmListDelete(fm.get(), 0, 999), 64);  // not in the list: unchanged
  EXPECT_EQ(fmListDelete(fm.get(), 0, 64), -1);
  // A list that loops back on itself ends with -5, not a hang.
  fmapPutLong(fm.get(), 0, 64);
  fmapPutLong(fm.get(), 64, 128);
  fmapPutLong(fm.get(), 128, 64);
  EXPECT_EQ(codeOf([&] { fmListDelete(fm.get(), 0, 4); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { fmListInsert(fm.get(), 1 << 20, 4); }), ERR_EOF);
}

TEST(FMem, RandomAllocFreeKeepsTheHeapWhole) {
  HeapFile h;
  FMap* fm = fmemCreate(nullptr, h.path.c_str(), 4096, 4096);
  std::mt19937 rng(7);
  std::map<int32_t, std::string> live;
  for (int step = 0; step < 3000; ++step) {
    if (live.empty() || rng() % 3 != 0) {
      uint32_t len = 1 + rng() % (rng() % 8 == 0 ? 3000 : 40);
      std::string data(len, static_cast<char>('a' + step % 26));
      int32_t at = fmRecPut(fm, 1, data.data(), len);
      ASSERT_GT(at, 0);
      ASSERT_TRUE(live.emplace(at, data).second);
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ASSERT_EQ(fmemFree(fm, it->first), 0);
      live.erase(it);
    }
    if (step % 100 == 0) {
      ASSERT_EQ(checked(fm), "ok") << step;
    }
    if (step % 1000 == 999) {
      fmemClose(fm);
      fm = fmemOpenRW(nullptr, h.path.c_str(), 4096);
      ASSERT_NE(fm, nullptr);
    }
  }
  ASSERT_EQ(checked(fm), "ok");
  for (const auto& [at, data] : live)
    ASSERT_EQ(std::string(reinterpret_cast<char*>(fm->view) + at, data.size()), data);
  for (const auto& kv : live) fmemFree(fm, kv.first);
  EXPECT_EQ(fm->used, 40u);
  EXPECT_EQ(checked(fm), "ok");
  fmemClose(fm);
}

// A heap that gathers its appends in memory (as a run of database stores does) against one that
// writes everything through its view, under the same seeded mix of stores, frees, reads, stores
// in place, flushes and reopenings: the same offsets and answers throughout, the same bytes in
// the view after each flush, and the same file at the end.
TEST(FMem, WriteBehindLeavesTheSameFileAsWritingThroughTheView) {
  kvtest::TempDir dir;
  const std::string pa = dir.file("a.NVD"), pb = dir.file("b.NVD");
  FMap* a = fmemCreate(nullptr, pa.c_str(), 4096, 4096);
  FMap* b = fmemCreate(nullptr, pb.c_str(), 4096, 4096);
  ASSERT_TRUE(a != nullptr && b != nullptr);
  std::mt19937 rng(15);
  std::map<int32_t, std::string> live;
  auto bytesOf = [&](uint32_t len, int step) {
    std::string d(len, '\0');
    for (uint32_t k = 0; k < len; ++k) d[k] = static_cast<char>(step * 7 + k / 5);
    return d;
  };
  auto sameViews = [&] {
    ASSERT_EQ(fmapFlushPending(b), 0);
    ASSERT_EQ(a->used, b->used);
    ASSERT_EQ(std::memcmp(a->view, b->view, a->used), 0);
  };
  for (int step = 0; step < 700; ++step) {
    SCOPED_TRACE(step);
    const unsigned op = rng() % 20;
    if (op < 11 || live.empty()) {
      // Lengths of every remainder by 4, across pages, and now and then past the batch size.
      uint32_t len = step % 150 == 75 ? 260000 + rng() % 9 : 1 + rng() % (op % 3 == 0 ? 9000 : 60);
      std::string d = bytesOf(len, step);
      int32_t at = fmRecPut(a, 1, d.data(), len);
      b->behind = true;
      int32_t bt = fmRecPut(b, 1, d.data(), len);
      b->behind = false;
      ASSERT_EQ(at, bt);
      ASSERT_GT(at, 0);
      live[at] = d;
      continue;
    }
    auto it = live.begin();
    std::advance(it, rng() % live.size());
    const int32_t at = it->first;
    if (op < 14) {
      ASSERT_EQ(fmemFree(a, at), 0);
      ASSERT_EQ(fmemFree(b, at), 0);
      live.erase(it);
    } else if (op < 16) {
      // Read back before any flush: the read sends what it covers.
      std::string got(it->second.size(), '\0');
      ASSERT_EQ(fmapRead(b, static_cast<uint32_t>(at), got.data(), got.size()), 0);
      ASSERT_EQ(got, it->second);
      ASSERT_EQ(fmemCapacity(b, at), fmemCapacity(a, at));
    } else if (op < 18) {
      // Stored in place outside a run: written through the view.
      std::string d = bytesOf(static_cast<uint32_t>(it->second.size()), step + 1000);
      ASSERT_EQ(fmRecPut(a, at, d.data(), static_cast<uint32_t>(d.size())), at);
      ASSERT_EQ(fmRecPut(b, at, d.data(), static_cast<uint32_t>(d.size())), at);
      it->second = d;
    } else if (op == 18 || step % 3 != 0) {
      sameViews();
    } else {
      ASSERT_EQ(checked(b), "ok");
      fmemClose(a);
      fmemClose(b);
      ASSERT_EQ(kvtest::readBytes(pa), kvtest::readBytes(pb));
      a = fmemOpenRW(nullptr, pa.c_str(), 4096);
      b = fmemOpenRW(nullptr, pb.c_str(), 4096);
      ASSERT_TRUE(a != nullptr && b != nullptr);
    }
  }
  sameViews();
  EXPECT_EQ(checked(a), "ok");
  EXPECT_EQ(checked(b), "ok");
  for (const auto& [at, d] : live)
    ASSERT_EQ(std::string(reinterpret_cast<char*>(b->view) + at, d.size()), d);
  fmemClose(a);
  fmemClose(b);
  EXPECT_EQ(kvtest::readBytes(pa), kvtest::readBytes(pb));
}

}  // namespace
