// The media database (cRdb32) beside SQLite blobs and LMDB values, on the same records with the
// same keys, from one run: storing every record (RecPut), reading every record in random order
// (RecGet), and enumerating in key order, names only and names with each record's data.
//
// Records: 100,000 by default, names "REC_<number>" (5 to 14 bytes), sizes from 100 B to
// 200 KiB (80% below 4 KiB, 18% from 4 to 32 KiB, 2% from 32 to 200 KiB, log-uniform within
// each), half of them packable (sprites, 16-bit pictures, sound, script text), half random.
// Ours runs three times: unpacked (method 0, what the peers store), LZ (1) and byte-run (2); the
// packed runs pay for packing on put and unpacking on every read.
//
// Peers: SQLite with a rowid table and a unique TEXT key (the layout its documentation advises
// for large blobs; WITHOUT ROWID halves its put and get speed here), default pages (64 KiB pages
// put faster but read slower), WAL journal with synchronous off (safe when the process dies, not
// when the machine does), prepared statements, cache big enough for everything, all puts in one
// transaction; LMDB with MDB_NOSYNC and all puts in one transaction. Our puts end with a flush,
// without its syncs as the peers are (bench_durability measures them).
// Every engine is closed after its puts and opened again before the reads (not timed).
// Reads copy each value into the caller's buffer in every engine ("get, view": ours hands out a
// pointer into its view, LMDB into its map, SQLite its column pointer; one byte is touched).
// The names enumeration reads what each engine can answer from its index alone (our keys with
// their headers, SQLite's key index, LMDB's keys); the enumeration with data reads each record
// where the walk stands, without looking its name up again. Read rows are the best of three
// runs; with --benchmark_repetitions=N the table gives the best of all.
//   bench_rdb [--records=N] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/peers.h"
#include "lib/db/db.h"
#include "lib/exc/exc.h"
#include "lib/pk/pk.h"
#include "lib/rdb/rdb.h"
#include "tests/lib/pk/pk_samples.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

using benchpeers::die;

std::string workDir() {
  static std::string dir = [] {
    const char* t = std::getenv("TMPDIR");
    std::string base = std::string(t != nullptr && *t != '\0' ? t : "/tmp") + "/kvbench-rdb-XXXXXX";
    std::vector<char> b(base.begin(), base.end());
    b.push_back('\0');
    if (mkdtemp(b.data()) == nullptr) die("mkdtemp");
    return std::string(b.data());
  }();
  return dir;
}

// --- the records ---------------------------------------------------------------------------

constexpr size_t kMaxRecord = 200 * 1024;
constexpr size_t kPool = 8u << 20;

struct Record {
  std::string name;
  const unsigned char* data;
  uint32_t size;
};

struct Workload {
  Bytes packable, random;
  std::vector<Record> records;  // in put order (shuffled)
  std::vector<size_t> readOrder;
  uint64_t bytes = 0;
};

Workload makeWorkload(size_t n) {
  Workload w;
  // Packable data: stretches of the kinds a media database holds.
  for (size_t part = 0; w.packable.size() < kPool; ++part) {
    Bytes b;
    switch (part % 4) {
      case 0: b = pksamples::sprites8(1 << 20, part); break;
      case 1: b = pksamples::image16(1 << 20, part); break;
      case 2: b = pksamples::sound16(1 << 20, part); break;
      default: b = pksamples::scriptText(1 << 20, part); break;
    }
    w.packable.insert(w.packable.end(), b.begin(), b.end());
  }
  w.random = pksamples::randomBytes(kPool, 99);
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto logUniform = [&](double lo, double hi) {
    return static_cast<uint32_t>(std::exp(std::log(lo) + u(rng) * (std::log(hi) - std::log(lo))));
  };
  for (size_t i = 0; i < n; ++i) {
    double band = u(rng);
    uint32_t size = band < 0.80   ? logUniform(100, 4096)
                    : band < 0.98 ? logUniform(4096, 32768)
                                  : logUniform(32768, static_cast<double>(kMaxRecord));
    const Bytes& pool = (i % 2 == 0) ? w.packable : w.random;
    size_t at = (i * 7919 * 61) % (pool.size() - size);
    char name[32];
    std::snprintf(name, sizeof name, "REC_%u", static_cast<unsigned>(i * 2654435761u % 4000000000u));
    w.records.push_back({name, pool.data() + at, size});
    w.bytes += size;
  }
  std::shuffle(w.records.begin(), w.records.end(), rng);
  for (size_t i = 0; i < n; ++i) w.readOrder.push_back(i);
  std::shuffle(w.readOrder.begin(), w.readOrder.end(), rng);
  return w;
}

// --- the engines ---------------------------------------------------------------------------

class Engine {
 public:
  virtual ~Engine() = default;
  virtual void create(const std::string& dir) = 0;
  // Opens again what create() made, for reading.
  virtual void open() = 0;
  virtual void close() = 0;
  virtual void begin() {}
  virtual void beginRead() {}
  virtual void commit() {}
  virtual void put(const Record& r) = 0;
  // Copies the value into `buf`; returns its size.
  virtual size_t get(const std::string& name, unsigned char* buf, size_t room) = 0;
  // Returns a byte of the value without copying it where the engine can.
  virtual unsigned char view(const std::string& name) = 0;
  // In key order: names only, or names and each value copied into `buf`.
  virtual size_t scan(bool data, unsigned char* buf, size_t room, uint64_t* sum) = 0;
  virtual uint64_t fileBytes() = 0;
};

class Ours : public Engine {
 public:
  explicit Ours(int method) : method_(method) {}
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    base_ = dir + "/MEDIA";
    db_ = cRdb32::New(base_.c_str(), RDB_CREATE);
    if (!db_) die("cRdb32::New");
  }
  void open() override {
    db_ = cRdb32::New(base_.c_str(), RDB_READ);
    if (!db_) die("cRdb32::New");
  }
  void close() override { db_.reset(); }
  void commit() override {
    if (!db_->ReadOnly() && db_->Flush() != 0) die("Flush");
  }
  void put(const Record& r) override {
    if (db_->RecPut(M_BMP, r.name.c_str(), r.data, r.size, nullptr, method_, nullptr) == nullptr)
      die("RecPut");
  }
  size_t get(const std::string& name, unsigned char* buf, size_t room) override {
    int64_t n = db_->RecGet(M_BMP, name.c_str(), buf, room, 1);
    if (n < 0) die("RecGet");
    return static_cast<size_t>(n);
  }
  unsigned char view(const std::string& name) override {
    RdbData d = db_->RecGet(M_BMP, name.c_str(), 1);
    if (!d) die("RecGet");
    return d.data()[d.size() / 2];
  }
  size_t scan(bool data, unsigned char* buf, size_t room, uint64_t* sum) override {
    size_t n = 0;
    if (!data) {
      db_->ToBeg(nullptr, nullptr);
      while (const RdbRecKey* k = db_->RecKeyGetNext(nullptr)) {
        *sum += k->origLen() + static_cast<unsigned char>(k->name()[4]);
        ++n;
      }
      return n;
    }
    // The record where the walk stands: its key's header says how it is stored.
    DbFile* f = db_->File();
    RdbRecKey k;
    btToBeg(f->index, nullptr, nullptr);
    int32_t at;
    while ((at = dbRecGetNext(f, k.b, nullptr, 0)) > 0) {
      const auto* src = static_cast<const unsigned char*>(db_->vmAddr(at));
      uint32_t stored = k.storedLen(), orig = k.origLen();
      if (src == nullptr || orig > room) die("record in the walk");
      int64_t got = k.method() == PK_NONE ? (std::memcpy(buf, src, stored), stored)
                    : k.method() == PK_LZ ? lzUnpack(src, stored, buf, orig)
                                          : fastpkUnpack(src, stored, buf, orig);
      if (got != orig) die("unpacking in the walk");
      *sum += buf[0] + orig + k.b[RDB_KEY_HEAD + 4];
      ++n;
    }
    return n;
  }
  uint64_t fileBytes() override {
    return fs::file_size(base_ + ".NVD") + fs::file_size(base_ + ".NVX");
  }

 private:
  int method_;
  std::string base_;
  RdbPtr db_;
};

class Sqlite : public Engine, private benchpeers::SqliteConn {
 public:
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    path_ = dir + "/bench.sqlite";
    fs::remove(path_);
    open();
    exec("CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB)");
  }
  void open() override {
    if (sqlite3_open(path_.c_str(), &db) != SQLITE_OK) die("sqlite3_open");
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=OFF");
    exec("PRAGMA cache_size=-2097152");  // 2 GiB: everything stays cached
    exec("PRAGMA mmap_size=4294967296");
  }
  void close() override {
    for (sqlite3_stmt* s : {put_, get_})
      if (s != nullptr) sqlite3_finalize(s);
    put_ = get_ = nullptr;
    sqlite3_close(db);
    db = nullptr;
  }
  void begin() override { exec("BEGIN"); }
  void beginRead() override { exec("BEGIN"); }
  void commit() override { exec("COMMIT"); }
  void put(const Record& r) override {
    sqlite3_stmt* s = prepared(&put_, "INSERT INTO kv(k, v) VALUES(?, ?)");
    sqlite3_bind_text(s, 1, r.name.data(), static_cast<int>(r.name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, r.data, static_cast<int>(r.size), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(s);
  }
  size_t get(const std::string& name, unsigned char* buf, size_t room) override {
    sqlite3_stmt* s = prepared(&get_, "SELECT v FROM kv WHERE k = ?");
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) die("sqlite select");
    size_t n = static_cast<size_t>(sqlite3_column_bytes(s, 0));
    if (n > room) die("sqlite value too long");
    std::memcpy(buf, sqlite3_column_blob(s, 0), n);
    sqlite3_reset(s);
    return n;
  }
  unsigned char view(const std::string& name) override {
    sqlite3_stmt* s = prepared(&get_, "SELECT v FROM kv WHERE k = ?");
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) die("sqlite select");
    auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(s, 0));
    unsigned char c = p[sqlite3_column_bytes(s, 0) / 2];
    sqlite3_reset(s);
    return c;
  }
  size_t scan(bool data, unsigned char* buf, size_t room, uint64_t* sum) override {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       data ? "SELECT k, v FROM kv ORDER BY k" : "SELECT k FROM kv ORDER BY k",
                       -1, &s, nullptr);
    size_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      const unsigned char* k = sqlite3_column_text(s, 0);
      *sum += k[4];
      if (data) {
        size_t len = static_cast<size_t>(sqlite3_column_bytes(s, 1));
        if (len > room) die("sqlite value too long");
        std::memcpy(buf, sqlite3_column_blob(s, 1), len);
        *sum += len + buf[0];
      }
      ++n;
    }
    sqlite3_finalize(s);
    return n;
  }
  uint64_t fileBytes() override { return fs::file_size(path_); }

 private:
  std::string path_;
  sqlite3_stmt *put_ = nullptr, *get_ = nullptr;
};

class Lmdb : public Engine, private benchpeers::LmdbEnv {
 public:
  void create(const std::string& dir) override {
    dir_ = dir + "/lmdb";
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    LmdbEnv::open(dir_);
  }
  void open() override { LmdbEnv::open(dir_); }
  void close() override { LmdbEnv::close(); }
  void begin() override { LmdbEnv::begin(); }
  void beginRead() override { LmdbEnv::beginRead(); }
  void commit() override { LmdbEnv::commit(); }
  void put(const Record& r) override {
    MDB_val k{r.name.size(), const_cast<char*>(r.name.data())};
    MDB_val v{r.size, const_cast<unsigned char*>(r.data)};
    if (mdb_put(txn, dbi, &k, &v, 0) != 0) die("mdb_put");
  }
  size_t get(const std::string& name, unsigned char* buf, size_t room) override {
    MDB_val k{name.size(), const_cast<char*>(name.data())}, v;
    if (mdb_get(txn, dbi, &k, &v) != 0) die("mdb_get");
    if (v.mv_size > room) die("lmdb value too long");
    std::memcpy(buf, v.mv_data, v.mv_size);
    return v.mv_size;
  }
  unsigned char view(const std::string& name) override {
    MDB_val k{name.size(), const_cast<char*>(name.data())}, v;
    if (mdb_get(txn, dbi, &k, &v) != 0) die("mdb_get");
    return static_cast<const unsigned char*>(v.mv_data)[v.mv_size / 2];
  }
  size_t scan(bool data, unsigned char* buf, size_t room, uint64_t* sum) override {
    MDB_cursor* c;
    mdb_cursor_open(txn, dbi, &c);
    MDB_val k, v;
    size_t n = 0;
    for (int r = mdb_cursor_get(c, &k, &v, MDB_FIRST); r == 0;
         r = mdb_cursor_get(c, &k, &v, MDB_NEXT)) {
      *sum += static_cast<const unsigned char*>(k.mv_data)[4] + v.mv_size;
      if (data) {
        if (v.mv_size > room) die("lmdb value too long");
        std::memcpy(buf, v.mv_data, v.mv_size);
        *sum += buf[0];
      }
      ++n;
    }
    mdb_cursor_close(c);
    return n;
  }
  uint64_t fileBytes() override { return fs::file_size(dir_ + "/data.mdb"); }

 private:
  std::string dir_;
};

constexpr int kEngines = 5;
const char* kEngineNames[kEngines] = {"ours", "ours-lz", "ours-fastpk", "sqlite", "lmdb"};

std::unique_ptr<Engine> makeEngine(int which) {
  switch (which) {
    case 0: return std::make_unique<Ours>(0);
    case 1: return std::make_unique<Ours>(1);
    case 2: return std::make_unique<Ours>(2);
    case 3: return std::make_unique<Sqlite>();
    default: return std::make_unique<Lmdb>();
  }
}

// --- the runs ------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;
double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

size_t g_records = 100000;
const Workload& workload() {
  static const Workload w = makeWorkload(g_records);
  return w;
}

std::map<std::string, std::array<double, kEngines>> g_results;
std::vector<std::string> g_order;
std::array<uint64_t, kEngines> g_fileBytes{};
std::map<int, std::unique_ptr<Engine>> g_open;

void record(benchmark::State& st, const std::string& op, int engine, double s) {
  st.SetIterationTime(s);
  st.SetItemsProcessed(static_cast<int64_t>(g_records));
  st.SetBytesProcessed(static_cast<int64_t>(workload().bytes));
  if (g_results.find(op) == g_results.end()) {
    g_order.push_back(op);
    g_results[op].fill(0);
  }
  double& best = g_results[op][static_cast<size_t>(engine)];
  if (best == 0 || s < best) best = s;
}

void benchPut(benchmark::State& st, int engine) {
  const Workload& w = workload();
  for (auto _ : st) {
    g_open.erase(engine);
    auto e = makeEngine(engine);
    e->create(workDir() + "/" + kEngineNames[engine]);
    auto t0 = Clock::now();
    e->begin();
    for (const Record& r : w.records) e->put(r);
    e->commit();
    record(st, "RecPut, every record", engine, since(t0));
    e->close();
    g_fileBytes[static_cast<size_t>(engine)] = e->fileBytes();
    ::sync();  // the reads start from clean files
    e->open();
    g_open[engine] = std::move(e);
  }
}

Engine& opened(int engine) {
  auto it = g_open.find(engine);
  if (it == g_open.end()) die("the put benchmark runs first");
  return *it->second;
}

constexpr int kReadRuns = 3;

template <class Body>
double bestOf(Engine& e, Body&& body) {
  double best = 1e30;
  for (int run = 0; run < kReadRuns; ++run) {
    e.beginRead();
    auto t0 = Clock::now();
    body();
    best = std::min(best, since(t0));
    e.commit();
  }
  return best;
}

void benchGet(benchmark::State& st, int engine, bool copy) {
  const Workload& w = workload();
  Engine& e = opened(engine);
  std::vector<unsigned char> buf(kMaxRecord);
  for (auto _ : st) {
    uint64_t sum = 0;
    double s = bestOf(e, [&] {
      for (size_t i : w.readOrder) {
        const Record& r = w.records[i];
        if (copy) {
          if (e.get(r.name, buf.data(), buf.size()) != r.size) die("wrong size read back");
          sum += buf[r.size / 2];
        } else {
          sum += e.view(r.name);
        }
      }
    });
    benchmark::DoNotOptimize(sum);
    record(st, copy ? "RecGet, into a buffer" : "RecGet, view", engine, s);
  }
}

void benchScan(benchmark::State& st, int engine, bool data) {
  Engine& e = opened(engine);
  std::vector<unsigned char> buf(kMaxRecord);
  for (auto _ : st) {
    uint64_t sum = 0;
    size_t n = 0;
    double s = bestOf(e, [&] { n = e.scan(data, buf.data(), buf.size(), &sum); });
    if (n != g_records) die("enumeration count");
    benchmark::DoNotOptimize(sum);
    record(st, data ? "enumeration, with data" : "enumeration, names", engine, s);
  }
}

void parseArgs(int* argc, char** argv) {
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--records=", 10) != 0) continue;
    g_records = std::strtoul(argv[i] + 10, nullptr, 10);
    for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
    --*argc;
    break;
  }
  if (g_records < 10) g_records = 10;
}

}  // namespace

int main(int argc, char** argv) {
  ExcSetGuardReports(false);
  benchpeers::ourSyncsOff();
  parseArgs(&argc, argv);
  for (int e = 0; e < kEngines; ++e) {
    auto reg = [&](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark((name + "/" + kEngineNames[e]).c_str(), fn)
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    };
    reg("put", [=](benchmark::State& s) { benchPut(s, e); });
    reg("get_copy", [=](benchmark::State& s) { benchGet(s, e, true); });
    reg("get_view", [=](benchmark::State& s) { benchGet(s, e, false); });
    reg("enum_names", [=](benchmark::State& s) { benchScan(s, e, false); });
    reg("enum_data", [=](benchmark::State& s) { benchScan(s, e, true); });
    reg("close", [=](benchmark::State& s) {
      for (auto _ : s) {
        auto t0 = Clock::now();
        g_open.erase(e);  // and free the disk for the next engine
        s.SetIterationTime(since(t0));
      }
      fs::remove_all(workDir() + "/" + kEngineNames[e]);
    });
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  g_open.clear();
  fs::remove_all(workDir());

  const Workload& w = workload();
  std::printf("\n%zu records, %.1f MB (half packable)\n", g_records, static_cast<double>(w.bytes) / 1e6);
  std::printf("%-24s", "operation, ms");
  for (const char* n : kEngineNames) std::printf(" %12s", n);
  std::printf(" %12s %12s\n", "ours/sqlite", "ours/lmdb");
  for (const std::string& op : g_order) {
    const auto& t = g_results[op];
    std::printf("%-24s", op.c_str());
    for (double s : t) std::printf(" %12.1f", s * 1e3);
    std::printf(" %12.2f %12.2f\n", t[3] > 0 ? t[0] / t[3] : 0.0, t[4] > 0 ? t[0] / t[4] : 0.0);
  }
  std::printf("%-24s", "files, MB");
  for (uint64_t b : g_fileBytes) std::printf(" %12.1f", static_cast<double>(b) / 1e6);
  std::printf("\n");
  return 0;
}
