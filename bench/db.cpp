// The database pair beside SQLite and LMDB, on the same keys in the same order and from the same
// run: inserts into a new pair (sequential and random order) and into an existing one, point
// lookups (hits and misses), full in-order scans, deleting half of the keys, and compaction.
//
// Every row starts from its own copy of data each engine built, closed and opened again before
// the clock starts (the build and the copy are not timed), so that every engine reads what its
// files hold and our journal does its real work; writes end with each engine's commit (our
// flush). Each run works in a folder of its own and removes it, so repetitions
// (--benchmark_repetitions=N) start alike; the table at the end gives the best run of each row.
//
// Peers: SQLite with a WITHOUT ROWID table keyed by TEXT (binary collation: the same byte order
// as key type 7), WAL journal with synchronous off (safe when the process dies, not when the
// machine does; ours runs without its syncs too), prepared statements; LMDB with MDB_NOSYNC and
// its default compare (bytes, shorter first: again the same order). Bulk operations run inside
// one transaction for the peers. Our compaction rebuilds the index only (the heap keeps its free
// blocks); the peers rewrite everything, as the row's name says.
//   bench_db [--sizes=100000,1000000] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <lmdb.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kValue = 32;

std::string workDir() {
  static std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    std::string base = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/kvbench-XXXXXX";
    std::vector<char> b(base.begin(), base.end());
    b.push_back('\0');
    if (mkdtemp(b.data()) == nullptr) std::abort();
    return std::string(b.data());
  }();
  return dir;
}

using benchpeers::die;

// --- the engines ---------------------------------------------------------------------------

class Engine {
 public:
  virtual ~Engine() = default;
  virtual void create(const std::string& dir) = 0;
  virtual void open(const std::string& dir) = 0;
  virtual void close() = 0;
  virtual void begin() {}
  virtual void beginRead() { begin(); }
  virtual void commit() {}
  virtual void put(const std::string& key, const void* value) = 0;
  virtual bool get(const std::string& key, void* value) = 0;
  virtual void del(const std::string& key) = 0;
  // Visits every record in key order, reading its key, and with `data` its value too.
  virtual size_t scan(uint64_t* sum, bool data) = 0;
  // Compacts (timed); the engine may be closed afterwards.
  virtual void compact(const std::string& dir) = 0;
};

class Ours : public Engine {
 public:
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    base_ = dir + "/bench";
    db_ = dbCreate(base_.c_str(), btKeyTypeOf(7), 0);
    if (db_ == nullptr) die("dbCreate");
  }
  void open(const std::string& dir) override {
    base_ = dir + "/bench";
    db_ = dbFileInit(base_.c_str(), btKeyTypeOf(7), 0, DB_WRITE, 0, 0);
    if (db_ == nullptr) die("dbFileInit");
  }
  void close() override {
    if (db_ != nullptr && dbClose(db_) != 0) die("dbClose");
    db_ = nullptr;
  }
  // A flush: what was written survives the process dying, as a peer's commit does.
  void commit() override {
    if (dbFlush(db_) != 0) die("dbFlush");
  }
  void put(const std::string& key, const void* value) override {
    if (dbRecPut(db_, const_cast<char*>(key.c_str()), value, kValue) < 0) die("dbRecPut");
  }
  bool get(const std::string& key, void* value) override {
    return dbRecGet(db_, const_cast<char*>(key.c_str()), value, kValue) > 0;
  }
  void del(const std::string& key) override {
    if (dbRecDel(db_, const_cast<char*>(key.c_str())) != 0) die("dbRecDel");
  }
  size_t scan(uint64_t* sum, bool data) override {
    char key[BT_MAX_KEY + 8];
    unsigned char value[kValue] = {};
    size_t n = 0;
    btToBeg(db_->index, nullptr, nullptr);
    int32_t at;
    while ((at = dbRecGetNext(db_, key, data ? value : nullptr, kValue)) > 0) {
      *sum += value[0] + static_cast<unsigned char>(key[3]) + static_cast<uint32_t>(at);
      ++n;
    }
    return n;
  }
  // Compaction runs when the pair is closed, as the media database does it.
  void compact(const std::string&) override {
    close();
    if (btCompact(base_.c_str(), btKeyTypeOf(7)) != 0) die("btCompact");
  }

 private:
  std::string base_;
  DbFile* db_ = nullptr;
};

class Sqlite : public Engine, private benchpeers::SqliteConn {
 public:
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    fs::remove(dir + "/bench.sqlite");
    open(dir);
    exec("CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID");
  }
  void open(const std::string& dir) override {
    if (sqlite3_open((dir + "/bench.sqlite").c_str(), &db) != SQLITE_OK) die("sqlite3_open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA cache_size=-1048576");  // 1 GiB: the whole table stays cached
    exec("PRAGMA mmap_size=4294967296");
  }
  void close() override {
    for (sqlite3_stmt* s : {put_, get_, del_})
      if (s != nullptr) sqlite3_finalize(s);
    put_ = get_ = del_ = nullptr;
    if (sqlite3_close(db) != SQLITE_OK) die("sqlite3_close");
    db = nullptr;
  }
  void begin() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void put(const std::string& key, const void* value) override {
    sqlite3_stmt* s = prepared(&put_, "INSERT INTO kv(k, v) VALUES(?, ?)");
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, value, kValue, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(s);
  }
  bool get(const std::string& key, void* value) override {
    sqlite3_stmt* s = prepared(&get_, "SELECT v FROM kv WHERE k = ?");
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    bool found = sqlite3_step(s) == SQLITE_ROW;
    if (found) std::memcpy(value, sqlite3_column_blob(s, 0), kValue);
    sqlite3_reset(s);
    return found;
  }
  void del(const std::string& key) override {
    sqlite3_stmt* s = prepared(&del_, "DELETE FROM kv WHERE k = ?");
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) die("sqlite delete");
    sqlite3_reset(s);
  }
  size_t scan(uint64_t* sum, bool data) override {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, data ? "SELECT k, v FROM kv ORDER BY k" : "SELECT k FROM kv ORDER BY k",
                       -1, &s, nullptr);
    size_t n = 0;
    unsigned char value[kValue] = {};
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* k = sqlite3_column_text(s, 0);
      if (data) std::memcpy(value, sqlite3_column_blob(s, 1), kValue);
      *sum += value[0] + k[3];
      ++n;
    }
    sqlite3_finalize(s);
    return n;
  }
  void compact(const std::string&) override { exec("VACUUM"); }

 private:
  sqlite3_stmt *put_ = nullptr, *get_ = nullptr, *del_ = nullptr;
};

class Lmdb : public Engine, private benchpeers::LmdbEnv {
 public:
  void create(const std::string& dir) override {
    fs::remove_all(dir + "/lmdb");
    fs::create_directories(dir + "/lmdb");
    open(dir);
  }
  void open(const std::string& dir) override {
    dir_ = dir + "/lmdb";
    LmdbEnv::open(dir_);
  }
  void close() override { LmdbEnv::close(); }
  void begin() override { LmdbEnv::begin(); }
  void beginRead() override { LmdbEnv::beginRead(); }
  void commit() override { LmdbEnv::commit(); }
  void put(const std::string& key, const void* value) override {
    MDB_val k{key.size(), const_cast<char*>(key.data())}, v{kValue, const_cast<void*>(value)};
    if (mdb_put(txn, dbi, &k, &v, MDB_NOOVERWRITE) != 0) die("mdb_put");
  }
  bool get(const std::string& key, void* value) override {
    MDB_val k{key.size(), const_cast<char*>(key.data())}, v;
    if (mdb_get(txn, dbi, &k, &v) != 0) return false;
    std::memcpy(value, v.mv_data, kValue);
    return true;
  }
  void del(const std::string& key) override {
    MDB_val k{key.size(), const_cast<char*>(key.data())};
    if (mdb_del(txn, dbi, &k, nullptr) != 0) die("mdb_del");
  }
  size_t scan(uint64_t* sum, bool data) override {
    MDB_cursor* c;
    mdb_cursor_open(txn, dbi, &c);
    MDB_val k, v;
    size_t n = 0;
    unsigned char value[kValue] = {};
    for (int r = mdb_cursor_get(c, &k, &v, MDB_FIRST); r == 0;
         r = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
      if (data) std::memcpy(value, v.mv_data, kValue);
      *sum += value[0] + static_cast<const unsigned char*>(k.mv_data)[3];
      ++n;
    }
    mdb_cursor_close(c);
    return n;
  }
  void compact(const std::string& dir) override {
    std::string fresh = dir + "/lmdb-compact";
    fs::remove_all(fresh);
    fs::create_directories(fresh);
    if (mdb_env_copy2(env, fresh.c_str(), MDB_CP_COMPACT) != 0) die("mdb_env_copy2");
  }

 private:
  std::string dir_;
};

std::unique_ptr<Engine> makeEngine(int which) {
  if (which == 0) return std::make_unique<Ours>();
  if (which == 1) return std::make_unique<Sqlite>();
  return std::make_unique<Lmdb>();
}
const char* kEngines[] = {"ours", "sqlite", "lmdb"};

// --- the workload --------------------------------------------------------------------------

std::string keyOf(uint32_t i) {
  char b[32];
  std::snprintf(b, sizeof b, "rec/%010u/obj", i * 2654435761u % 4000000000u);
  return b;
}

// `fresh`: half as many keys again, none of them present, in random order.
struct Keys {
  std::vector<std::string> sorted, shuffled, misses, half, fresh;
};

const Keys& keysFor(size_t n) {
  static std::map<size_t, Keys> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  Keys k;
  for (uint32_t i = 0; i < n; ++i) k.sorted.push_back(keyOf(i));
  std::sort(k.sorted.begin(), k.sorted.end());
  k.shuffled = k.sorted;
  std::mt19937 rng(42);
  std::shuffle(k.shuffled.begin(), k.shuffled.end(), rng);
  for (size_t i = 0; i < n; ++i) k.misses.push_back(k.shuffled[i] + "x");
  for (size_t i = 0; i < n; i += 2) k.half.push_back(k.shuffled[i]);
  for (size_t i = 1; i < n; i += 2) k.fresh.push_back(k.shuffled[i] + "+");
  return cache.emplace(n, std::move(k)).first->second;
}

void valueOf(const std::string& key, unsigned char* v) {
  for (size_t i = 0; i < kValue; ++i) v[i] = static_cast<unsigned char>(key[4 + i % 10] + i);
}

std::string dirFor(int engine, size_t n) {
  return workDir() + "/" + kEngines[engine] + "-" + std::to_string(n);
}

// Results by operation and size: the best run's seconds per engine.
std::map<std::string, std::map<size_t, std::array<double, 3>>> g_results;
std::vector<std::string> g_order;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void record(benchmark::State& st, const std::string& op, int engine, size_t n, double s,
            size_t items) {
  st.SetIterationTime(s);
  st.SetItemsProcessed(static_cast<int64_t>(items));
  if (g_results.find(op) == g_results.end()) g_order.push_back(op);
  double& best = g_results[op][n][static_cast<size_t>(engine)];
  if (best == 0 || s < best) best = s;
}

void insertAll(Engine& e, const std::vector<std::string>& keys) {
  unsigned char v[kValue];
  e.begin();
  for (const auto& k : keys) {
    valueOf(k, v);
    e.put(k, v);
  }
  e.commit();
}

// Each engine's data of a size: built once, closed, and copied for every run.
std::string templateFor(int engine, size_t n) {
  std::string dir = dirFor(engine, n) + "-template";
  if (!fs::exists(dir)) {
    auto e = makeEngine(engine);
    e->create(dir);
    insertAll(*e, keysFor(n).shuffled);
    e->close();
  }
  return dir;
}

int g_run = 0;

// Writes every dirty page of the system to disk, so that the timed part starts from clean files,
// as a pair written some time ago, and no engine pays for writing back the copy it starts from.
void settle() { ::sync(); }

// A run's own folder: a copy of the engine's data (or empty), opened again; removed at the end.
struct Run {
  std::unique_ptr<Engine> e;
  std::string dir;
  Run(int engine, size_t n, bool withData) : e(makeEngine(engine)) {
    dir = dirFor(engine, n) + "-run" + std::to_string(++g_run);
    fs::remove_all(dir);
    if (withData) {
      fs::copy(templateFor(engine, n), dir, fs::copy_options::recursive);
    } else {
      e->create(dir);
      e->close();
    }
    settle();
    e->open(dir);
  }
  ~Run() {
    e->close();
    fs::remove_all(dir);
  }
};

void benchInsertNew(benchmark::State& st, int engine, size_t n, bool random) {
  const Keys& k = keysFor(n);
  for (auto _ : st) {
    Run r(engine, n, false);
    auto t0 = Clock::now();
    insertAll(*r.e, random ? k.shuffled : k.sorted);
    record(st, random ? "insert, new, random order" : "insert, new, sequential", engine, n,
           since(t0), n);
  }
}

void benchInsertExisting(benchmark::State& st, int engine, size_t n) {
  const Keys& k = keysFor(n);
  for (auto _ : st) {
    Run r(engine, n, true);
    auto t0 = Clock::now();
    insertAll(*r.e, k.fresh);
    record(st, "insert half as many, existing", engine, n, since(t0), k.fresh.size());
  }
}

void benchLookup(benchmark::State& st, int engine, size_t n, bool hits) {
  const Keys& k = keysFor(n);
  const auto& probe = hits ? k.shuffled : k.misses;  // every key, or none of them
  unsigned char v[kValue];
  for (auto _ : st) {
    Run r(engine, n, true);
    r.e->beginRead();
    size_t found = 0;
    auto t0 = Clock::now();
    for (const auto& key : probe) found += r.e->get(key, v) ? 1 : 0;
    double s = since(t0);
    r.e->commit();
    if (found != (hits ? n : 0)) die("lookup result");
    record(st, hits ? "lookup, hits" : "lookup, misses", engine, n, s, n);
  }
}

void benchScan(benchmark::State& st, int engine, size_t n, bool data) {
  for (auto _ : st) {
    Run r(engine, n, true);
    r.e->beginRead();
    uint64_t sum = 0;
    auto t0 = Clock::now();
    size_t count = r.e->scan(&sum, data);
    double s = since(t0);
    r.e->commit();
    benchmark::DoNotOptimize(sum);
    if (count != n) die("scan count");
    record(st, data ? "scan, keys and data" : "scan, keys", engine, n, s, n);
  }
}

void deleteHalf(Engine& e, const Keys& k) {
  e.begin();
  for (const auto& key : k.half) e.del(key);
  e.commit();
}

void benchDeleteHalf(benchmark::State& st, int engine, size_t n) {
  const Keys& k = keysFor(n);
  for (auto _ : st) {
    Run r(engine, n, true);
    auto t0 = Clock::now();
    deleteHalf(*r.e, k);
    record(st, "delete half", engine, n, since(t0), k.half.size());
  }
}

// The same work on data built in this very process and never closed: what the reopened runs
// are measured against.
void benchDeleteHalfInProcess(benchmark::State& st, int engine, size_t n) {
  const Keys& k = keysFor(n);
  for (auto _ : st) {
    Run r(engine, n, false);
    insertAll(*r.e, k.shuffled);
    settle();
    auto t0 = Clock::now();
    deleteHalf(*r.e, k);
    record(st, "delete half, built in process", engine, n, since(t0), k.half.size());
  }
}

void benchCompact(benchmark::State& st, int engine, size_t n) {
  const Keys& k = keysFor(n);
  for (auto _ : st) {
    Run r(engine, n, true);
    deleteHalf(*r.e, k);
    r.e->close();
    settle();
    r.e->open(r.dir);
    auto t0 = Clock::now();
    r.e->compact(r.dir);
    record(st, "compaction (ours: index only)", engine, n, since(t0), k.half.size());
    r.e->close();
    r.e->open(r.dir);
  }
}

std::vector<size_t> parseSizes(int* argc, char** argv) {
  std::vector<size_t> sizes = {100000, 1000000};
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--sizes=", 8) != 0) continue;
    sizes.clear();
    for (char* p = argv[i] + 8; *p != '\0';) {
      sizes.push_back(std::strtoul(p, &p, 10));
      if (*p == ',') ++p;
    }
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    break;
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  ExcSetGuardReports(false);
  benchpeers::ourSyncsOff();
  std::vector<size_t> sizes = parseSizes(&argc, argv);
  for (size_t n : sizes) {
    for (int e = 0; e < 3; ++e) {
      std::string tag = std::string(kEngines[e]) + "/" + std::to_string(n);
      auto reg = [&](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark((name + "/" + tag).c_str(), fn)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      };
      reg("insert_seq", [=](benchmark::State& s) { benchInsertNew(s, e, n, false); });
      reg("insert_rand", [=](benchmark::State& s) { benchInsertNew(s, e, n, true); });
      reg("insert_existing", [=](benchmark::State& s) { benchInsertExisting(s, e, n); });
      reg("lookup_hit", [=](benchmark::State& s) { benchLookup(s, e, n, true); });
      reg("lookup_miss", [=](benchmark::State& s) { benchLookup(s, e, n, false); });
      reg("scan_keys", [=](benchmark::State& s) { benchScan(s, e, n, false); });
      reg("scan_data", [=](benchmark::State& s) { benchScan(s, e, n, true); });
      reg("delete_half", [=](benchmark::State& s) { benchDeleteHalf(s, e, n); });
      reg("delete_half_in_process", [=](benchmark::State& s) { benchDeleteHalfInProcess(s, e, n); });
      reg("compact_ours_index_only", [=](benchmark::State& s) { benchCompact(s, e, n); });
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  fs::remove_all(workDir());

  std::printf("\nbest run of each row, on data reopened before the clock starts\n");
  std::printf("%-30s %9s %11s %11s %11s %12s %10s\n", "operation", "keys", "ours ms",
              "sqlite ms", "lmdb ms", "ours/sqlite", "ours/lmdb");
  for (const std::string& op : g_order)
    for (auto& [n, t] : g_results[op]) {
      std::printf("%-30s %9zu %11.1f %11.1f %11.1f %12.2f %10.2f\n", op.c_str(), n, t[0] * 1e3,
                  t[1] * 1e3, t[2] * 1e3, t[1] > 0 ? t[0] / t[1] : 0.0,
                  t[2] > 0 ? t[0] / t[2] : 0.0);
    }
  return 0;
}
