// Power cuts at thousands of points of a run of puts, deletes, flushes, compactions and closes
// (see tests/support/powercut.h for what a cut leaves on the disk). Every such disk opens, after
// the journal puts it back, to exactly the records of the last flush or close that finished, or
// of the one under way; never a pair that fails its check, never a record half old, half new.
//
//   KV_POWERCUT_RUNS=n   runs of the workload, each with its own seed (default 4; 2 under the
//                        sanitizers)
//   KV_POWERCUT_CUTS=n   random cut points of each run, besides those around every flush and
//                        close (default 600; 250 under the sanitizers)
// For a longer search: KV_POWERCUT_RUNS=200 KV_POWERCUT_CUTS=5000 test_lib_db --gtest_filter='*PowerCut.*'
// (KV_POWERCUT_KEEP=folder keeps the first failing disk there.)
//
// A pair replaced whole (a mission saved over its old version) is cut at every point of the
// replacement, each several times: every disk opens as the old pair or the new one, whole, and
// nothing of the replacement is left beside the pair once it has opened. The intent and copies of
// that replacement, put back after a newer save, are stale: every disk cut while an open removes
// them opens as the newer pair.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "tests/lib/db/dbtest.h"
#include "tests/support/powercut.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;
using State = std::map<std::string, std::string>;

int envOr(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A finished flush or close: the state it made last, and the events it took.
struct Checkpoint {
  size_t from, to;
  bool exists;
  State state;
};

std::string nameOf(uint32_t i) { return "REC" + std::to_string(i % 90); }

// Records carry their length, so that a record read back is compared whole.
std::string dataOf(std::mt19937& rng) {
  // Mostly small, some across pages.
  size_t n = rng() % 10 == 0 ? 3000 + rng() % 9000 : 1 + rng() % 700;
  std::string d(4 + n, '\0');
  kv::putU32(reinterpret_cast<unsigned char*>(d.data()), static_cast<uint32_t>(n));
  char c = static_cast<char>('a' + rng() % 26);
  for (size_t k = 4; k < d.size(); ++k) d[k] = static_cast<char>(c + k % 7);
  return d;
}

// Runs the workload on the pair `base`, recording; the checkpoints it made, the first one the
// pair not existing yet.
std::vector<Checkpoint> runWorkload(const std::string& base, kvtest::PowerCut& rec,
                                    uint32_t seed, int ops) {
  std::mt19937 rng(seed);
  std::vector<Checkpoint> cps{{0, 0, false, {}}};
  State model;
  DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
  EXPECT_NE(db, nullptr);
  if (db == nullptr) return cps;
  auto checkpoint = [&](auto&& step) {
    size_t from = rec.events();
    EXPECT_EQ(step(), 0);
    cps.push_back({from, rec.events(), true, model});
  };
  auto reopen = [&] {
    db = dbFileInit(base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0);
    EXPECT_NE(db, nullptr);
  };
  for (int op = 0; op < ops && db != nullptr; ++op) {
    uint32_t r = rng() % 100;
    std::string name = nameOf(rng());
    Bytes key = recKey(1, name);
    if (r < 55) {
      std::string d = dataOf(rng);
      EXPECT_GE(dbRecReplace(db, key.data(), d.data(), static_cast<uint32_t>(d.size())), 0);
      model[name] = d;
    } else if (r < 75) {
      int code = dbRecDel(db, key.data());
      EXPECT_EQ(code, model.erase(name) != 0 ? 0 : ERR_NOTFOUND);
    } else if (r < 90) {
      checkpoint([&] { return dbFlush(db); });
    } else {
      checkpoint([&] { return dbClose(db); });
      // Every other close is followed by a compaction of the index.
      if (r % 2 == 0) {
        EXPECT_EQ(btCompact(base.c_str(), &kRecKey), 0);
      }
      reopen();
    }
  }
  if (db != nullptr) checkpoint([&] { return dbClose(db); });
  return cps;
}

// The records of the pair at `base` as a reader sees them (the journal put back first) and a
// problem its checks found, or "absent" when the pair does not exist. With `writer`, a writer's
// open must take the pair too.
std::string readPair(const std::string& base, State* out, bool writer) {
  std::string problem;
  int code = excRun([&] {
    DbFile* db = dbOpen(base.c_str(), &kRecKey, 0);
    struct Closer {
      DbFile* db;
      ~Closer() { dbClose(db); }
    } closer{db};
    Bytes kb(BT_MAX_KEY + 8);
    btToBeg(db->index, nullptr, nullptr);
    int32_t at;
    while ((at = dbRecGetNext(db, kb.data(), nullptr, 0)) > 0) {
      unsigned char len[4];
      std::string name = recName(kb.data());
      if (dbDataRead(db->heap, at, len, 4) != at) {
        (*out)[name] = "<unreadable>";
        continue;
      }
      std::string d(4 + kv::getU32(len), '\0');
      if (d.size() > (1u << 20) || dbDataRead(db->heap, at, d.data(), static_cast<uint32_t>(d.size())) != at)
        d = "<unreadable>";
      (*out)[name] = d;
    }
    std::string why;
    if (btCheck(db->index, &why) != 0) problem = "index: " + why;
    else if (fmemCheck(db->heap, &why) != 0) problem = "heap: " + why;
  });
  if (code == ERR_FILE_NOT_FOUND) return "absent";
  if (code != 0) return "the open or a read raised " + std::to_string(code);
  if (writer && problem.empty()) {
    code = excRun([&] {
      DbFile* db = dbFileInit(base.c_str(), &kRecKey, 0, DB_WRITE, 0, 0);
      if (dbClose(db) != 0) problem = "the writer's close failed";
    });
    if (code != 0) return "the writer's open raised " + std::to_string(code);
  }
  return problem;
}

std::string describe(const State& s) {
  std::string out = std::to_string(s.size()) + " records";
  size_t bytes = 0;
  for (const auto& [k, v] : s) bytes += k.size() + v.size() * 31;
  return out + " (sum " + std::to_string(bytes) + ")";
}

// Under the sanitizers, which look for faults of memory rather than of order, a smaller search.
#ifdef KV_SANITIZED
constexpr int kDefaultRuns = 2, kDefaultCuts = 250;
#else
constexpr int kDefaultRuns = 4, kDefaultCuts = 600;
#endif

// One case for each run of the workload (its own seed), so that ctest spreads them.
class PowerCut : public ::testing::TestWithParam<int> {};

TEST_P(PowerCut, EveryCutOpensToTheLastFlushWhole) {
  const int run = GetParam(), cutsPerRun = envOr("KV_POWERCUT_CUTS", kDefaultCuts);
  int failures = 0;
  {
    kvtest::TempDir work, disks;
    const std::string base = work.file("P");
    std::vector<Checkpoint> cps;
    kvtest::PowerCut rec(work.path());
    cps = runWorkload(base, rec, 1000 + static_cast<uint32_t>(run), 140);
    rec.stop();
    const size_t n = rec.events();
    ASSERT_GT(cps.size(), 3u);
    // Random cuts, and those on both sides of every checkpoint's start and end.
    std::mt19937 rng(77 + static_cast<uint32_t>(run));
    std::vector<size_t> cuts;
    for (int i = 0; i < cutsPerRun; ++i) cuts.push_back(rng() % (n + 1));
    for (const Checkpoint& c : cps)
      for (size_t at : {c.from, c.to})
        for (size_t d : {size_t{0}, size_t{1}})
          if (at + d <= n) cuts.push_back(at + d);
    std::sort(cuts.begin(), cuts.end());
    size_t k = 0, tried = 0;
    for (size_t cut : cuts) {
      while (k + 1 < cps.size() && cps[k + 1].to <= cut) ++k;
      std::mt19937 kept = rng;  // the same subset again, for KV_POWERCUT_KEEP
      rec.disk(cut, rng, disks.path());
      State got;
      std::string problem = readPair(disks.file("P"), &got, ++tried % 8 == 0);
      bool absent = problem == "absent";
      if (absent) problem.clear();
      // The last finished checkpoint, or the one under way at the cut.
      auto matches = [&](const Checkpoint& c) {
        return absent ? !c.exists : c.exists && got == c.state;
      };
      bool ok = problem.empty() &&
                (matches(cps[k]) || (k + 1 < cps.size() && cps[k + 1].from < cut &&
                                     matches(cps[k + 1])));
      if (!ok) {
        // KV_POWERCUT_KEEP=folder keeps the first failing disk there, as the cut left it.
        if (const char* keep = std::getenv("KV_POWERCUT_KEEP"); keep != nullptr && failures == 0) {
          std::error_code ec;
          std::filesystem::remove_all(keep, ec);
          rec.disk(cut, kept, keep);
        }
        ADD_FAILURE() << "cut " << cut << " of " << n << ": "
                      << (problem.empty() ? absent ? "absent" : describe(got) : problem)
                      << "; the last finished checkpoint " << k << " holds "
                      << describe(cps[k].state) << "\nthe events before the cut:\n"
                      << rec.describe(cut > 40 ? cut - 40 : 0, cut);
        if (++failures >= 3) break;
      }
    }
  }
}

// A pair at `base` holding `records` of `seed`, closed.
State writePair(const std::string& base, uint32_t seed, int records) {
  std::mt19937 rng(seed);
  State s;
  DbFile* db = dbCreate(base.c_str(), &kRecKey, 0);
  EXPECT_NE(db, nullptr);
  if (db == nullptr) return s;
  for (int i = 0; i < records; ++i) {
    std::string name = nameOf(rng()), d = dataOf(rng);
    Bytes key = recKey(1, name);
    EXPECT_GE(dbRecReplace(db, key.data(), d.data(), static_cast<uint32_t>(d.size())), 0);
    s[name] = d;
  }
  EXPECT_EQ(dbClose(db), 0);
  return s;
}

// The names in a folder other than the pair's two files and its journal (a reader that put the
// journal back leaves it empty).
std::vector<std::string> besidesPair(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    std::string n = e.path().filename().string();
    if (n != "P.NVD" && n != "P.NVX" && n != "P.NVJ") out.push_back(n);
  }
  return out;
}

TEST(PowerCutReplace, EveryCutOpensAsTheOldPairOrTheNewWithNothingLeftBeside) {
  enum Old { kNone, kClosed, kWriterDied };
  struct Case {
    const char* what;
    Old old;
  } cases[] = {{"a new pair", kNone},
               {"over a pair", kClosed},
               {"over a pair whose writer died with changes in its journal", kWriterDied}};
  constexpr int kDisksPerCut = 4;
  std::mt19937 rng(4242);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kvtest::TempDir work, from, disks;
    const std::string target = work.file("P"), source = from.file("N");
    State oldState;
    if (c.old != kNone) oldState = writePair(target, 11, 40);
    if (c.old == kWriterDied) {
      // Changes that were never flushed: the journal puts the pair back to its last close.
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        DbFile* db = dbFileInit(target.c_str(), &kRecKey, 0, DB_WRITE, 0, 0);
        if (db == nullptr) _exit(2);
        std::mt19937 r(5);
        for (int i = 0; i < 30; ++i) {
          std::string d = dataOf(r);
          Bytes key = recKey(1, nameOf(r()));
          if (dbRecReplace(db, key.data(), d.data(), static_cast<uint32_t>(d.size())) < 0) _exit(3);
        }
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      ASSERT_TRUE(kvtest::fileExists(work.file("P.NVJ")));
    }
    const State newState = writePair(source, 12, 60);
    ASSERT_NE(newState, oldState);

    kvtest::PowerCut rec(work.path());
    bool renamed = false;
    ASSERT_EQ(dbReplacePair(dbPath(source.c_str(), "NVX").c_str(),
                            dbPath(source.c_str(), "NVD").c_str(), (target + ".NVX").c_str(),
                            (target + ".NVD").c_str(), &renamed),
              0);
    EXPECT_TRUE(renamed);
    rec.stop();
    const size_t n = rec.events();
    ASSERT_GT(n, 10u);
    // Once it returned, the new pair opens, alone.
    State got;
    ASSERT_EQ(readPair(target, &got, true), "");
    EXPECT_EQ(got, newState);
    EXPECT_TRUE(besidesPair(work.path()).empty());

    int failures = 0;
    size_t olds = 0, news = 0;
    // The intent and its copies as the last disk that held all three had them: what a backup
    // taken during the save would bring back later.
    std::map<std::string, std::string> stale;
    for (size_t cut = 0; cut <= n && failures < 3; ++cut) {
      for (int k = 0; k < kDisksPerCut; ++k) {
        rec.disk(cut, rng, disks.path());
        if (k == 0) {
          std::map<std::string, std::string> found;
          for (const std::string& name : besidesPair(disks.path()))
            found[name] = kvtest::readFile(disks.file(name));
          if (found.size() == 3 && found.count("P.NVR") != 0) stale = found;
        }
        got.clear();
        std::string problem = readPair(disks.file("P"), &got, k % 2 == 1);
        const bool absent = problem == "absent";
        const bool isOld = c.old == kNone ? absent : problem.empty() && got == oldState;
        const bool isNew = problem.empty() && got == newState;
        olds += isOld;
        news += isNew;
        // An absent pair has nothing opened beside it to clear up.
        std::vector<std::string> left = absent ? std::vector<std::string>{} : besidesPair(disks.path());
        if ((!isOld && !isNew) || !left.empty()) {
          std::string names;
          for (const std::string& l : left) names += " " + l;
          ADD_FAILURE() << "cut " << cut << " of " << n << ": "
                        << (problem.empty() ? describe(got) : problem) << "; left beside:" << names
                        << "\nthe events before the cut:\n"
                        << rec.describe(cut > 40 ? cut - 40 : 0, cut);
          ++failures;
          break;
        }
      }
    }
    // Both versions were seen: the cuts did cover the replacement.
    EXPECT_GT(olds, 0u);
    EXPECT_GT(news, 0u);
    std::printf("[ replace  ] %s: %zu cut points, %d disks each; %zu opened as the old pair, %zu as the new\n",
                c.what, n + 1, kDisksPerCut, olds, news);

    // A newer save, then the interrupted save's intent and copies put back: the next open
    // removes them without touching the pair, at whatever point the power goes.
    ASSERT_EQ(stale.size(), 3u) << "no disk held the intent with both copies";
    const std::string& staleIntent = stale["P.NVR"];
    ASSERT_TRUE(db_internal::intentParse(reinterpret_cast<const unsigned char*>(staleIntent.data()),
                                         staleIntent.size(), "P.NVD", "P.NVX", nullptr));
    const std::string newer = from.file("M");
    const State newerState = writePair(newer, 13, 30);
    ASSERT_EQ(dbReplacePair(dbPath(newer.c_str(), "NVX").c_str(), dbPath(newer.c_str(), "NVD").c_str(),
                            (target + ".NVX").c_str(), (target + ".NVD").c_str()),
              0);
    for (const auto& [name, bytes] : stale) kvtest::writeFile(work.file(name), bytes);
    kvtest::PowerCut opening(work.path());
    got.clear();
    ASSERT_EQ(readPair(target, &got, false), "");
    opening.stop();
    EXPECT_EQ(got, newerState);
    EXPECT_TRUE(besidesPair(work.path()).empty());
    for (size_t cut = 0; cut <= opening.events() && failures < 3; ++cut) {
      for (int k = 0; k < kDisksPerCut; ++k) {
        opening.disk(cut, rng, disks.path());
        got.clear();
        std::string problem = readPair(disks.file("P"), &got, k % 2 == 1);
        std::vector<std::string> left = besidesPair(disks.path());
        if (!problem.empty() || got != newerState || !left.empty()) {
          ADD_FAILURE() << "stale intent, cut " << cut << " of " << opening.events() << ": "
                        << (problem.empty() ? describe(got) : problem) << ", " << left.size()
                        << " files left beside";
          ++failures;
          break;
        }
      }
    }
    std::printf("[ replace  ] %s, then a stale intent: %zu cut points of the open that removes it\n",
                c.what, opening.events() + 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, PowerCut,
                         ::testing::Range(0, envOr("KV_POWERCUT_RUNS", kDefaultRuns)));

}  // namespace
