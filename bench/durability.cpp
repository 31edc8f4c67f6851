// What a flush that survives a power cut costs: the database pair beside SQLite with its rollback
// journal and synchronous=FULL, and with journal_mode=WAL and synchronous=NORMAL, in the same
// disk folder, on the same records, from one run:
//   (a) single-record puts, each followed by a flush (SQLite: each its own transaction);
//   (b) a run of puts, then one flush and the close (SQLite: one transaction, then the close),
//       and the same work of ours without its syncs;
//   (c) the sample media project's whole compile (samples/media, game.rps, in this process), with
//       and without the syncs.
// (a) and (b) start from each engine's copy of 10,000 records it wrote and closed earlier, opened
// again before the clock starts, after everything was written to the disk; the new keys are
// spread over the old ones. (c) starts from a fresh copy of the project with no database. Rows
// "without syncs" do the same writes but skip every sync of ours (SQLite's are untouched:
// WAL/NORMAL syncs at its checkpoints only, so a power cut may take its last commits). The folder
// must lie on the disk being measured: KV_BENCH_DIR, else TMPDIR, else /var/tmp; a memory file
// system is reported, as its syncs cost nothing. The table at the end gives the best run of each
// row, the syncs of ours per row and the ratios.
//   bench_durability [--puts=10000] [--bulk=100000] [--compiles=5] [Google Benchmark options]
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "lib/lgs/lgs.h"
#include "platform/filesync.h"
#include "platform/strtable.h"
#include "respak/rp.h"
#include "respak/rp_program.h"

namespace {

namespace fs = std::filesystem;
using benchpeers::die;
using Clock = std::chrono::steady_clock;

constexpr size_t kBase = 10000;
constexpr size_t kValue = 100;
size_t g_puts = 10000, g_bulk = 100000;
int g_compiles = 5;

std::string baseDir() {
  for (const char* var : {"KV_BENCH_DIR", "TMPDIR"})
    if (const char* v = std::getenv(var); v != nullptr && *v != '\0') return v;
  return "/var/tmp";
}

std::string workDir() {
  static std::string dir = [] {
    std::string tmpl = baseDir() + "/kvdurable-XXXXXX";
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back('\0');
    if (mkdtemp(b.data()) == nullptr) die("cannot make the work folder");
    return std::string(b.data());
  }();
  return dir;
}

// --- counting (or skipping) our syncs -------------------------------------------------------

std::atomic<long> g_syncs{0};
bool g_skipSyncs = false;

int countSyncs(const kv::FileEventInfo& e) {
  if (e.kind != kv::FileEvent::SyncFile && e.kind != kv::FileEvent::SyncFolder) return 0;
  ++g_syncs;
  return g_skipSyncs ? -1 : 0;
}

// --- the engines ----------------------------------------------------------------------------

std::string keyOf(uint32_t i) {
  // Spread over the whole key space, so that new keys fall between old ones.
  uint32_t h = i * 2654435761u;
  char b[24];
  std::snprintf(b, sizeof b, "k%08x%07u", h, i);
  return b;
}

void valueOf(const std::string& key, unsigned char* v) {
  for (size_t i = 0; i < kValue; ++i) v[i] = static_cast<unsigned char>(key[1 + i % 15] + i);
}

class Engine {
 public:
  virtual ~Engine() = default;
  virtual void create(const std::string& dir) = 0;
  virtual void open(const std::string& dir) = 0;
  virtual void close() = 0;
  virtual void begin() {}
  // Ours: a flush. SQLite: the end of the transaction (autocommit when none was begun).
  virtual void commit() = 0;
  virtual void put(const std::string& key, const unsigned char* value) = 0;
};

class Ours : public Engine {
 public:
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    db_ = dbCreate((dir + "/bench").c_str(), btKeyTypeOf(7), 0);
    if (db_ == nullptr) die("dbCreate");
  }
  void open(const std::string& dir) override {
    db_ = dbFileInit((dir + "/bench").c_str(), btKeyTypeOf(7), 0, DB_WRITE, 0, 0);
    if (db_ == nullptr) die("dbFileInit");
  }
  void close() override {
    if (db_ != nullptr && dbClose(db_) != 0) die("dbClose");
    db_ = nullptr;
  }
  void commit() override {
    if (dbFlush(db_) != 0) die("dbFlush");
  }
  void put(const std::string& key, const unsigned char* value) override {
    if (dbRecPut(db_, const_cast<char*>(key.c_str()), value, kValue) < 0) die("dbRecPut");
  }

 private:
  DbFile* db_ = nullptr;
};

class Sqlite : public Engine, private benchpeers::SqliteConn {
 public:
  explicit Sqlite(bool wal) : wal_(wal) {}
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    open(dir);
    exec("CREATE TABLE kv(k TEXT PRIMARY KEY, v BLOB) WITHOUT ROWID");
  }
  void open(const std::string& dir) override {
    if (sqlite3_open((dir + "/bench.sqlite").c_str(), &db) != SQLITE_OK) die("sqlite3_open");
    exec(wal_ ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    exec(wal_ ? "PRAGMA synchronous=NORMAL" : "PRAGMA synchronous=FULL");
    exec("PRAGMA cache_size=-262144");  // 256 MiB: the whole table stays cached
  }
  void close() override {
    if (put_ != nullptr) sqlite3_finalize(put_);
    put_ = nullptr;
    if (sqlite3_close(db) != SQLITE_OK) die("sqlite3_close");
    db = nullptr;
  }
  void begin() override {
    exec("BEGIN");
    inTx_ = true;
  }
  void commit() override {
    if (inTx_) exec("COMMIT");
    inTx_ = false;
  }
  void put(const std::string& key, const unsigned char* value) override {
    sqlite3_stmt* s = prepared(&put_, "INSERT INTO kv(k, v) VALUES(?, ?)");
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 2, value, kValue, SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) die("sqlite insert");
    sqlite3_reset(s);
  }

 private:
  bool wal_;
  bool inTx_ = false;
  sqlite3_stmt* put_ = nullptr;
};

// The floor of (a): per put, only the writes and syncs our flush makes, on three files laid out
// as ours are: the journal's saved pages (a few pages) and their sync, a page at the heap's end
// and its header and their sync, a page of the index and its header and their sync, the
// journal's head and its sync.
class Floor : public Engine {
 public:
  void create(const std::string& dir) override {
    fs::create_directories(dir);
    open(dir);
    for (uint64_t at = 0; at < kIndex; at += kPage) write(x_, kPage, at);
    posix_fallocate(h_, 0, 8u << 20);  // room made ahead, as ours is
    posix_fallocate(j_, 0, 4u << 20);
    for (int fd : {j_, h_, x_}) fsync(fd);
    close();
  }
  void open(const std::string& dir) override {
    j_ = ::open((dir + "/floor.j").c_str(), O_RDWR | O_CREAT, 0644);
    h_ = ::open((dir + "/floor.h").c_str(), O_RDWR | O_CREAT, 0644);
    x_ = ::open((dir + "/floor.x").c_str(), O_RDWR | O_CREAT, 0644);
    if (j_ < 0 || h_ < 0 || x_ < 0) die("cannot open the floor's files");
  }
  void close() override {
    for (int fd : {j_, h_, x_}) ::close(fd);
  }
  void put(const std::string&, const unsigned char*) override {}
  void commit() override {
    write(j_, 4 * kPage, 64);
    fdatasync(j_);
    write(h_, kPage, 4096 + n_ * 128 / 4096 * 4096);
    write(h_, 64, 0);
    fdatasync(h_);
    write(x_, 2048, 64 + rng_() % (kIndex / 2048 - 1) * 2048);
    write(x_, 64, 0);
    fdatasync(x_);
    write(j_, 8, 8);
    fdatasync(j_);
    ++n_;
  }

 private:
  static constexpr uint64_t kPage = 4096, kIndex = 1u << 20;
  void write(int fd, size_t n, uint64_t at) {
    static const std::vector<unsigned char> bytes(4 * kPage, 0x5A);
    if (pwrite(fd, bytes.data(), n, static_cast<off_t>(at)) < 0) die("floor write");
  }
  int j_ = -1, h_ = -1, x_ = -1;
  uint64_t n_ = 0;
  std::mt19937 rng_{3};
};

enum EngineId { kOurs, kOursNoSync, kFull, kWal, kFloor, kEngineCount };
const char* const kNames[kEngineCount] = {"ours", "ours_without_syncs", "sqlite_full",
                                          "sqlite_wal_normal", "floor"};

std::unique_ptr<Engine> makeEngine(int id) {
  if (id == kOurs || id == kOursNoSync) return std::make_unique<Ours>();
  if (id == kFloor) return std::make_unique<Floor>();
  return std::make_unique<Sqlite>(id == kWal);
}

// Each engine's 10,000 records, written once, closed, and copied for every run.
std::string templateFor(int id) {
  int kind = id == kOursNoSync ? kOurs : id;
  std::string dir = workDir() + "/template-" + kNames[kind];
  if (!fs::exists(dir) && kind == kFloor) {
    Floor().create(dir);
  } else if (!fs::exists(dir)) {
    bool skip = g_skipSyncs;
    g_skipSyncs = true;  // building the starting data is not measured
    auto e = makeEngine(kind);
    e->create(dir);
    e->begin();
    unsigned char v[kValue];
    for (uint32_t i = 0; i < kBase; ++i) {
      std::string k = keyOf(i);
      valueOf(k, v);
      e->put(k, v);
    }
    e->commit();
    e->close();
    g_skipSyncs = skip;
  }
  return dir;
}

// Writes every dirty page of the system to the disk, so that the timed part starts from clean
// files and no engine pays for writing back the copy it starts from.
void settle() { ::sync(); }

// What the disk itself takes in the work folder: the best of a few rounds of writing `bytes` into
// a file of that size written before, then syncing it.
double diskCost(uint64_t bytes, int rounds) {
  std::string path = workDir() + "/floor";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot measure the disk");
  std::vector<unsigned char> buf(1u << 20, 0x5A);
  auto writeAll = [&] {
    for (uint64_t at = 0; at < bytes; at += buf.size())
      if (pwrite(fd, buf.data(), std::min<uint64_t>(buf.size(), bytes - at), static_cast<off_t>(at)) < 0)
        die("cannot measure the disk");
  };
  writeAll();
  fsync(fd);
  double best = 0;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    writeAll();
    if (fdatasync(fd) != 0) die("cannot measure the disk");
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (best == 0 || s < best) best = s;
  }
  ::close(fd);
  ::unlink(path.c_str());
  return best;
}

// `n` syncs of a page each, one after the other.
double diskSyncs(long n) {
  std::string path = workDir() + "/floor-syncs";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) die("cannot measure the disk");
  static const std::vector<unsigned char> page(4096, 0x5A);
  if (pwrite(fd, page.data(), page.size(), 0) < 0) die("cannot measure the disk");
  fsync(fd);
  auto t0 = Clock::now();
  for (long i = 0; i < n; ++i)
    if (pwrite(fd, page.data(), page.size(), 0) < 0 || fdatasync(fd) != 0)
      die("cannot measure the disk");
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(fd);
  ::unlink(path.c_str());
  return s;
}

int g_run = 0;

// A run's own folder: a copy of the engine's starting data, opened again; removed at the end.
struct Run {
  int id;
  std::unique_ptr<Engine> e;
  std::string dir;
  explicit Run(int which) : id(which), e(makeEngine(which)) {
    dir = workDir() + "/run" + std::to_string(++g_run);
    fs::copy(templateFor(id), dir, fs::copy_options::recursive);
    settle();
    Skip skip(id);
    e->open(dir);
  }
  ~Run() {
    Skip skip(id);
    if (e) e->close();
    fs::remove_all(dir);
  }
  // Our syncs are skipped while a run "without syncs" works.
  struct Skip {
    bool before;
    explicit Skip(int id) : before(g_skipSyncs) { g_skipSyncs = id == kOursNoSync; }
    ~Skip() { g_skipSyncs = before; }
  };
};

// --- results --------------------------------------------------------------------------------

struct Result {
  double seconds = 0;
  long syncs = 0;
};
std::map<std::string, std::map<int, Result>> g_results;

double since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Keeps the best run of a row's engine.
void keep(const std::string& row, int id, double s, long syncs) {
  Result& r = g_results[row][id];
  if (r.seconds == 0 || s < r.seconds) r = {s, syncs};
}

void report(benchmark::State& st, const std::string& row, std::initializer_list<int> ids) {
  for (int id : ids) {
    const Result& r = g_results[row][id];
    st.counters[std::string(kNames[id]) + "_ms"] = r.seconds * 1e3;
    if (id == kOurs) {
      st.SetIterationTime(r.seconds);
      st.counters["syncs"] = static_cast<double>(r.syncs);
    }
  }
}

const std::vector<std::string>& newKeys(size_t n) {
  static std::map<size_t, std::vector<std::string>> cache;
  auto& k = cache[n];
  if (k.empty()) {
    for (uint32_t i = 0; i < n; ++i) k.push_back(keyOf(static_cast<uint32_t>(kBase) + i));
    std::shuffle(k.begin(), k.end(), std::mt19937(7));
  }
  return k;
}

// The engines take turns, a slice of the puts each, so that a change in the load of a shared
// machine meets them alike.
void benchPutFlush(benchmark::State& st) {
  const char* row = "(a) put + flush, each";
  const int ids[] = {kOurs, kFull, kWal, kFloor};
  const auto& keys = newKeys(g_puts);
  const size_t slices = std::min<size_t>(20, keys.size());
  for (auto _ : st) {
    std::vector<std::unique_ptr<Run>> runs;
    for (int id : ids) runs.push_back(std::make_unique<Run>(id));
    double seconds[4] = {0, 0, 0, 0};
    long syncs = 0;
    unsigned char v[kValue];
    for (size_t slice = 0; slice < slices; ++slice) {
      size_t from = keys.size() * slice / slices, to = keys.size() * (slice + 1) / slices;
      for (size_t r = 0; r < runs.size(); ++r) {
        g_syncs = 0;
        auto t0 = Clock::now();
        for (size_t i = from; i < to; ++i) {
          valueOf(keys[i], v);
          runs[r]->e->put(keys[i], v);
          runs[r]->e->commit();
        }
        seconds[r] += since(t0);
        if (ids[r] == kOurs) syncs += g_syncs;
      }
    }
    for (size_t r = 0; r < runs.size(); ++r) keep(row, ids[r], seconds[r], ids[r] == kOurs ? syncs : 0);
    report(st, row, {kOurs, kFull, kWal, kFloor});
  }
}

uint64_t g_bulkBytes = 0;

void benchBulk(benchmark::State& st) {
  const char* row = "(b) puts, one flush, close";
  const auto& keys = newKeys(g_bulk);
  unsigned char v[kValue];
  for (auto _ : st) {
    for (int rep = 0; rep < 3; ++rep)
      for (int id : {kOurs, kOursNoSync, kFull, kWal}) {
        Run r(id);
        Run::Skip skip(id);
        g_syncs = 0;
        auto t0 = Clock::now();
        r.e->begin();
        for (const auto& k : keys) {
          valueOf(k, v);
          r.e->put(k, v);
        }
        r.e->commit();
        r.e->close();
        double s = since(t0);
        r.e.reset();
        keep(row, id, s, g_syncs);
        if (id == kOurs) {
          uint64_t bytes =
              fs::file_size(r.dir + "/bench.NVD") + fs::file_size(r.dir + "/bench.NVX");
          // The floor: the same work without syncs, and the disk taking the pair's bytes.
          keep(row, kFloor, diskCost(bytes, 1), 0);
          g_bulkBytes = bytes;
        }
      }
    report(st, row, {kOurs, kOursNoSync, kFull, kWal});
  }
}

// samples/media of the source tree: KV_SOURCE_DIR, else found above the program or the current
// folder.
fs::path sampleProject() {
  std::vector<fs::path> starts;
  if (const char* v = std::getenv("KV_SOURCE_DIR"); v != nullptr && *v != '\0') starts.push_back(v);
  std::error_code ec;
  starts.push_back(fs::read_symlink("/proc/self/exe", ec).parent_path());
  starts.push_back(fs::current_path());
  for (fs::path p : starts)
    for (; !p.empty(); p = p.parent_path()) {
      if (fs::exists(p / "samples/media/game.rps")) return p / "samples/media";
      if (p == p.parent_path()) break;
    }
  die("samples/media not found: set KV_SOURCE_DIR to the source tree");
}

// The sample project compiled in a copy of its own, as ./run.sh does; the time of one compile.
double compileSample(bool syncs, long* syncCount) {
  static const std::string project = [] {
    std::string dir = workDir() + "/sample";
    fs::copy(sampleProject(), dir, fs::copy_options::recursive);
    return dir;
  }();
  std::string dir = workDir() + "/compile" + std::to_string(++g_run);
  fs::copy(project, dir, fs::copy_options::recursive);
  settle();
  fs::path back = fs::current_path();
  fs::current_path(dir);
  rpOptionsReset();
  lgdSetExtension(".LGM");
  rpSetQuietReport(true);
  g_skipSyncs = !syncs;
  g_syncs = 0;
  auto t0 = Clock::now();
  int ok = rpCompile("game.rps");
  double s = since(t0);
  *syncCount = g_syncs;
  g_skipSyncs = false;
  fs::current_path(back);
  fs::remove_all(dir);
  if (ok != 1) die(("the sample compile failed: " + std::to_string(rpReportGet().code)).c_str());
  return s;
}

// With and without syncs in turn, so that a change in the machine's load meets both alike.
void benchCompile(benchmark::State& st) {
  for (auto _ : st) {
    double best[2] = {0, 0};
    long syncs[2] = {0, 0};
    for (int i = 0; i < g_compiles; ++i)
      for (int with = 1; with >= 0; --with) {
        long n = 0;
        double s = compileSample(with != 0, &n);
        if (best[with] == 0 || s < best[with]) best[with] = s;
        syncs[with] = n;
        // The floor: the same compile without syncs, and the disk taking as many syncs.
        if (with == 1) keep("(c) sample compile", kFloor, diskSyncs(n), 0);
      }
    keep("(c) sample compile", kOurs, best[1], syncs[1]);
    keep("(c) sample compile", kOursNoSync, best[0], syncs[0]);
    report(st, "(c) sample compile", {kOurs, kOursNoSync});
  }
}

void parseArgs(int* argc, char** argv) {
  int out = 1;
  for (int i = 1; i < *argc; ++i) {
    if (std::strncmp(argv[i], "--puts=", 7) == 0) g_puts = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--bulk=", 7) == 0) g_bulk = std::strtoul(argv[i] + 7, nullptr, 10);
    else if (std::strncmp(argv[i], "--compiles=", 11) == 0) g_compiles = std::atoi(argv[i] + 11);
    else argv[out++] = argv[i];
  }
  *argc = out;
}

const char* fsName(const std::string& dir) {
  struct statfs s {};
  if (statfs(dir.c_str(), &s) != 0) return "unknown";
  switch (static_cast<unsigned long>(s.f_type)) {
    case 0x01021994UL: return "tmpfs: its syncs cost nothing, the figures say nothing";
    case 0x858458f6UL: return "ramfs: its syncs cost nothing, the figures say nothing";
    case 0xEF53UL: return "ext4";
    case 0x9123683EUL: return "btrfs";
    case 0x58465342UL: return "xfs";
    default: return "other";
  }
}

double ms(const Result& r) { return r.seconds * 1e3; }

}  // namespace

int main(int argc, char** argv) {
  ExcSetGuardReports(false);
  parseArgs(&argc, argv);
  std::string error;
  if (!kv::loadStringTable(&error)) die(error.c_str());
  kv::fileSetEventHook(countSyncs);
  auto reg = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  };
  reg("put_flush_each", benchPutFlush);
  reg("puts_flush_close", benchBulk);
  reg("sample_compile", benchCompile);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::string dir = workDir();
  std::printf("\nfolder %s (%s); best run of each row\n", dir.c_str(), fsName(dir));
  fs::remove_all(dir);

  auto get = [](const char* row, int id) { return g_results[row][id]; };
  Result a = get("(a) put + flush, each", kOurs), aF = get("(a) put + flush, each", kFull),
         aW = get("(a) put + flush, each", kWal);
  Result b = get("(b) puts, one flush, close", kOurs),
         b0 = get("(b) puts, one flush, close", kOursNoSync),
         bF = get("(b) puts, one flush, close", kFull),
         bW = get("(b) puts, one flush, close", kWal);
  Result c = get("(c) sample compile", kOurs), c0 = get("(c) sample compile", kOursNoSync);
  auto ratio = [](const Result& x, const Result& y) { return y.seconds > 0 ? x.seconds / y.seconds : 0.0; };
  std::printf("%-44s %10s %10s %10s %12s\n", "row", "ours ms", "syncs", "other ms", "ours/other");
  std::printf("%-44s %10.1f %10ld %10.1f %12.3f   goal: below 1\n",
              ("(a) " + std::to_string(g_puts) + " x put + flush vs SQLite FULL").c_str(), ms(a),
              a.syncs, ms(aF), ratio(a, aF));
  std::printf("%-44s %10.1f %10ld %10.1f %12.3f\n",
              ("(a) " + std::to_string(g_puts) + " x put + flush vs SQLite WAL NORMAL").c_str(),
              ms(a), a.syncs, ms(aW), ratio(a, aW));
  std::printf("%-44s %10.1f %10ld %10.1f %12.3f   goal: within 1.1\n",
              ("(b) " + std::to_string(g_bulk) + " puts, flush, close vs no syncs").c_str(), ms(b),
              b.syncs, ms(b0), ratio(b, b0));
  std::printf("%-44s %10.1f %10ld %10.1f %12.3f\n",
              ("(b) " + std::to_string(g_bulk) + " puts, flush, close vs SQLite FULL").c_str(),
              ms(b), b.syncs, ms(bF), ratio(b, bF));
  std::printf("%-44s %10.1f %10ld %10.1f %12.3f\n",
              ("(b) " + std::to_string(g_bulk) + " puts, flush, close vs SQLite WAL").c_str(),
              ms(b), b.syncs, ms(bW), ratio(b, bW));
  std::printf("%-44s %10.1f %10ld %10.1f %12.3f   goal: within 1.05\n",
              "(c) sample compile vs no syncs", ms(c), c.syncs, ms(c0), ratio(c, c0));
  // The floors: what the disk itself takes for the syncs and bytes of each row, measured in
  // turn with the rows.
  Result aFloor = get("(a) put + flush, each", kFloor),
         bFloor = get("(b) puts, one flush, close", kFloor),
         cFloor = get("(c) sample compile", kFloor);
  std::printf("\nfloors\n");
  std::printf("(a) %.2f syncs per put + flush (journal before the first change, heap, index, "
              "journal emptied; SQLite FULL makes 3, its journal's removal unsynced): their "
              "writes and syncs alone %.1f ms, %.3f of SQLite FULL\n",
              g_puts != 0 ? static_cast<double>(a.syncs) / static_cast<double>(g_puts) : 0.0,
              ms(aFloor), ratio(aFloor, aF));
  std::printf("(b) the row without syncs + the disk taking the pair's %.1f MiB at once (%.1f ms): "
              "%.3f of the row without syncs\n",
              static_cast<double>(g_bulkBytes) / (1 << 20), ms(bFloor),
              b0.seconds > 0 ? (b0.seconds + bFloor.seconds) / b0.seconds : 0.0);
  std::printf("(c) the row without syncs + %ld syncs of a page (%.1f ms): %.3f of the row without "
              "syncs\n",
              c.syncs, ms(cFloor),
              c0.seconds > 0 ? (c0.seconds + cFloor.seconds) / c0.seconds : 0.0);
  return 0;
}
