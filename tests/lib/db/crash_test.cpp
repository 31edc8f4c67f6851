// A writer dies with its pair open: killed at a random moment, or ended without closing. The
// pair it leaves opens again, is never cut short, and holds exactly what it held at the
// writer's last flush.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "tests/lib/db/dbtest.h"
#include "tests/lib/db/killtest.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;

constexpr int kFlushEvery = 150;

// The writer's workload, the same in the child and in the parent's replay: op i puts record i,
// and every third op also deletes the record put two ops before.
std::string nameOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "R%07d", i);
  return std::string(buf) + std::string(static_cast<size_t>(i * 37 % 180), 'n');
}
std::string dataOf(int i) {
  std::string d(static_cast<size_t>(1 + i * 131 % 700), ' ');
  for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<char>('a' + (i + k) % 26);
  return d;
}
Bytes keyOf(int i) { return recKey(static_cast<uint8_t>(i % 3), nameOf(i)); }

void apply(DbFile* db, int i) {
  Bytes k = keyOf(i);
  std::string d = dataOf(i);
  if (dbRecPut(db, k.data(), d.data(), static_cast<uint32_t>(d.size())) < 0) _exit(3);
  if (i % 3 == 2) {
    Bytes old = keyOf(i - 2);
    if (dbRecDel(db, old.data()) != 0) _exit(4);
  }
}

std::map<std::string, std::string> stateAfter(int ops) {
  std::map<std::string, std::string> s;
  for (int i = 0; i < ops; ++i) {
    s[nameOf(i)] = dataOf(i);
    if (i % 3 == 2) s.erase(nameOf(i - 2));
  }
  return s;
}

std::map<std::string, std::string> stateOf(DbFile* db) {
  std::map<std::string, std::string> s;
  Bytes kb(BT_MAX_KEY + 8);
  std::vector<char> buf(4096);
  btToBeg(db->index, nullptr, nullptr);
  int32_t at;
  while ((at = dbRecGetNext(db, kb.data(), nullptr, 0)) > 0) {
    std::string name = recName(kb.data());
    long i = std::strtol(name.c_str() + 1, nullptr, 10);
    if (i < 0 || i > 10000000) {
      s[name] = "<bad name>";
      continue;
    }
    std::string want = dataOf(static_cast<int>(i));
    if (dbDataRead(db->heap, at, buf.data(), static_cast<uint32_t>(want.size())) != at) {
      s[name] = "<unreadable>";
      continue;
    }
    s[name] = std::string(buf.data(), want.size());
  }
  return s;
}

using killtest::Child;

// Starts a writer: `ops` operations (or until killed), flushing every kFlushEvery and reporting
// the count; then it ends without closing anything.
void startWriter(Child& c, const std::string& base, int ops) {
  killtest::start(c, [&](int fd) {
    DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
    if (db == nullptr) _exit(2);
    for (int i = 0; i < ops; ++i) {
      apply(db, i);
      if ((i + 1) % kFlushEvery == 0) {
        if (dbFlush(db) != 0) _exit(5);
        killtest::say(fd, i + 1);
      }
    }
  });
}

// Checks a pair left behind: readable read-only (which puts it back), whole, and equal to the
// workload's state after `committed` ops (or after `maybe`, a flush that finished but was not
// reported). Then a read-write open and close must not cut anything.
void verifyPair(const std::string& base, int committed, int maybe) {
  auto want = stateAfter(committed), wantMaybe = stateAfter(maybe);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    DbFile* db = dbOpen(base.c_str(), &kRecKey, 0);
    ASSERT_NE(db, nullptr);
    auto got = stateOf(db);
    EXPECT_TRUE(got == want || got == wantMaybe)
        << "records " << got.size() << ", want " << want.size() << " or " << wantMaybe.size();
    dbClose(db);
    db = dbFileInit(base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0);
    ASSERT_NE(db, nullptr);
    std::string why;
    EXPECT_EQ(btCheck(db->index, &why), 0) << why;
    EXPECT_EQ(fmemCheck(db->heap, &why), 0) << why;
    dbClose(db);
  }
}

TEST(DbCrash, KilledWriterLeavesItsLastFlush) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 6; ++iter) {
    SCOPED_TRACE(iter);
    kvtest::TempDir dir;
    std::string base = dir.file("crash");
    int committed = 0;
    {
      Child c;
      startWriter(c, base, 1 << 30);
      // Let it get some flushes in, then kill it wherever it is.
      for (int k = 0; k < 2 + iter % 3; ++k) ASSERT_TRUE(c.report(&committed));
      usleep(rng() % 3000);
      kill(c.pid, SIGKILL);
      int status = 0;
      ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
      c.pid = -1;
      ASSERT_TRUE(WIFSIGNALED(status));
      int n;
      while (c.report(&n)) committed = n;
    }
    verifyPair(base, committed, committed + kFlushEvery);
  }
}

TEST(DbCrash, WriterEndingWithoutCloseLeavesItsLastFlush) {
  kvtest::TempDir dir;
  std::string base = dir.file("exit");
  const int ops = 5 * kFlushEvery + 77;
  {
    Child c;
    startWriter(c, base, ops);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    c.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }
  // The journal is there and the files are longer than their used ends (not yet cut).
  EXPECT_TRUE(kvtest::fileExists(base + ".NVJ"));
  verifyPair(base, 5 * kFlushEvery, 5 * kFlushEvery);
  EXPECT_FALSE(kvtest::fileExists(base + ".NVJ"));
}

// A pair exists from its first flush or close on: a writer that dies before leaves no pair (an
// open for writing creates it anew), one that dies after leaves that flush.
TEST(DbCrash, PairBeingCreatedExistsFromItsFirstFlush) {
  for (bool flushed : {false, true}) {
    SCOPED_TRACE(flushed ? "flushed" : "never flushed");
    kvtest::TempDir dir;
    std::string base = dir.file("new");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
      if (db == nullptr) _exit(2);
      apply(db, 0);
      if (flushed && dbFlush(db) != 0) _exit(3);
      apply(db, 1);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (flushed) {
      verifyPair(base, 1, 1);
    } else {
      EXPECT_EQ(excRun([&] { dbOpen(base.c_str(), &kRecKey, 0); }), ERR_FILE_NOT_FOUND);
      DbFile* db = dbOpenOrCreate(base.c_str(), &kRecKey, 0);
      ASSERT_NE(db, nullptr);
      EXPECT_TRUE(stateOf(db).empty());
      dbClose(db);
    }
  }
}

TEST(DbCrash, DamagedIndexRaisesInvalidDataNotAFault) {
  kvtest::TempDir dir;
  std::string base = dir.file("damaged");
  {
    Child c;
    startWriter(c, base, 4 * kFlushEvery);
    waitpid(c.pid, nullptr, 0);
    c.pid = -1;
  }
  verifyPair(base, 4 * kFlushEvery, 4 * kFlushEvery);
  std::string index = base + ".NVX";
  const Bytes good = kvtest::readBytes(index);
  ASSERT_GT(good.size(), 4u * BT_PAGE);
  std::mt19937 rng(5);
  // A cut file, a root with too many bytes in use, then garbage over single pages.
  std::vector<Bytes> damaged;
  damaged.emplace_back(good.begin(), good.begin() + 3000);
  Bytes b = good;
  kv::putU16(&b[64 + 8], 0xFFFF);
  damaged.push_back(b);
  for (int i = 0; i < 12; ++i) {
    b = good;
    size_t pg = 1 + rng() % ((good.size() - 64) / BT_PAGE - 1);
    for (size_t k = 0; k < BT_PAGE; k += 1 + rng() % 64) b[64 + pg * BT_PAGE + k] = rng() & 0xFF;
    damaged.push_back(b);
  }
  for (size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE(i);
    kvtest::writeBytes(index, damaged[i]);
    int code = excRun([&] {
      DbFile* db = dbOpen(base.c_str(), &kRecKey, 0);
      struct Closer {
        DbFile* db;
        ~Closer() { dbClose(db); }
      } closer{db};
      stateOf(db);
      btToEnd(db->index, nullptr, nullptr);
      Bytes kb(BT_MAX_KEY + 8);
      while (btKeyGetPrev(db->index, kb.data(), nullptr) == 0) {
      }
      for (int k = 0; k < 4 * kFlushEvery; k += 7) {
        Bytes key = keyOf(k);
        dbRecGet(db, key.data(), nullptr, 0);
      }
    });
    // Damage the open or the walk meets is -5; damage inside keys may go unnoticed.
    EXPECT_TRUE(code == 0 || code == ERR_INVDATA) << code;
    if (i < 2) {
      EXPECT_EQ(code, ERR_INVDATA);
    }
  }
}

TEST(DbCrash, KilledCompactionKeepsTheOldIndex) {
  kvtest::TempDir dir;
  std::string base = dir.file("compact");
  const int ops = 10 * kFlushEvery;
  {
    Child c;
    startWriter(c, base, ops);
    waitpid(c.pid, nullptr, 0);
    c.pid = -1;
  }
  verifyPair(base, ops, ops);
  std::mt19937 rng(3);
  for (int iter = 0; iter < 3; ++iter) {
    SCOPED_TRACE(iter);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) btCompact(base.c_str(), &kRecKey);
    }
    usleep(1000 + rng() % 8000);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    verifyPair(base, ops, ops);
  }
  EXPECT_EQ(btCompact(base.c_str(), &kRecKey), 0);
  EXPECT_FALSE(kvtest::fileExists(base + ".$$X"));
  verifyPair(base, ops, ops);
}

}  // namespace
