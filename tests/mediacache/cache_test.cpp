// The media cache: one object per (type, name, key where it counts), counted requests, misses
// that keep nothing, dispatch to every loader, and destruction.
#include "mediacache/rdbcache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mediacache/rdbload.h"
#include "mediacache/rdbspr.h"
#include "tests/mediacache/records.h"

namespace {

using namespace mctest;

// Each test gets a fresh database holding the frame sprites f00 and f01 and the records that use
// them; the cache is created only after these are put, and TearDown checks that destruction clears
// the caller's pointer.
struct CacheFixture : ::testing::Test {
  TestDb t;
  RdbCache* cache = nullptr;
  void SetUp() override {
    putSprite(t, "f00", 5, 4, 1);
    putSprite(t, "f01", 6, 4, 2);
    t.put(M_TSPR, "A", tsprRecord({{"f00", 1, ""}}, 0, 0), Params{1});
    t.put(M_TSPR, "a", tsprRecord({{"f01", 2, ""}}, 0, 0), Params{1});
    t.put(M_MSPR, "M", msprRecord({{{0, 0, 0, "f00"}, {1, 1, 1, "f01"}}}), Params{2, 1});
    t.put(M_PIC, "RB", cat({sizePrefixed(Bytes(4, 1)), sizePrefixed(Bytes(4, 2))}),
          Params{2, 2, 0, 0, 0, 2});
    t.put(M_SPR, "RB", cat({sprite(3, 3, 1), sprite(3, 3, 2)}), Params{3, 3, 0, 0, 0, 2});
    cache = rdbCacheCreate(t.get());
    ASSERT_NE(cache, nullptr);
  }
  void TearDown() override {
    rdbCacheDestroy(&cache);
    EXPECT_EQ(cache, nullptr);
  }
  // Looks up without loading; a missing entry and an entry with no references both report 0.
  int refs(int type, const char* name, int key = -1) {
    RdbCacheEntry* e = nullptr;
    rdbCacheFind(cache, type, name, key, &e, nullptr);
    return e != nullptr ? e->refs : 0;
  }
};

TEST_F(CacheFixture, EqualRequestsShareOneCountedObject) {
  void* a1 = rdbCacheGet(cache, M_TSPR, "A", -1, 0, 1);
  void* a2 = rdbCacheGet(cache, M_TSPR, "A", -1, 0, 1);
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(a1, a2);
  EXPECT_EQ(refs(M_TSPR, "A"), 2);
  void* lower = rdbCacheGet(cache, M_TSPR, "a", -1, 0, 1);  // names are compared exactly
  EXPECT_NE(lower, a1);
  EXPECT_EQ(static_cast<RdbTSpr*>(lower)->values[0], 2);

  // Keys count for M_MSPR (the direction mask) and M_QMT (the item type) only.
  void* m1 = rdbCacheGet(cache, M_MSPR, "M", 1, 0, 1);
  void* m3 = rdbCacheGet(cache, M_MSPR, "M", 3, 0, 1);
  EXPECT_NE(m1, m3);
  EXPECT_EQ(static_cast<RdbMSpr*>(m1)->directions, 1);
  EXPECT_EQ(static_cast<RdbMSpr*>(m3)->directions, 2);
  void* q1 = rdbCacheGet(cache, M_QMT, "RB", M_PIC, 0, 1);
  void* q2 = rdbCacheGet(cache, M_QMT, "RB", M_SPR, 0, 1);
  EXPECT_NE(q1, q2);
  EXPECT_EQ(static_cast<RdbQmt*>(q2)->itemType, M_SPR);
  void* s5 = rdbCacheGet(cache, M_SPR, "f00", 5, 0, 1);
  void* s7 = rdbCacheGet(cache, M_SPR, "f00", 7, 0, 1);
  EXPECT_EQ(s5, s7);
  // The M_SPR key is ignored: keys 5 and 7 gave one object, and key 123 finds it with both
  // requests counted.
  EXPECT_EQ(refs(M_SPR, "f00", 123), 2);
  // The same name under another type is another object.
  EXPECT_NE(rdbCacheGet(cache, M_QSPR, "f00", -1, 0, 1), s5);
  // Eight entries: A, a, M with keys 1 and 3, RB as M_PIC and as M_SPR, and f00 as M_SPR and as
  // M_QSPR.
  EXPECT_EQ(cache->entries.size(), 8u);

  RdbCacheEntry* e = nullptr;
  int index = 0;
  EXPECT_EQ(rdbCacheFind(cache, M_MSPR, "M", 3, &e, &index), m3);
  // The index is the position in `entries`, in load order: A 0, a 1, M/1 2, M/3 3.
  EXPECT_EQ(index, 3);
  EXPECT_EQ(e->key, 3);
  EXPECT_EQ(rdbCacheFind(cache, M_MSPR, "M", 2, &e, &index), nullptr);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(index, -1);
}

TEST_F(CacheFixture, AMissIsNotKeptAndIsTriedAgain) {
  // With the last argument 0 a missing record returns null; with 1 the same miss raises
  // ERR_NOTFOUND.
  EXPECT_EQ(rdbCacheGet(cache, M_SSPR, "LATER", -1, 0, 0), nullptr);
  EXPECT_EQ(rdbCacheGet(cache, M_PIC, "LATER", -1, 0, 0), nullptr);
  EXPECT_TRUE(cache->entries.empty());
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, M_SSPR, "LATER", -1, 0, 1); }), ERR_NOTFOUND);
  // Because misses leave no entry behind, the record put after them is found on the next request.
  t.put(M_SSPR, "LATER", ssprRecord("f", 2, 0, 2), Params{2});
  auto* s = static_cast<RdbSSpr*>(rdbCacheGet(cache, M_SSPR, "LATER", -1, 0, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 2);
  EXPECT_EQ(refs(M_SSPR, "LATER"), 1);
}

TEST_F(CacheFixture, BadRequestsAndFailedLoadsKeepNothing) {
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, M_FNT, "A", -1, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, M_AOBJ, "A", -1, 0, 1); }), ERR_PARAM);
  // Type 256 lies outside the accepted range, so it is refused like the types that have no loader.
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, 256, "A", -1, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbCacheGet(nullptr, M_TSPR, "A", -1, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, M_TSPR, nullptr, -1, 0, 1); }), ERR_PARAM);
  EXPECT_EQ(codeOf([&] { rdbCacheCreate(nullptr); }), ERR_PARAM);
  // A loader that raises after loading frames frees them (the frames are copies, so a leak
  // would show) and leaves no entry.
  t.put(M_SSPR, "BROKEN", ssprRecord("f", 2, 0, 3), Params{3});
  t.put(M_SPR, "f02", Bytes(30, 0), Params{1, 1});
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, M_SSPR, "BROKEN", -1, RDB_LOAD_COPY, 0); }),
            ERR_INVDATA);
  // A direction mask of 0 is refused before anything is loaded.
  EXPECT_EQ(codeOf([&] { rdbCacheGet(cache, M_MSPR, "M", 0, RDB_LOAD_COPY, 1); }), ERR_PARAM);
  EXPECT_TRUE(cache->entries.empty());
  // The slot table must be cleared as well as the entry list, or a later lookup could reach a
  // freed entry.
  EXPECT_TRUE(std::all_of(cache->slots.begin(), cache->slots.end(), [](auto& s) { return s.entry == nullptr; }));
}

TEST_F(CacheFixture, NamesLongerThan31BytesStayApart) {
  const std::string base(31, 'N');
  t.put(M_TSPR, base + "1", tsprRecord({{"f00", 1, ""}}, 0, 0), Params{1});
  t.put(M_TSPR, base + "2", tsprRecord({{"f01", 2, ""}}, 0, 0), Params{1});
  // The names agree in their first 31 bytes, so they stay apart only if the whole name is
  // compared.
  auto* one = static_cast<RdbTSpr*>(rdbCacheGet(cache, M_TSPR, (base + "1").c_str(), -1, 0, 1));
  auto* two = static_cast<RdbTSpr*>(rdbCacheGet(cache, M_TSPR, (base + "2").c_str(), -1, 0, 1));
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_NE(one, two);
  EXPECT_EQ(one->values[0], 1);
  EXPECT_EQ(two->values[0], 2);
  // The name is stored whole; entries[1] is the second load.
  EXPECT_EQ(cache->entries[1]->name, base + "2");
}

TEST_F(CacheFixture, EveryTypeReachesItsLoader) {
  t.put(M_ANY, "ANY", Bytes{1, 2, 3});
  t.put(M_BMP, "BMP", dib(4, 2, 1), Params{4, 2});
  t.put(M_WAV, "WAV", Bytes{'R', 'I', 'F', 'F'}, Params{0});
  t.put(M_SSPR, "SSPR", ssprRecord("f", 2, 0, 2), Params{2});
  t.put(M_USPR, "USPR", usprRecord({{M_SPR, "f01", 7}}), Params{1});
  t.put(M_IMT, "IMT", imtRecord("f", 2, 0, 2, M_SPR), Params{2}.bytes(2, {M_SPR}));
  t.put(M_RSPR, "RSPR", rsprRecord("RB", "", 1, 2, 3, {}));
  // Only item 1 of the IMT is requested, so item 0 stays null below.
  const int listed[] = {1};

  auto* any = static_cast<const unsigned char*>(rdbCacheGet(cache, M_ANY, "ANY", -1, 0, 1));
  EXPECT_EQ(Bytes(any, any + 3), (Bytes{1, 2, 3}));
  RdbCacheEntry* e = nullptr;
  rdbCacheFind(cache, M_ANY, "ANY", -1, &e, nullptr);
  EXPECT_EQ(e->size, 3u);
  // Same address as the database's own in-place read: without a copy flag the cached bitmap points
  // into the view.
  EXPECT_EQ(rdbCacheGet(cache, M_BMP, "BMP", -1, 0, 1), rdbGetBmp(t.get(), "BMP", 0, 1).data());
  auto* wav = static_cast<const unsigned char*>(
      rdbCacheGet(cache, M_WAV, "WAV", -1, RDB_LOAD_COPY_RAW, 1));
  EXPECT_FALSE(t.db->vmAddrChk(wav));  // the loader's own copy flag reaches it
  EXPECT_EQ(static_cast<RdbSSpr*>(rdbCacheGet(cache, M_SSPR, "SSPR", -1, 0, 1))->count, 2);
  EXPECT_EQ(static_cast<RdbUSpr*>(rdbCacheGet(cache, M_USPR, "USPR", -1, 0, 1))->values[0], 7);
  auto* imt = static_cast<RdbImt*>(rdbCacheGet(cache, M_IMT, "IMT", -1, 0, 1, 1, listed));
  EXPECT_EQ(rdbImtItem(imt, 0), nullptr);
  EXPECT_NE(rdbImtItem(imt, 1), nullptr);
  auto* r = static_cast<RdbTSpr*>(rdbCacheGet(cache, M_RSPR, "RSPR", -1, RDB_LOAD_COPY, 1));
  EXPECT_EQ(r->type, M_RSPR);
  // The RSPR names "RB", whose two sprites become its two frames, copied out of the view because
  // of RDB_LOAD_COPY.
  EXPECT_EQ(r->count, 2);
  EXPECT_FALSE(t.db->vmAddrChk(r->frames[0]));
  EXPECT_EQ(static_cast<RdbQSpr*>(rdbCacheGet(cache, M_QSPR, "RB", -1, 0, 1))->count, 2);
  // Packed records read in place are blocks of the cache's own, freed at destruction.
  t.put(M_PIC, "PACKED", Bytes(3000, 0), Params{}, 2);
  EXPECT_FALSE(t.db->vmAddrChk(rdbCacheGet(cache, M_PIC, "PACKED", -1, 0, 1)));
}

TEST_F(CacheFixture, ObjectsFreedOutsideTheCache) {
  // With the must-exist argument 0 a missing record loads as null, and freeing null below must
  // still be accepted.
  void* sspr = rdbSSprLoad(t.get(), "NONE", 0, 0).release();
  EXPECT_EQ(sspr, nullptr);
  t.put(M_SSPR, "S", ssprRecord("f", 2, 0, 2), Params{2});
  sspr = rdbSSprLoad(t.get(), "S", RDB_LOAD_COPY, 1).release();
  void* pic = const_cast<unsigned char*>(rdbGet(t.get(), M_SPR, "f00", RDB_LOAD_COPY, 1).release());
  void* inPlace = const_cast<unsigned char*>(rdbGet(t.get(), M_SPR, "f00", 0, 1).release());
  // Each call frees according to its type and where the object lives, and clears the caller's
  // pointer in every case.
  rdbCacheFreeObj(cache, M_SSPR, &sspr);
  rdbCacheFreeObj(cache, M_SPR, &pic);
  rdbCacheFreeObj(cache, M_SPR, &inPlace);  // a pointer into the view is left alone
  EXPECT_EQ(sspr, nullptr);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(inPlace, nullptr);
}

}  // namespace
