#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "platform/bytes.h"
#include "tests/lib/db/dbtest.h"
#include "tests/support/restrict_quiet.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;

TEST(DbFile, PathsPutTheExtensionInPlace) {
  struct Case {
    const char* in;
    const char* index;
    const char* heap;
  } cases[] = {
      {"dir/MEDIA", "dir/MEDIA.NVX", "dir/MEDIA.NVD"},
      {"dir/MEDIA.NVX", "dir/MEDIA.NVX", "dir/MEDIA.NVD"},
      {"dir/Media.NVD", "dir/Media.NVX", "dir/Media.NVD"},
      {"dir/media.nvd", "dir/media.nvx", "dir/media.nvd"},
      {"dir.v2/media", "dir.v2/media.NVX", "dir.v2/media.NVD"},
      {"dir/media.dat", "dir/media.dat.NVX", "dir/media.dat.NVD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbPath(c.in, "NVX"), c.index) << c.in;
    EXPECT_EQ(dbPath(c.in, "NVD"), c.heap) << c.in;
  }
}

struct Pair {
  kvtest::TempDir dir;
  std::string base = dir.file("Mission");
  std::string index = base + ".NVX", heap = base + ".NVD", journal = base + ".NVJ";
};

TEST(DbFile, RecordsGoInAndComeBackInKeyOrder) {
  Pair p;
  DbFile* db = dbCreate(p.base.c_str(), &kRecKey, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(kvtest::fileExists(p.journal));
  const char* names[] = {"B", "AB", "TITLE_MISSION", "A"};
  for (const char* n : names) {
    Bytes k = recKey(1, n, 77);
    std::string data = std::string("data of ") + n;
    ASSERT_GT(dbRecPut(db, k.data(), data.data(), static_cast<uint32_t>(data.size())), 0);
  }
  int32_t loose = dbRecPut(db, nullptr, "unindexed", 9);
  EXPECT_GT(loose, 0);
  Bytes k = recKey(1, "AB");
  char buf[64] = {};
  int32_t at = dbRecGet(db, k.data(), buf, 10);
  ASSERT_GT(at, 0);
  EXPECT_EQ(std::string(buf, 10), "data of AB");
  EXPECT_EQ(kv::getU32(k.data() + 1), 77u);  // the lookup handed the stored header back
  EXPECT_TRUE(dbIsMapped(db, db->heap->view + at));
  EXPECT_FALSE(dbIsMapped(db, buf));
  EXPECT_EQ(dbRecGet(db, k.data(), buf, 5000), -1);  // more than the block holds
  Bytes none = recKey(1, "none");
  EXPECT_EQ(dbRecGet(db, none.data(), buf, 4), ERR_NOTFOUND);
  EXPECT_EQ(dbRecDel(db, none.data()), ERR_NOTFOUND);
  // A duplicate key gives its heap block back.
  uint64_t used = db->heap->used;
  Bytes dup = recKey(1, "B");
  EXPECT_EQ(codeOf([&] { dbRecPut(db, dup.data(), "x", 1); }), ERR_DUPKEY);
  EXPECT_EQ(db->heap->used, used);
  EXPECT_EQ(dbRecPut(db, dup.data(), "x", 1), -1);
  EXPECT_EQ(dbFlush(db), 0);
  ASSERT_EQ(dbClose(db), 0);
  EXPECT_FALSE(kvtest::fileExists(p.journal));

  for (uint32_t flags : {0u, static_cast<uint32_t>(FMAP_UNMAPPED)}) {
    SCOPED_TRACE(flags);
    db = dbOpen(p.base.c_str(), &kRecKey, flags);
    ASSERT_NE(db, nullptr);
    EXPECT_FALSE(kvtest::fileExists(p.journal));
    // Shorter names first, then by bytes.
    std::vector<std::string> got;
    Bytes kb(BT_MAX_KEY + 8);
    btToBeg(db->index, nullptr, nullptr);
    while (dbRecGetNext(db, kb.data(), buf, 8) > 0) got.push_back(recName(kb.data()));
    EXPECT_EQ(got, (std::vector<std::string>{"A", "B", "AB", "TITLE_MISSION"}));
    btToEnd(db->index, nullptr, nullptr);
    ASSERT_GT(dbRecGetPrev(db, kb.data(), buf, 18), 0);
    EXPECT_EQ(std::string(buf, 18), "data of TITLE_MISS");
    EXPECT_EQ(dbDataRead(db->heap, loose, buf, 9), loose);
    EXPECT_EQ(std::string(buf, 9), "unindexed");
    EXPECT_EQ(dbDataRead(db->heap, loose + 2, buf, 4), -1);
    EXPECT_EQ(codeOf([&] { dbRecDel(db, k.data()); }), ERR_READONLY);
    dbClose(db);
  }
  db = dbFileInit(p.index.c_str(), &kRecKey, 0, DB_WRITE, 1, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(dbRecDel(db, k.data()), 0);
  EXPECT_EQ(dbRecGet(db, k.data(), nullptr, 0), ERR_NOTFOUND);
  std::string why;
  EXPECT_EQ(fmemCheck(db->heap, &why), 0) << why;
  EXPECT_EQ(btCheck(db->index, &why), 0) << why;
  dbClose(db);
}

TEST(DbFile, OpenOrCreateNeverRecreatesOverHalfAPair) {
  Pair p;
  // Neither file: created.
  DbFile* db = dbOpenOrCreate(p.base.c_str(), &kRecKey, 0);
  ASSERT_NE(db, nullptr);
  Bytes k = recKey(2, "KEEP");
  dbRecPut(db, k.data(), "precious", 8);
  dbClose(db);
  EXPECT_TRUE(dbExists(p.base.c_str()));
  // Both: opened, records kept.
  db = dbOpenOrCreate(p.base.c_str(), &kRecKey, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_GT(dbRecGet(db, k.data(), nullptr, 0), 0);
  dbClose(db);
  Bytes heap = kvtest::readBytes(p.heap), index = kvtest::readBytes(p.index);

  // The index missing beside a heap, or damaged: an error, and the heap is left alone.
  std::remove(p.index.c_str());
  EXPECT_FALSE(dbExists(p.base.c_str()));
  EXPECT_EQ(codeOf([&] { dbOpenOrCreate(p.base.c_str(), &kRecKey, 0); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { dbOpen(p.base.c_str(), &kRecKey, 0); }), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(kvtest::readBytes(p.heap), heap);
  EXPECT_FALSE(kvtest::fileExists(p.index));
  kvtest::writeBytes(p.index, Bytes(index.begin(), index.begin() + 100));
  EXPECT_EQ(codeOf([&] { dbOpenOrCreate(p.base.c_str(), &kRecKey, 0); }), ERR_INVDATA);
  EXPECT_EQ(kvtest::readBytes(p.heap), heap);
  EXPECT_EQ(kvtest::readBytes(p.index).size(), 100u);
  // The heap missing beside an index: the same.
  kvtest::writeBytes(p.index, index);
  std::remove(p.heap.c_str());
  EXPECT_EQ(codeOf([&] { dbOpenOrCreate(p.base.c_str(), &kRecKey, 0); }), ERR_INVDATA);
  EXPECT_EQ(kvtest::readBytes(p.index), index);
}

TEST(DbFile, WritersExcludeEveryoneReadersShare) {
  Pair p;
  DbFile* w = dbCreate(p.base.c_str(), &kRecKey, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(codeOf([&] { dbFileInit(p.base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0); }),
            ERR_SHARING);
  EXPECT_EQ(codeOf([&] { dbOpen(p.base.c_str(), &kRecKey, 0); }), ERR_SHARING);
  EXPECT_EQ(codeOf([&] { dbCreate(p.base.c_str(), &kRecKey, 0); }), ERR_SHARING);
  EXPECT_EQ(btCompact(p.base.c_str(), &kRecKey), ERR_SHARING);
  dbClose(w);
  DbFile* r1 = dbOpen(p.base.c_str(), &kRecKey, 0);
  DbFile* r2 = dbOpen(p.base.c_str(), &kRecKey, FMAP_UNMAPPED);
  ASSERT_TRUE(r1 && r2);
  EXPECT_EQ(codeOf([&] { dbFileInit(p.base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0); }),
            ERR_SHARING);
  dbClose(r1);
  dbClose(r2);
}

// A pipe (or any file that is not a regular one) in place of one of the pair's files is refused
// at once, by readers and writers alike; opening a pipe nobody writes to would wait for ever.
TEST(DbFile, APipeInPlaceOfAFileIsRefusedWithoutWaiting) {
  for (const char* ext : {"NVX", "NVD", "NVJ"}) {
    SCOPED_TRACE(ext);
    Pair p;
    DbFile* db = dbCreate(p.base.c_str(), &kRecKey, 0);
    ASSERT_NE(db, nullptr);
    Bytes k = recKey(2, "KEEP");
    dbRecPut(db, k.data(), "x", 1);
    ASSERT_EQ(dbClose(db), 0);
    std::string pipe = p.base + "." + ext;
    std::remove(pipe.c_str());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    alarm(20);  // a regression fails here rather than hang the suite
    EXPECT_EQ(codeOf([&] { dbOpen(p.base.c_str(), &kRecKey, 0); }), ERR_ACCESS);
    EXPECT_EQ(codeOf([&] { dbFileInit(p.base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0); }),
              ERR_ACCESS);
    if (std::string(ext) == "NVX") {
      EXPECT_FALSE(dbExists(p.base.c_str()));
    }
    alarm(0);
  }
}

TEST(DbFile, ThreadsShareAPairOpenedWithTheLockFlag) {
  Pair p;
  DbFile* db = dbFileInit(p.base.c_str(), &kRecKey, 0, DB_CREATE, 1, 0);
  ASSERT_NE(db, nullptr);
  ASSERT_NE(db->heap->mutex, nullptr);
  ASSERT_NE(db->index->fm.mutex, nullptr);
  std::vector<std::thread> threads;
  for (int th = 0; th < 4; ++th)
    threads.emplace_back([db, th] {
      for (int i = 0; i < 300; ++i) {
        KV_RESTRICT_QUIET_BEGIN
        Bytes k = recKey(static_cast<uint8_t>(th), "T" + std::to_string(i) + std::string(i % 50, 'x'));
        KV_RESTRICT_QUIET_END
        std::string v = std::to_string(th * 1000 + i);
        dbRecPut(db, k.data(), v.data(), static_cast<uint32_t>(v.size()));
        if (i % 3 == 0) dbRecDel(db, k.data());
        if (i % 50 == 0) dbFlush(db);
      }
    });
  for (auto& t : threads) t.join();
  std::string why;
  EXPECT_EQ(btCheck(db->index, &why), 0) << why;
  EXPECT_EQ(fmemCheck(db->heap, &why), 0) << why;
  for (int th = 0; th < 4; ++th)
    for (int i = 0; i < 300; ++i) {
      KV_RESTRICT_QUIET_BEGIN
      Bytes k = recKey(static_cast<uint8_t>(th), "T" + std::to_string(i) + std::string(i % 50, 'x'));
      KV_RESTRICT_QUIET_END
      char buf[16] = {};
      int32_t r = dbRecGet(db, k.data(), buf, 1);
      if (i % 3 == 0) EXPECT_EQ(r, ERR_NOTFOUND);
      else EXPECT_GT(r, 0);
    }
  dbClose(db);
}

TEST(DbFile, DeleteWithADamagedBlockChangesNothing) {
  Pair p;
  DbFile* db = dbCreate(p.base.c_str(), &kRecKey, 0);
  Bytes a = recKey(1, "A"), b = recKey(1, "B");
  int32_t at = dbRecPut(db, a.data(), "aaaa", 4);
  dbRecPut(db, b.data(), "bbbb", 4);
  // The index points into the middle of a block.
  btKeyDel(db->index, a.data(), nullptr);
  btKeyPut(db->index, a.data(), static_cast<uint32_t>(at + 4));
  Bytes heap(db->heap->view, db->heap->view + db->heap->used);
  EXPECT_EQ(codeOf([&] { dbRecDel(db, a.data()); }), ERR_INVDATA);
  EXPECT_GT(dbRecGet(db, a.data(), nullptr, 0), 0);
  EXPECT_EQ(Bytes(db->heap->view, db->heap->view + db->heap->used), heap);
  dbClose(db);
}

TEST(DbFile, ReplaceStoresTheNewBlockBeforeTheOldOneGoes) {
  Pair p;
  DbFile* db = dbCreate(p.base.c_str(), &kRecKey, 0);
  Bytes a = recKey(1, "A", 1);
  int32_t first = dbRecReplace(db, a.data(), "one", 3);  // no record yet: inserted
  ASSERT_GT(first, 0);
  Bytes b = recKey(1, "B", 5);
  ASSERT_GT(dbRecPut(db, b.data(), "bee", 3), 0);
  Bytes a2 = recKey(1, "A", 2);
  int32_t second = dbRecReplace(db, a2.data(), "the second", 10);
  ASSERT_GT(second, 0);
  EXPECT_NE(second, first);  // the old block was still in use when the new one was taken
  Bytes k = recKey(1, "A");
  char buf[16] = {};
  ASSERT_EQ(dbRecGet(db, k.data(), buf, 10), second);
  EXPECT_EQ(std::string(buf, 10), "the second");
  EXPECT_EQ(kv::getU32(k.data() + 1), 2u);  // the stored header is the new key's
  std::string why;
  EXPECT_EQ(fmemCheck(db->heap, &why), 0) << why;
  EXPECT_EQ(btCheck(db->index, &why), 0) << why;
  // The old block is free again: a block of its size is taken from there.
  EXPECT_EQ(dbRecPut(db, nullptr, "xyz", 3), first);

  // Failures before the index changes leave the old record: no block for the data (-2), a
  // read-only pair (-48), a damaged old block (-5).
  Bytes a3 = recKey(1, "A", 3);
  EXPECT_EQ(codeOf([&] { dbRecReplace(db, a3.data(), "x", FMEM_MAX_DATA); }), ERR_NOMEM);
  // (the old block is made to look damaged by pointing the entry into its middle)
  btKeyReplace(db->index, a2.data(), static_cast<uint32_t>(second + 4), nullptr);
  Bytes heap(db->heap->view, db->heap->view + db->heap->used);
  EXPECT_EQ(codeOf([&] { dbRecReplace(db, a3.data(), "x", 1); }), ERR_INVDATA);
  EXPECT_EQ(Bytes(db->heap->view, db->heap->view + db->heap->used), heap);
  btKeyReplace(db->index, a2.data(), static_cast<uint32_t>(second), nullptr);
  ASSERT_EQ(dbClose(db), 0);
  db = dbOpen(p.base.c_str(), &kRecKey, 0);
  EXPECT_EQ(codeOf([&] { dbRecReplace(db, a3.data(), "x", 1); }), ERR_READONLY);
  k = recKey(1, "A");
  ASSERT_EQ(dbRecGet(db, k.data(), buf, 10), second);
  EXPECT_EQ(std::string(buf, 10), "the second");
  EXPECT_EQ(kv::getU32(k.data() + 1), 2u);
  dbClose(db);
}

// Keys that hold no block of their own pass each file's own check; the pair's check finds them.
TEST(DbFile, ThePairCheckFindsKeysThatHoldNoBlockOfTheirOwn) {
  struct Case {
    const char* what;
    int32_t (*target)(int32_t a, int32_t freed);  // what key B is made to hold
    const char* fault;                            // in the pair check's answer
  } cases[] = {
      {"whole", nullptr, ""},
      {"A's block", [](int32_t a, int32_t) { return a; }, "held by two keys"},
      {"the middle of A's block", [](int32_t a, int32_t) { return a + 4; }, "not the data"},
      {"a free block", [](int32_t, int32_t freed) { return freed; }, "free block"},
      {"past the used end", [](int32_t, int32_t) { return 0x100000; }, "past the blocks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p;
    DbFile* db = dbCreate(p.base.c_str(), &kRecKey, 0);
    Bytes a = recKey(1, "A"), b = recKey(1, "B"), gone = recKey(1, "C");
    int32_t at = dbRecPut(db, a.data(), "aaaaaaaa", 8);
    int32_t freed = dbRecPut(db, gone.data(), "cccccccc", 8);
    dbRecPut(db, b.data(), "bbbbbbbb", 8);
    ASSERT_EQ(dbRecDel(db, gone.data()), 0);
    if (c.target != nullptr)
      btKeyReplace(db->index, b.data(), static_cast<uint32_t>(c.target(at, freed)), nullptr);
    std::string why;
    EXPECT_EQ(btCheck(db->index, &why), 0) << why;
    EXPECT_EQ(fmemCheck(db->heap, &why), 0) << why;
    why.clear();
    EXPECT_EQ(dbCheck(db, &why), *c.fault != '\0' ? ERR_INVDATA : 0);
    EXPECT_NE(why.find(c.fault), std::string::npos) << why;
    dbClose(db);
  }
}

// In a cross-linked pair no change frees a block that another key still holds: it is refused
// (-5) before anything changes, and a record written afterwards reads back whole.
TEST(DbFile, ACrossLinkedPairLosesNoWrite) {
  struct Case {
    const char* what;
    bool sameBlock;  // B holds A's block; else B holds a free block that A's record then takes
    bool replace;    // B is replaced, else deleted
  } cases[] = {
      {"two keys hold one block, one replaced", true, true},
      {"two keys hold one block, one deleted", true, false},
      {"a key holds a block freed and taken again, replaced", false, true},
      {"a key holds a block freed and taken again, deleted", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pair p;
    DbFile* db = dbCreate(p.base.c_str(), &kRecKey, 0);
    Bytes a = recKey(1, "A"), b = recKey(1, "B"), later = recKey(1, "LATER");
    ASSERT_GT(dbRecPut(db, b.data(), "bbbbbbbb", 8), 0);
    // The damage is made in the files, as a crafted or damaged pair comes.
    int32_t at = 0, freed = 0;
    if (c.sameBlock) {
      at = dbRecPut(db, a.data(), "aaaaaaaa", 8);
      btKeyReplace(db->index, b.data(), static_cast<uint32_t>(at), nullptr);
    } else {
      Bytes gone = recKey(1, "C");
      freed = dbRecPut(db, gone.data(), "cccccccc", 8);
      dbRecPut(db, nullptr, "keeps C's block from the tail", 29);
      ASSERT_EQ(dbRecDel(db, gone.data()), 0);
      btKeyReplace(db->index, b.data(), static_cast<uint32_t>(freed), nullptr);
    }
    ASSERT_EQ(dbClose(db), 0);
    db = dbFileInit(p.base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0);
    ASSERT_NE(db, nullptr);
    if (!c.sameBlock) {
      at = dbRecPut(db, a.data(), "aaaaaaaa", 8);
      ASSERT_EQ(at, freed);
    }
    Bytes heap(db->heap->view, db->heap->view + db->heap->used);
    int code = c.replace ? codeOf([&] { dbRecReplace(db, b.data(), "new b", 5); })
                         : codeOf([&] { dbRecDel(db, b.data()); });
    EXPECT_EQ(code, ERR_INVDATA);
    EXPECT_EQ(Bytes(db->heap->view, db->heap->view + db->heap->used), heap);
    // A's block is held by B as well: A cannot be replaced either.
    EXPECT_EQ(codeOf([&] { dbRecReplace(db, a.data(), "new a", 5); }), ERR_INVDATA);
    ASSERT_GT(dbRecPut(db, later.data(), "saved", 5), 0);
    char buf[8] = {};
    ASSERT_EQ(dbRecGet(db, a.data(), buf, 8), at);
    EXPECT_EQ(std::string(buf, 8), "aaaaaaaa");
    ASSERT_GT(dbRecGet(db, later.data(), buf, 5), 0);
    EXPECT_EQ(std::string(buf, 5), "saved");
    EXPECT_EQ(dbCheck(db), ERR_INVDATA);
    dbClose(db);
  }
}

TEST(DbFile, PairPathsMayDifferInCase) {
  Pair p;
  std::string ix = p.dir.file("media.nvx"), hp = p.dir.file("MEDIA.NVD");
  DbFile* db = dbFileInitPair(ix.c_str(), hp.c_str(), &kRecKey, 0, DB_CREATE, 0, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(kvtest::fileExists(p.dir.file("media.nvj")));
  Bytes k = recKey(2, "R");
  ASSERT_GT(dbRecPut(db, k.data(), "r", 1), 0);
  ASSERT_EQ(dbClose(db), 0);
  db = dbFileInitPair(ix.c_str(), hp.c_str(), &kRecKey, 0, DB_READ, 0, 0);
  ASSERT_NE(db, nullptr);
  EXPECT_GT(dbRecGet(db, k.data(), nullptr, 0), 0);
  dbClose(db);
  EXPECT_EQ(codeOf([&] { dbFileInitPair(ix.c_str(), "", &kRecKey, 0, DB_READ, 0, 0); }),
            ERR_PARAM);
}

}  // namespace
