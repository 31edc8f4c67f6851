// Many openers of one pair at once, over what compactions that died left beside it: for each
// round, readers (each open clears up the pair's leftover temporaries) and two to four
// compactions of the index start together in processes of their own, while a planter keeps
// leaving a dead compaction's temporary (an older index, unlocked) under the first temporary
// name whenever it is free; now and then one compaction is killed part-way. After the round the pair is
// opened and every record read back. Counted:
//   lost temporaries   compactions whose temporary lost its last name (removed by someone else)
//                      before they synced it, or that failed for want of it;
//   foreign renames    compactions that reported success after losing their temporary: what
//                      they renamed over the index was not theirs;
//   mixed pairs        pairs that opened, but whose index no longer matched their heap;
//   pairs not opening  pairs that no reader could open after the round.
// The goal is 0 of each. Compactions and readers that found the pair held at that moment (by a
// compaction in its last steps) are counted apart, by the code they gave: they lose nothing. A broken pair is put back before
// the next round. The folder: KV_BENCH_DIR, else TMPDIR, else /tmp (a disk's syncs widen the
// windows a memory file system closes at once). KV_RACE_VERBOSE=1 prints each failed compaction.
//   bench_pair_race [--rounds=400] [--readers=3] [--seed=1]  (Google Benchmark options ignored)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/db/bt.h"
#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "lib/rdb/rdb.h"
#include "platform/filesync.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 300;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "bench_pair_race: %s\n", what.c_str());
  std::exit(1);
}

std::string record(int i) { return "record " + std::to_string(i) + std::string(20 + i % 50, '*'); }
std::string recName(int i) {
  char n[16];
  std::snprintf(n, sizeof n, "R%03d", i);
  return n;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) die("cannot write " + path);
}

// A pair of `count` records, as its two files' bytes.
void makePair(const std::string& base, int first, int count) {
  RdbPtr db = cRdb32::New(base.c_str(), RDB_CREATE);
  if (!db) die("cannot create " + base);
  for (int i = first; i < first + count; ++i) {
    const std::string r = record(i);
    db->RecPut(M_ANY, recName(i).c_str(), r.data(), r.size(), nullptr, 0);
  }
  if (db->Close() != 0) die("cannot close " + base);
}

enum class PairIs { Whole, Mixed, NotOpening, Busy };

PairIs check(const std::string& base) {
  PairIs is = PairIs::NotOpening;
  const int code = excRun([&] {
    RdbPtr db = cRdb32::New(base.c_str(), RDB_READ);
    if (!db) return;
    is = PairIs::Mixed;
    int seen = 0;
    db->ToBeg(nullptr, nullptr);
    while (db->RecNameGetNext() != nullptr) ++seen;
    if (seen != kRecords) return;
    for (int i = 0; i < kRecords; ++i) {
      RdbData d = db->RecGet(M_ANY, recName(i).c_str(), 0);
      if (std::string(reinterpret_cast<const char*>(d.data()), d.size()) != record(i)) return;
    }
    is = PairIs::Whole;
  });
  if (code == ERR_SHARING) return PairIs::Busy;
  return code == 0 ? is : code == ERR_INVDATA || code == ERR_FILE_NOT_FOUND ? PairIs::NotOpening
                                                                              : PairIs::Mixed;
}

// What a compaction's process saw of its own temporary (found as the file it syncs).
int g_lostAtSync = 0, g_temp = -1;
int watchOwnTemporary(const kv::FileEventInfo& e) {
  if (e.kind != kv::FileEvent::SyncFile) return 0;
  struct stat st {};
  if (::fstat(e.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (st.st_nlink == 0) g_lostAtSync = 1;
    if (g_temp < 0) g_temp = ::dup(e.fd);
  }
  return 0;
}

// Exit status of a compaction's process.
enum : int { kLost = 1, kSucceeded = 2, kSharing = 4, kNotOpened = 8, kFailed = 16 };

int compaction(const std::string& base) {
  kv::fileSetEventHook(watchOwnTemporary);
  const int code = btCompact(base.c_str(), &rdbKeyType);
  struct stat st {};
  const bool goneAtEnd = g_temp >= 0 && ::fstat(g_temp, &st) == 0 && st.st_nlink == 0;
  int status = code == 0             ? kSucceeded
               : code == ERR_SHARING ? kSharing
               : code == ERR_OPEN    ? kNotOpened
                                     : kFailed;
  if (code != 0 && std::getenv("KV_RACE_VERBOSE") != nullptr)
    std::fprintf(stderr, "compaction: %d %s\n", code, DbLastRefusal().c_str());
  // A compaction that failed with its temporary gone lost it; one that succeeded may have
  // renamed it and seen it replaced since, so only what it saw before its sync counts then.
  if (g_lostAtSync != 0 || ((status & kFailed) != 0 && goneAtEnd)) status |= kLost;
  return status;
}

int reader(const std::string& base, int opens) {
  int refused = 0;
  for (int i = 0; i < opens; ++i) {
    const int code = excRun([&] {
      RdbPtr db = cRdb32::New(base.c_str(), RDB_READ);
      if (!db) EXC_THROW(ERR_OPEN);
    });
    if (code == ERR_SHARING) ++refused;
  }
  return refused;
}

// Leaves a dead compaction's temporary (an older index, nobody holding it) under the first
// temporary name of the index whenever it is free, until told to stop: the name every clean-up
// and every new temporary goes for first.
int planter(const std::string& index, const std::string& older, int stopFd) {
  ::fcntl(stopFd, F_SETFL, O_NONBLOCK);
  const std::string first = fmap_internal::tempName(index, 0);
  for (;;) {
    char c;
    if (::read(stopFd, &c, 1) == 0) return 0;  // the round is over
    const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      const ssize_t w = ::write(fd, older.data(), older.size());
      ::close(fd);
      if (w != static_cast<ssize_t>(older.size())) return 1;
    }
    ::usleep(200);
  }
}

struct Totals {
  long rounds = 0, compactions = 0, kills = 0, lost = 0, foreign = 0, mixed = 0, notOpening = 0;
  long compactionsRefused = 0, compactionsNotOpened = 0, compactionsFailed = 0;
  long readersRefused = 0, readerOpens = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 400, readers = 3;
  unsigned seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--rounds=", 0) == 0) rounds = std::atoi(a.c_str() + 9);
    else if (a.rfind("--readers=", 0) == 0) readers = std::atoi(a.c_str() + 10);
    else if (a.rfind("--seed=", 0) == 0) seed = static_cast<unsigned>(std::atoi(a.c_str() + 7));
    else if (a.rfind("--benchmark_", 0) != 0) die("unknown option " + a);
  }
  if (std::getenv("KV_STRING") == nullptr) {
    const fs::path beside = fs::canonical("/proc/self/exe").parent_path() / "kv_string.txt";
    ::setenv("KV_STRING", beside.c_str(), 1);
  }
  ExcSetGuardReports(false);
  std::string root = "/tmp";
  for (const char* var : {"KV_BENCH_DIR", "TMPDIR"})
    if (const char* v = std::getenv(var); v != nullptr && *v != '\0') {
      root = v;
      break;
    }
  std::string tmpl = root + "/kv-pair-race-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) die("cannot make a folder in " + root);
  const std::string dir = tmpl, base = dir + "/P", index = base + ".NVX";
  struct Remove {
    std::string dir;
    ~Remove() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } remove{dir};

  makePair(dir + "/OLD", 1000, kRecords / 2);
  const std::string older = readAll(dir + "/OLD.NVX");
  makePair(base, 0, kRecords);
  const std::string heap = readAll(base + ".NVD"), whole = readAll(index);

  std::mt19937 rng(seed);
  Totals t;
  const auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < rounds; ++round) {
    ++t.rounds;
    int go[2], stop[2];
    if (::pipe(go) != 0 || ::pipe(stop) != 0) die("pipe");
    const int compactions = 2 + static_cast<int>(rng() % 3);
    std::vector<pid_t> compactors, readerPids;
    auto spawn = [&](auto&& body) {
      const pid_t pid = ::fork();
      if (pid < 0) die("fork");
      if (pid == 0) {
        ::close(go[1]);
        ::close(stop[1]);
        char c;
        if (::read(go[0], &c, 1) != 0) ::_exit(99);
        ::_exit(body());
      }
      return pid;
    };
    const int opens = 4;
    for (int i = 0; i < readers; ++i) readerPids.push_back(spawn([&] { return reader(base, opens); }));
    for (int i = 0; i < compactions; ++i) compactors.push_back(spawn([&] { return compaction(base); }));
    const pid_t plant = spawn([&] { return planter(index, older, stop[0]); });
    ::close(go[0]);
    ::close(stop[0]);
    ::close(go[1]);  // all start together
    // One round in four, one compaction is killed part-way.
    if (rng() % 4 == 0) {
      ::usleep(static_cast<useconds_t>(rng() % 4000));
      ::kill(compactors[rng() % compactors.size()], SIGKILL);
    }
    for (pid_t pid : readerPids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      t.readerOpens += opens;
      if (WIFEXITED(status)) t.readersRefused += WEXITSTATUS(status);
    }
    for (pid_t pid : compactors) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ++t.compactions;
      if (!WIFEXITED(status)) {
        ++t.kills;
        continue;
      }
      const int s = WEXITSTATUS(status);
      if ((s & kLost) != 0) ++t.lost;
      if ((s & kLost) != 0 && (s & kSucceeded) != 0) ++t.foreign;
      if ((s & kSharing) != 0) ++t.compactionsRefused;
      if ((s & kNotOpened) != 0) ++t.compactionsNotOpened;
      if ((s & kFailed) != 0) ++t.compactionsFailed;
    }
    ::close(stop[1]);
    ::waitpid(plant, nullptr, 0);
    PairIs is = PairIs::Busy;
    for (int tries = 0; is == PairIs::Busy && tries < 100; ++tries) is = check(base);
    if (is == PairIs::Mixed) ++t.mixed;
    if (is == PairIs::NotOpening || is == PairIs::Busy) ++t.notOpening;
    if (is != PairIs::Whole) {
      writeAll(base + ".NVD", heap);
      writeAll(index, whole);
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld rounds in %.1f s: %ld compactions (%ld killed), %ld reader opens, %d records\n",
              t.rounds, seconds, t.compactions, t.kills, t.readerOpens, kRecords);
  std::printf("%-44s %8s\n", "", "count");
  std::printf("%-44s %8ld\n", "lost temporaries", t.lost);
  std::printf("%-44s %8ld\n", "foreign renames", t.foreign);
  std::printf("%-44s %8ld\n", "mixed pairs", t.mixed);
  std::printf("%-44s %8ld\n", "pairs not opening", t.notOpening);
  std::printf("%-44s %8ld\n", "compactions refused: Sharing violation (32)", t.compactionsRefused);
  std::printf("%-44s %8ld\n", "compactions failed: index not opened (-10)", t.compactionsNotOpened);
  std::printf("%-44s %8ld\n", "compactions failed otherwise", t.compactionsFailed);
  std::printf("%-44s %8ld\n", "reader opens refused (Sharing violation)", t.readersRefused);
  std::printf("goal: 0 lost temporaries, foreign renames, mixed pairs and pairs not opening\n");
  return 0;
}
