// Damaged pairs: every one gives its error code, none crashes, and a failed open changes
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "platform/bytes.h"
#include "tests/lib/db/dbtest.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;

// Builds one undamaged pair in a temporary folder and keeps its two files as bytes, so each case
// edits a fresh copy and never a file an earlier case changed.
struct Fixture {
  kvtest::TempDir dir;
  std::string base = dir.file("damaged");
  std::string index = base + ".NVX", heap = base + ".NVD";
  Bytes goodIndex, goodHeap;

  // A two-level index with free pages, over a heap with a free block.
  Fixture() {
    DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
    // Puts 300 records, then deletes every one whose number is not a multiple of 5, leaving 60 (0,
    // 5, ..., 295); the deletions are what leave free pages in the index and a free block in the
    // heap.
    for (int i = 0; i < 300; ++i) {
      Bytes k = recKey(1, name(i));
      dbRecPut(db, k.data(), "record", 6);
    }
    for (int i = 0; i < 300; ++i)
      if (i % 5 != 0) {
        Bytes k = recKey(1, name(i));
        dbRecDel(db, k.data());
      }
    dbClose(db);
    // Read only after dbClose, so the images are the pair as it stands on disk.
    goodIndex = kvtest::readBytes(index);
    goodHeap = kvtest::readBytes(heap);
  }
  // Makes a 106-character name, for example 7 gives "N00007" followed by 100 'x'; "N%05d" needs 7
  // bytes with its terminator, which fits the 16-byte buffer for every number used here (0 to
  // 499).
  static std::string name(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "N%05d", i);
    return std::string(b) + std::string(100, 'x');
  }
};

// Everything a program might do with a pair: open it, walk it both ways, look keys up, and
// (read-write) put more records. Returns the first code raised.
int exercise(const std::string& base, bool write) {
  return excRun([&] {
    DbFile* db = write ? dbFileInit(base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0)
                       : dbOpen(base.c_str(), &kRecKey, 0);
    // Closes the pair when the lambda's scope is left, so the next case can rewrite and reopen its
    // files; if the open itself raises a code, no Closer exists yet.
    struct Closer {
      DbFile* db;
      ~Closer() { dbClose(db); }
    } closer{db};
    // The key buffer for both walks, sized past the largest key by 8 bytes.
    Bytes kb(BT_MAX_KEY + 8);
    btToBeg(db->index, nullptr, nullptr);
    // Each walk runs until the call returns 0 or less, so it reads every page the damaged tree
    // leads to.
    while (dbRecGetNext(db, kb.data(), nullptr, 0) > 0) {
    }
    btToEnd(db->index, nullptr, nullptr);
    while (dbRecGetPrev(db, kb.data(), nullptr, 0) > 0) {
    }
    // Looks up every seventh name, 43 in all (0 to 294); only the multiples of 35, 9 of them, were
    // kept, so both found and missing keys are searched.
    for (int i = 0; i < 300; i += 7) {
      Bytes k = recKey(1, Fixture::name(i));
      dbRecGet(db, k.data(), nullptr, 0);
    }
    // Only read-write runs add names 300 to 499, which the fixture never put.
    if (write)
      for (int i = 300; i < 500; ++i) {
        Bytes k = recKey(1, Fixture::name(i));
        dbRecPut(db, k.data(), "more", 4);
      }
  });
}

TEST(DbCorrupt, EveryDamageGivesItsCode) {
  Fixture f;
  const Bytes& gi = f.goodIndex;
  // These asserts pin the layout the edits below rely on, so a change in the fixture stops the
  // test rather than letting the edits hit other bytes.
  ASSERT_EQ(kv::getU16(&gi[42]), 2u);  // two levels
  uint32_t leaf = kv::getU32(&gi[64 + 4]);
  uint32_t freePage = kv::getU32(&gi[12]);
  ASSERT_NE(freePage, BT_NONE);
  // The first four bytes of a free page hold the offset of the next one; the loop case needs a
  // second free page to point at itself.
  uint32_t freeNext = kv::getU32(&gi[freePage]);
  ASSERT_NE(freeNext, BT_NONE);
  const size_t rootKey = 64 + 16 + 8;  // the first key of the root

  using Edit = std::function<void(Bytes& index, Bytes& heap)>;
  // A case whose readCode is 0 but whose writeCode is not is damage that only the read-write run
  // reports.
  struct Case {
    const char* name;
    Edit edit;
    int readCode;   // from a read-only open and walk
    int writeCode;  // from a read-write open, walk and puts
  } cases[] = {
      {"good pair", [](Bytes&, Bytes&) {}, 0, 0},
      {"index: bad magic", [](Bytes& x, Bytes&) { x[0] = 'X'; }, ERR_INVDATA, ERR_INVDATA},
      {"index: wrong version", [](Bytes& x, Bytes&) { x[5] = 2; }, ERR_VERSION, ERR_VERSION},
      {"index: short file", [](Bytes& x, Bytes&) { x.resize(20); }, ERR_INVDATA, ERR_INVDATA},
      {"index: cut inside its pages", [](Bytes& x, Bytes&) { x.resize(x.size() - 100); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: page size not 2048", [](Bytes& x, Bytes&) { kv::putU16(&x[6], 4096); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: used end off a page boundary", [](Bytes& x, Bytes&) { kv::putU32(&x[8], 3000); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: free page out of range",
       [](Bytes& x, Bytes&) { kv::putU32(&x[12], 0x7FFF0040); }, ERR_INVDATA, ERR_INVDATA},
      {"index: free list loops",
       [=](Bytes& x, Bytes&) { kv::putU32(&x[freeNext], freeNext); }, 0, ERR_INVDATA},
      {"index: free page not marked",
       [=](Bytes& x, Bytes&) { kv::putU32(&x[freePage + 4], 0); }, 0, ERR_INVDATA},
      {"index: descriptor offset -1",
       [](Bytes& x, Bytes&) { kv::putU32(&x[18], BT_NONE); }, ERR_INVDATA, ERR_INVDATA},
      {"index: no tree", [](Bytes& x, Bytes&) { kv::putU16(&x[16], 0); }, ERR_INVDATA,
       ERR_INVDATA},
      {"index: height 0", [](Bytes& x, Bytes&) { kv::putU16(&x[42], 0); }, ERR_INVDATA,
       ERR_INVDATA},
      {"index: absurd height", [](Bytes& x, Bytes&) { kv::putU16(&x[42], 40000); }, ERR_INVDATA,
       ERR_INVDATA},
      {"index: height deeper than the tree", [](Bytes& x, Bytes&) { kv::putU16(&x[42], 5); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: root out of the file",
       [](Bytes& x, Bytes&) { kv::putU32(&x[36], 0x100040); }, ERR_INVDATA, ERR_INVDATA},
      {"index: root used too large", [](Bytes& x, Bytes&) { kv::putU16(&x[64 + 8], 2040); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: leaf used too large", [=](Bytes& x, Bytes&) { kv::putU16(&x[leaf + 8], 2033); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: child pointing at its own page", [](Bytes& x, Bytes&) { kv::putU32(&x[68], 64); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: child off a page boundary", [](Bytes& x, Bytes&) { kv::putU32(&x[68], 100); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: child on the free list",
       [=](Bytes& x, Bytes&) { kv::putU32(&x[68], freePage); }, ERR_INVDATA, ERR_INVDATA},
      {"index: leaf's own offset wrong", [=](Bytes& x, Bytes&) { kv::putU32(&x[leaf], 64); },
       ERR_INVDATA, ERR_INVDATA},
      {"index: negative name length",
       [=](Bytes& x, Bytes&) { kv::putI16(&x[rootKey + 22], -3); }, ERR_INVDATA, ERR_INVDATA},
      {"index: oversized name length",
       [=](Bytes& x, Bytes&) { kv::putI16(&x[rootKey + 22], 600); }, ERR_INVDATA, ERR_INVDATA},
      {"index: name running past the entries",
       [=](Bytes& x, Bytes&) { kv::putI16(&x[rootKey + 22], 500); }, ERR_INVDATA, ERR_INVDATA},
      {"index: leaf entry with a child",
       [=](Bytes& x, Bytes&) { kv::putU32(&x[leaf + 16], 64); }, ERR_INVDATA, ERR_INVDATA},
      {"heap: bad magic", [](Bytes&, Bytes& h) { h[3] = 'X'; }, ERR_INVDATA, ERR_INVDATA},
      {"heap: wrong version", [](Bytes&, Bytes& h) { kv::putU32(&h[4], 258); }, ERR_INVDATA,
       ERR_INVDATA},
      {"heap: short file", [](Bytes&, Bytes& h) { h.resize(36); }, ERR_INVDATA, ERR_INVDATA},
      {"heap: free list out of range",
       [](Bytes&, Bytes& h) { kv::putU32(&h[12], 0x3FFFFF00); }, ERR_INVDATA, ERR_INVDATA},
      {"heap: free list loops",
       [](Bytes&, Bytes& h) {
         // Takes the heap's first free block from offset 12 and makes the link at 4 bytes into
         // that block point back at the block itself.
         uint32_t first = kv::getU32(&h[12]);
         kv::putU32(&h[first + 4], first);
       },
       0, ERR_INVDATA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The edit is applied once; both modes then start from these same edited bytes.
    Bytes x = f.goodIndex, h = f.goodHeap;
    c.edit(x, h);
    for (bool write : {false, true}) {
      SCOPED_TRACE(write ? "read-write" : "read-only");
      // Rewritten before each mode, because the read-write run may have changed the files.
      kvtest::writeBytes(f.index, x);
      kvtest::writeBytes(f.heap, h);
      int code = exercise(f.base, write);
      EXPECT_EQ(code, write ? c.writeCode : c.readCode);
      // Skipped for read-write runs of cases a reader passes, since those runs succeed or fail
      // only after their puts may have written.
      if (!write || c.readCode != 0) {
        // A read-only use leaves no trace, nor does a read-write run that fails on damage a
        // reader meets too (it fails before anything is written, or its change is undone).
        EXPECT_EQ(kvtest::readBytes(f.index), x);
      }
    }
  }
}

// With the heap left alone and its index removed, no open may make a new pair over the heap.
TEST(DbCorrupt, HalfAPairIsAnErrorNotANewDatabase) {
  Fixture f;
  std::remove(f.index.c_str());
  // The open-or-create call treats a lone heap as damage (ERR_INVDATA); the two plain opens report
  // the missing file instead.
  EXPECT_EQ(codeOf([&] { dbOpenOrCreate(f.base.c_str(), &kRecKey, 0); }), ERR_INVDATA);
  EXPECT_EQ(codeOf([&] { dbOpen(f.base.c_str(), &kRecKey, 0); }), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(codeOf([&] { dbFileInit(f.base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0); }),
            ERR_FILE_NOT_FOUND);
  // Nothing was written: the heap is unchanged, and neither the index nor a journal was made.
  EXPECT_EQ(kvtest::readBytes(f.heap), f.goodHeap);
  EXPECT_FALSE(kvtest::fileExists(f.index));
  EXPECT_FALSE(kvtest::fileExists(f.base + ".NVJ"));
}

}  // namespace
