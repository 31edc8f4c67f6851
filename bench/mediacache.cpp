// The media cache and the terrain map beside the plain work they stand on:
// - cache hits on 10,000 entries beside a std::unordered_map<std::string, void*> lookup of the
//   same names, in the same shuffled order;
// - tmapLoad of a full 256 x 256 map (32,767 pieces, the most the record counts) beside reading
//   the same records with cRdb32::RecGet alone: the map record and, for every piece, its two
//   textures and its mesh. A further row reads each distinct record once, which is less work
//   than either (tmapLoad reads each once, but builds a piece for every entry).
// Both sides of a pair open the same database, written and closed before the run. The map's
// ratio is printed twice: as the allocator comes, where tmapLoad touches ~5 MB of memory that
// the allocator has given back to the system after the pass before (first-touch page faults
// cost ~25 us a page on some virtual machines), and with freed memory kept, so that tmapLoad,
// like the reads of the database's mapped views, runs on memory already mapped, as in an editor
// that loads maps one after another.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/besttime.h"
#include "bench/runfolder.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "mediacache/rdbcache.h"
#include "mediacache/tmap.h"
#include "platform/bytes.h"

namespace {

constexpr int kEntries = 10000;
constexpr int kTextures = 64;
constexpr int kMeshes = 16;
constexpr int kCell = 32;
constexpr int kPieces = 32767;

[[noreturn]] void die(const char* what) {
  std::fprintf(stderr, "bench: %s\n", what);
  std::exit(1);
}

std::string numbered(const char* prefix, int width, int n) {
  char b[32];
  std::snprintf(b, sizeof b, "%s%0*d", prefix, width, n);
  return b;
}

struct Data {
  benchfs::Folder dir{"mc"};
  std::string cachePath = dir.path + "/CACHE";
  std::string mapPath = dir.path + "/TERRAIN";
  std::vector<std::string> names;  // the cache's records, in the order of the lookups
  struct Piece {
    uint16_t a, b, mesh;
  };
  std::vector<Piece> pieces;

  Data() {
    std::mt19937 rng(22);
    {
      RdbPtr db = cRdb32::New(cachePath.c_str(), RDB_CREATE);
      if (!db) die("cache database");
      std::vector<unsigned char> pic(64, 3);
      for (int i = 0; i < kEntries; ++i) {
        names.push_back(numbered("IMG", 5, i));
        db->RecPut(M_PIC, names.back().c_str(), pic.data(), pic.size(), nullptr, 0);
      }
    }
    std::shuffle(names.begin(), names.end(), rng);

    RdbPtr db = cRdb32::New(mapPath.c_str(), RDB_CREATE);
    if (!db) die("terrain database");
    std::vector<unsigned char> tex(4 * kCell * kCell);
    for (int k = 0; k < TMAP_BORDERS; ++k)
      db->RecPut(M_PIC, numbered("BRDTXTR", 3, k).c_str(), tex.data(), tex.size(), nullptr, 0);
    for (int t = 1; t <= kTextures; ++t) {
      std::fill(tex.begin(), tex.end(), static_cast<unsigned char>(t));
      const int32_t params[3] = {2 * kCell | (2 * kCell) << 16, 0, t};
      db->RecPut(M_PIC, numbered("MAPTXTR", 3, t).c_str(), tex.data(), tex.size(), params, 0);
    }
    const int v = 25, f = 32;
    std::vector<unsigned char> mesh(20 + 12 * v + 28 * f + 1);
    kv::putU16(mesh.data(), v);
    kv::putU16(mesh.data() + 2, f);
    for (int i = 0; i < f; ++i)
      for (int k = 0; k < 3; ++k) mesh[20 + 12 * v + 28 * i + 1 + k] = static_cast<unsigned char>((i + k) % v);
    for (int m = 1; m <= kMeshes; ++m)
      db->RecPut(M_3DX, numbered("MAPMESH", 3, 0x100 | m).c_str(), mesh.data(), mesh.size(),
                 nullptr, 0);
    // Every square of levels 0 and 1 but the last, in slot order.
    std::vector<unsigned char> rec;
    for (int level = 0; level < 2; ++level)
      for (int y = 0; y < 256; y += 2)
        for (int x = 0; x < 256 && static_cast<int>(pieces.size()) < kPieces; x += 2) {
          Piece p{static_cast<uint16_t>(1 + rng() % kTextures),
                  static_cast<uint16_t>(rng() % 4 == 0 ? 0 : 1 + rng() % kTextures),
                  static_cast<uint16_t>(0x100 | (1 + rng() % kMeshes))};
          pieces.push_back(p);
          unsigned char e[9] = {static_cast<unsigned char>(level), static_cast<unsigned char>(x),
                                static_cast<unsigned char>(y)};
          kv::putU16(e + 3, p.a);
          kv::putU16(e + 5, p.b);
          kv::putU16(e + 7, p.mesh);
          rec.insert(rec.end(), e, e + 9);
        }
    unsigned char b[12] = {};
    kv::putI16(b, kPieces);
    kv::putI16(b + 2, 256);
    kv::putI16(b + 4, 256);
    b[6] = 8;
    b[7] = kCell;
    b[8] = TMAP_VERSION;
    const int32_t params[3] = {kv::getI32(b), kv::getI32(b + 4), kv::getI32(b + 8)};
    db->RecPut(M_TMAP, "3D_MAP", rec.data(), rec.size(), params, 0);
  }
};

Data& data() {
  static Data d;
  return d;
}

// --- the cache ------------------------------------------------------------------------------

struct CacheSide {
  RdbPtr db;
  RdbCache* cache = nullptr;
  CacheSide() {
    db = cRdb32::New(data().cachePath.c_str(), RDB_READ);
    cache = rdbCacheCreate(db.get());
    for (const auto& n : data().names) rdbCacheGet(cache, M_PIC, n.c_str(), -1, 0, 1);
  }
  ~CacheSide() { rdbCacheDestroy(&cache); }
  void pass() {
    for (const auto& n : data().names)
      benchmark::DoNotOptimize(rdbCacheGet(cache, M_PIC, n.c_str(), -1, 0, 1));
  }
};

struct MapSide {
  std::unordered_map<std::string, void*> map;
  MapSide() {
    static int dummy[kEntries];
    int i = 0;
    for (const auto& n : data().names) map.emplace(n, &dummy[i++]);
  }
  void pass() {
    for (const auto& n : data().names) benchmark::DoNotOptimize(map.find(n)->second);
  }
};

void BM_cacheHits(benchmark::State& st) {
  CacheSide side;
  for (auto _ : st) side.pass();
  st.SetItemsProcessed(st.iterations() * kEntries);
}
void BM_unorderedMapLookups(benchmark::State& st) {
  MapSide side;
  for (auto _ : st) side.pass();
  st.SetItemsProcessed(st.iterations() * kEntries);
}

// --- the terrain map ------------------------------------------------------------------------

void tmapLoadPass(cRdb32* db) {
  TMapPtr m = tmapLoad(db, "3D_MAP", nullptr, nullptr);
  if (!m || tmapCellCount(m.get()) != kPieces) die("tmapLoad");
}

void readPiecesPass(cRdb32* db) {
  RdbData rec = db->RecGet(M_TMAP, "3D_MAP", 1);
  for (int k = 0; k < TMAP_BORDERS; ++k)
    benchmark::DoNotOptimize(db->RecGet(M_PIC, numbered("BRDTXTR", 3, k).c_str(), 1).data());
  char name[16];
  for (int i = 0; i < kPieces; ++i) {
    const unsigned char* e = rec.data() + 9 * i;
    for (int off : {3, 5}) {
      const unsigned n = kv::getU16(e + off) & 0x7FFF;
      if (n == 0) continue;
      std::snprintf(name, sizeof name, "MAPTXTR%03u", n);
      benchmark::DoNotOptimize(db->RecGet(M_PIC, name, 1).data());
    }
    std::snprintf(name, sizeof name, "MAPMESH%03u", kv::getU16(e + 7) & 0x7FFFu);
    benchmark::DoNotOptimize(db->RecGet(M_3DX, name, 1).data());
  }
}

void readDistinctPass(cRdb32* db) {
  RdbData rec = db->RecGet(M_TMAP, "3D_MAP", 1);
  benchmark::DoNotOptimize(rec.data());
  for (int k = 0; k < TMAP_BORDERS; ++k)
    benchmark::DoNotOptimize(db->RecGet(M_PIC, numbered("BRDTXTR", 3, k).c_str(), 1).data());
  for (int t = 1; t <= kTextures; ++t)
    benchmark::DoNotOptimize(db->RecGet(M_PIC, numbered("MAPTXTR", 3, t).c_str(), 1).data());
  for (int m = 1; m <= kMeshes; ++m)
    benchmark::DoNotOptimize(db->RecGet(M_3DX, numbered("MAPMESH", 3, 0x100 | m).c_str(), 1).data());
}

RdbPtr openMap() {
  RdbPtr db = cRdb32::New(data().mapPath.c_str(), RDB_READ);
  if (!db) die("open terrain");
  return db;
}

void BM_tmapLoad(benchmark::State& st) {
  RdbPtr db = openMap();
  for (auto _ : st) tmapLoadPass(db.get());
  st.SetItemsProcessed(st.iterations() * kPieces);
}
void BM_recGetMapAndPieceRecords(benchmark::State& st) {
  RdbPtr db = openMap();
  for (auto _ : st) readPiecesPass(db.get());
  st.SetItemsProcessed(st.iterations() * kPieces);
}
void BM_recGetDistinctRecordsOnly_lessWork(benchmark::State& st) {
  RdbPtr db = openMap();
  for (auto _ : st) readDistinctPass(db.get());
}

BENCHMARK(BM_cacheHits);
BENCHMARK(BM_unorderedMapLookups);
BENCHMARK(BM_tmapLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recGetMapAndPieceRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_recGetDistinctRecordsOnly_lessWork)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  data();
  benchmark::RunSpecifiedBenchmarks();
  // The ratios, from best-of passes of each side in this run.
  CacheSide cache;
  MapSide map;
  const double hits = benchtime::bestOf(200, [&] { cache.pass(); });
  const double lookups = benchtime::bestOf(200, [&] { map.pass(); });
  std::printf("\ncache hit / unordered_map lookup, %d entries: %.2f  (%.1f ns vs %.1f ns)\n",
              kEntries, hits / lookups, hits / kEntries * 1e9, lookups / kEntries * 1e9);
  RdbPtr db = openMap();
  const double reads = benchtime::bestOf(10, [&] { readPiecesPass(db.get()); });
  const double distinct = benchtime::bestOf(10, [&] { readDistinctPass(db.get()); });
  const double cold = benchtime::bestOf(10, [&] { tmapLoadPass(db.get()); });
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  tmapLoadPass(db.get());
  const double warm = benchtime::bestOf(10, [&] { tmapLoadPass(db.get()); });
  std::printf("tmapLoad / RecGet of the map and every piece's records, %d pieces: %.2f with "
              "freed memory kept, %.2f as the allocator comes  (%.1f ms, %.1f ms vs %.1f ms)\n",
              kPieces, warm / reads, cold / reads, warm * 1e3, cold * 1e3, reads * 1e3);
  std::printf("tmapLoad / RecGet of each distinct record once (less work): %.0f  (%.2f ms)\n",
              warm / distinct, distinct * 1e3);
  benchmark::Shutdown();
  return 0;
}
