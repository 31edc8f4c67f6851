// Writers killed at random moments, hundreds of times, and writers that run out of file space:
// every pair they leave opens again, passes both checkers, and holds byte for byte what it held
// at its writer's last flush (or at the flush that finished as the writer died). A pair whose
// creation never finished opens as no pair at all. Seeded: the same delays every run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "lib/fmm/fmjournal.h"
#include "lib/rdb/rdb.h"
#include "tests/lib/db/killtest.h"
#include "tests/support/testutil.h"

namespace {

using State = std::map<std::string, std::string>;

#ifdef KV_SANITIZED
constexpr int kScale = 6;  // fewer rounds under the sanitizers
#else
constexpr int kScale = 1;
#endif
constexpr int kFlushEvery = 40;

std::string nameOf(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "R%06d", i);
  return std::string(b) + std::string(static_cast<size_t>(i * 37 % 90), 'n');
}
std::string renamed(int i) {
  std::string n = "N";
  n += nameOf(i);
  return n;
}
std::string dataOf(int i) {
  std::string d(static_cast<size_t>(1 + i * 131 % 3000), ' ');
  for (size_t k = 0; k < d.size(); ++k) d[k] = static_cast<char>('a' + (i + k / 7) % 26);
  return d;
}

// The workload, the same in the writer and in the model: op i puts record i (packed by one of
// the three methods; every other one by RecStore, which may hold it in memory a while), every
// third op deletes the record put two ops before, every fifth renames the one put just before.
void apply(cRdb32& db, int i) {
  std::string d = dataOf(i);
  const std::string name = nameOf(i);
  const char* n = name.c_str();
  const int method = i % 3;
  const bool stored = i % 2 == 0
                          ? db.RecPut(M_USER, n, d.data(), d.size(), nullptr, method) != nullptr
                          : db.RecStore(M_USER, n, d.data(), d.size(), nullptr, method) == 1;
  if (!stored) _exit(3);
  if (i % 3 == 2 && db.RecDel(M_USER, nameOf(i - 2).c_str()) != 1) _exit(4);
  if (i % 5 == 4 && db.RecRen(M_USER, nameOf(i - 1).c_str(), renamed(i - 1).c_str(), 0) < 0)
    _exit(5);
}
State stateAfter(int ops) {
  State s;
  for (int i = 0; i < ops; ++i) {
    s[nameOf(i)] = dataOf(i);
    if (i % 3 == 2) s.erase(nameOf(i - 2));
    if (i % 5 == 4) {
      auto it = s.find(nameOf(i - 1));
      if (it != s.end()) {
        s[renamed(i - 1)] = it->second;
        s.erase(it);
      }
    }
  }
  return s;
}

// Opens the pair as an appending writer would, checks it and reads every record. Fails the test
// when the open or a checker fails.
State reopen(const std::string& base) {
  State s;
  RdbPtr db = cRdb32::New(base.c_str(), RDB_WRITE);
  EXPECT_TRUE(db) << "reopen failed";
  if (!db) return {{"<reopen failed>", ""}};
  std::string why;
  EXPECT_EQ(btCheck(db->File()->index, &why), 0) << why;
  EXPECT_EQ(fmemCheck(db->File()->heap, &why), 0) << why;
  std::vector<std::string> names;
  db->ToBeg(nullptr, nullptr);
  while (const char* n = db->RecNameGetNext()) names.emplace_back(n);
  for (const std::string& n : names) {
    RdbData d = db->RecGet(M_USER, n.c_str(), 0);
    s[n] = d ? std::string(reinterpret_cast<const char*>(d.data()), d.size()) : "<unreadable>";
  }
  return s;
}

using killtest::Child;
using killtest::say;

// Runs `body(reportFd)` in a child without reports of failing calls.
template <class F>
void startChild(Child& c, F&& body) {
  killtest::start(c, [&](int fd) {
    ExcSetGuardReports(false);
    body(fd);
  });
}

// Runs the workload from op `from` on an open pair, flushing and reporting every kFlushEvery
// ops, forever or up to `to`.
void workload(cRdb32& db, int fd, int from, int to) {
  for (int i = from; i < to; ++i) {
    apply(db, i);
    if ((i + 1) % kFlushEvery == 0) {
      if (db.Flush() != 0) _exit(7);
      say(fd, i + 1);
    }
  }
}

// A pair that holds the workload's first `ops` ops, flushed and closed.
void makePair(const std::string& base, int ops) {
  RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
  ASSERT_TRUE(db);
  for (int i = 0; i < ops; ++i) apply(*db, i);
  ASSERT_EQ(db->Close(), 0);
}

// A pair whose writer died after changes it never flushed: its journal is hot.
void makeHotPair(const std::string& base, int flushed) {
  Child c;
  startChild(c, [&](int fd) {
    RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
    if (!db) _exit(2);
    workload(*db, fd, 0, flushed);
    workload(*db, -1, flushed, flushed + kFlushEvery - 1);  // never flushed
    _exit(0);
  });
  int last = 0;
  ASSERT_EQ(c.wait(&last), 0);
  ASSERT_EQ(last, flushed);
  ASSERT_EQ(fmapJournalProbe((base + ".NVJ").c_str()), FMAP_JOURNAL_HOT);
}

TEST(RdbKill, KilledWriterLeavesItsLastFlush) {
  std::mt19937 rng(26);
  for (int iter = 0; iter < 120 / kScale; ++iter) {
    SCOPED_TRACE(iter);
    kvtest::TempDir dir;
    std::string base = dir.file("W");
    int last = 0;
    Child c;
    startChild(c, [&](int fd) {
      RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
      if (!db) _exit(2);
      workload(*db, fd, 0, 1 << 30);
    });
    // Some kills land in the creation, most among puts, deletes, renames and flushes.
    if (iter % 4 != 0) {
      ASSERT_TRUE(c.report(&last));
    }
    c.killAfter(static_cast<int>(rng() % 4000), &last);
    State got = reopen(base);
    ASSERT_TRUE(got == stateAfter(last) || got == stateAfter(last + kFlushEvery))
        << "records " << got.size() << " after the flush of op " << last;
  }
}

TEST(RdbKill, KilledCreationLeavesNoPairOrAWholeOne) {
  std::mt19937 rng(27);
  for (int iter = 0; iter < 100 / kScale; ++iter) {
    SCOPED_TRACE(iter);
    kvtest::TempDir dir;
    std::string base = dir.file("C");
    // Every other round creates over a pair that holds records.
    if (iter % 2 == 1) makePair(base, 2 * kFlushEvery);
    const State old = iter % 2 == 1 ? stateAfter(2 * kFlushEvery) : State{};
    int last = -1;
    Child c;
    startChild(c, [&](int fd) {
      for (int round = 0;; ++round) {
        RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
        if (!db) _exit(2);
        workload(*db, -1, 0, 3);
        if (db->Flush() != 0) _exit(7);
        say(fd, round);
        if (db->Close() != 0) _exit(8);
      }
    });
    c.killAfter(static_cast<int>(rng() % 3000), &last);
    State got = reopen(base);
    EXPECT_TRUE(got.empty() || got == stateAfter(3) || (last < 0 && got == old))
        << "records " << got.size();
  }
}

TEST(RdbKill, CreationOverAHotPairNeverReplaysTheOldJournal) {
  std::mt19937 rng(28);
  for (int iter = 0; iter < 60 / kScale; ++iter) {
    SCOPED_TRACE(iter);
    kvtest::TempDir dir;
    std::string base = dir.file("H");
    makeHotPair(base, 2 * kFlushEvery);
    int last = -1;
    Child c;
    startChild(c, [&](int fd) {
      RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
      if (!db) _exit(2);
      workload(*db, -1, 0, 3);
      if (db->Flush() != 0) _exit(7);
      say(fd, 1);
      db.reset();
      pause();
    });
    c.killAfter(static_cast<int>(rng() % 1200), &last);
    State got = reopen(base);
    // The old pair at its last flush, or the new one empty or with its three ops.
    EXPECT_TRUE(got == stateAfter(2 * kFlushEvery) || got.empty() || got == stateAfter(3))
        << "records " << got.size();
  }
}

TEST(RdbKill, KilledCompactionKeepsEveryRecord) {
  std::mt19937 rng(29);
  for (int iter = 0; iter < 50 / kScale; ++iter) {
    SCOPED_TRACE(iter);
    kvtest::TempDir dir;
    std::string base = dir.file("K");
    makePair(base, 3 * kFlushEvery);
    int last = 3 * kFlushEvery;
    Child c;
    startChild(c, [&](int fd) {
      // Each round appends a flush's worth of ops and closes with compaction.
      for (int from = 3 * kFlushEvery;; from += kFlushEvery) {
        RdbPtr db = cRdb32::New(base.c_str(), RDB_WRITE, 1);
        if (!db) _exit(2);
        workload(*db, -1, from, from + kFlushEvery);
        if (db->Close() != 0) _exit(8);
        say(fd, from + kFlushEvery);
      }
    });
    c.killAfter(static_cast<int>(rng() % 6000), &last);
    State got = reopen(base);
    EXPECT_TRUE(got == stateAfter(last) || got == stateAfter(last + kFlushEvery))
        << "records " << got.size() << " after op " << last;
  }
}

TEST(RdbKill, FileSpaceRunningOutLeavesTheLastFlush) {
  std::mt19937 rng(30);
  for (int iter = 0; iter < 32 / (2 * kScale - 1); ++iter) {
    SCOPED_TRACE(iter);
    kvtest::TempDir dir;
    std::string base = dir.file("F");
    // From no space at all (creation fails) to 2 MB (fails among the writes).
    rlim_t limit = iter % 8 == 0 ? static_cast<rlim_t>(iter * 400) : rng() % (2u << 20);
    SCOPED_TRACE(limit);
    int last = 0;
    Child c;
    startChild(c, [&](int fd) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit rl{limit, limit};
      if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(9);
      RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
      if (!db) _exit(0);
      for (int i = 0;; ++i) {
        int code = excRun([&] {
          apply(*db, i);
          if ((i + 1) % kFlushEvery == 0) {
            db->Flush();
            say(fd, i + 1);
          }
        });
        if (code != 0) _exit(0);  // out of space: ends as a killed writer would
      }
    });
    ASSERT_EQ(c.wait(&last), 0);
    State got = reopen(base);
    EXPECT_TRUE(got == stateAfter(last) || got == stateAfter(last + kFlushEvery))
        << "records " << got.size() << " after op " << last;
  }
}

TEST(RdbKill, UnfinishedCreationIsNoPairAndADamagedPairStaysAnError) {
  kvtest::TempDir dir;
  std::string base = dir.file("U");
  // Both files there and empty, as a creation killed before writing them leaves them.
  kvtest::writeFile(base + ".NVD", "");
  kvtest::writeFile(base + ".NVX", "");
  EXPECT_EQ(excRun([&] { cRdb32::New(base.c_str(), RDB_READ); }), ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(reopen(base).empty());
  // A journal that marks the creation unfinished wins over files that look whole.
  makePair(base, kFlushEvery);
  {
    FMapJournal* j = fmapJournalCreate((base + ".NVJ").c_str(), 0, FMAP_JOURNAL_CREATING);
    ASSERT_NE(j, nullptr);
    fmapJournalClose(j, false);
  }
  EXPECT_EQ(excRun([&] { cRdb32::New(base.c_str(), RDB_READ); }), ERR_FILE_NOT_FOUND);
  EXPECT_TRUE(reopen(base).empty());
  EXPECT_FALSE(kvtest::fileExists(base + ".NVJ"));
  // A pair that holds records and has lost its index is damage, not a pair to create anew.
  makePair(base, kFlushEvery);
  kvtest::writeFile(base + ".NVX", "");
  EXPECT_EQ(excRun([&] { cRdb32::New(base.c_str(), RDB_WRITE); }), ERR_INVDATA);
  EXPECT_EQ(excRun([&] { cRdb32::New(base.c_str(), RDB_READ); }), ERR_INVDATA);
  EXPECT_GT(kvtest::readFile(base + ".NVD").size(), 40u);
}

// The second opener of a pair whose journal is being written back waits for none of it: it is
// refused, and it never reads the pair half put back.
TEST(RdbKill, RecoveryHoldsThePairUntilItIsDone) {
  for (int mode : {RDB_READ, RDB_WRITE}) {
    SCOPED_TRACE(mode);
    kvtest::TempDir dir;
    std::string base = dir.file("R");
    makeHotPair(base, 2 * kFlushEvery);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      fmapJournalSetHook([] { raise(SIGSTOP); });
      RdbPtr db = cRdb32::New(base.c_str(), mode);
      _exit(db ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    // Stopped with the pair's locks held, before writing a byte back.
    for (int other : {RDB_READ, RDB_READ_UNMAPPED, RDB_WRITE, RDB_CREATE})
      EXPECT_EQ(excRun([&] { cRdb32::New(base.c_str(), other); }), ERR_SHARING) << other;
    EXPECT_EQ(btCompact(base.c_str(), &rdbKeyType), ERR_SHARING);
    EXPECT_EQ(fmapJournalProbe((base + ".NVJ").c_str()), FMAP_JOURNAL_HOT);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(reopen(base), stateAfter(2 * kFlushEvery));
  }
}

}  // namespace
