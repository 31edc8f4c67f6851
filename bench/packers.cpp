// The two record packers beside zlib (levels 1 and 6, compress2/uncompress), LZ4 and LZ4 HC (its
// default level) on data shaped like media records: pack and unpack speed and the packed size,
// one table at the end (with --benchmark_repetitions=N, the best run of each).
#include <benchmark/benchmark.h>
#include <lz4.h>
#include <lz4hc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/pk/pk.h"
#include "tests/lib/pk/pk_samples.h"

namespace {

using pksamples::Bytes;

// Each input is 1 MiB (1,048,576 bytes), so every codec packs the same amount; each generator
// below gets its own seed.
constexpr size_t kSize = 1 << 20;

struct Input {
  const char* name;
  Bytes data;
};

// Built once, on the first call, and kept for the whole run, so the pointers main hands to each
// benchmark stay valid while the benchmarks run.
const std::vector<Input>& inputs() {
  static const std::vector<Input> v = {
      {"sprites8", pksamples::sprites8(kSize, 1)},  {"image16", pksamples::image16(kSize, 2)},
      {"sound16", pksamples::sound16(kSize, 3)},    {"script", pksamples::scriptText(kSize, 4)},
      {"random", pksamples::randomBytes(kSize, 5)}, {"hashdefeat", pksamples::hashDefeat(kSize, 6)},
  };
  return v;
}

// pack returns 0 for failure. unpack writes into an `out` already sized to `len`, and is true only
// when exactly `len` bytes came back.
struct Codec {
  const char* name;
  size_t (*pack)(const Bytes& in, Bytes& out);  // returns the packed size
  bool (*unpack)(const Bytes& packed, size_t packedLen, Bytes& out, size_t len);
};

// `out` keeps the full room from packRoom, not the packed length, so callers must go by the
// returned size. A negative result from `fn` becomes 0, which BM_pack reports as a failure.
size_t ourPack(int64_t (*fn)(const void*, size_t, void*, size_t), const Bytes& in, Bytes& out) {
  out.resize(pksamples::packRoom(in.size()));
  int64_t n = fn(in.data(), in.size(), out.data(), out.size());
  return n < 0 ? 0 : static_cast<size_t>(n);
}
// compress2 is given the worst case from compressBound in `n` and writes back the real packed
// length. `out` is left at the bound's size.
size_t zlibPack(int level, const Bytes& in, Bytes& out) {
  uLongf n = compressBound(in.size());
  out.resize(n);
  if (compress2(out.data(), &n, in.data(), in.size(), level) != Z_OK) return 0;
  return n;
}

// LZ4_decompress_safe returns the number of bytes written, or a negative number on bad input. Only
// an exact match with `len` counts, so a short output fails too. The int casts hold here, since
// the inputs are 1 MiB.
bool lz4Unpack(const Bytes& p, size_t n, Bytes& out, size_t len) {
  return LZ4_decompress_safe(reinterpret_cast<const char*>(p.data()),
                             reinterpret_cast<char*>(out.data()), static_cast<int>(n),
                             static_cast<int>(len)) == static_cast<int>(len);
}

// The order of this table is the order of registration and of the rows in the final table.
const Codec kCodecs[] = {
    {"lz", [](const Bytes& in, Bytes& out) { return ourPack(lzPack, in, out); },
     [](const Bytes& p, size_t n, Bytes& out, size_t len) {
       return lzUnpack(p.data(), n, out.data(), len) == static_cast<int64_t>(len);
     }},
    {"fastpk", [](const Bytes& in, Bytes& out) { return ourPack(fastpkPack, in, out); },
     [](const Bytes& p, size_t n, Bytes& out, size_t len) {
       return fastpkUnpack(p.data(), n, out.data(), len) == static_cast<int64_t>(len);
     }},
    {"zlib-1", [](const Bytes& in, Bytes& out) { return zlibPack(1, in, out); },
     [](const Bytes& p, size_t n, Bytes& out, size_t len) {
       // `got` goes in as the room in `out` and comes back as the bytes uncompress wrote. Z_OK
       // with a short output still fails the check.
       uLongf got = len;
       return uncompress(out.data(), &got, p.data(), n) == Z_OK && got == len;
     }},
    {"zlib-6", [](const Bytes& in, Bytes& out) { return zlibPack(6, in, out); },
     [](const Bytes& p, size_t n, Bytes& out, size_t len) {
       uLongf got = len;
       return uncompress(out.data(), &got, p.data(), n) == Z_OK && got == len;
     }},
    {"lz4",
     [](const Bytes& in, Bytes& out) -> size_t {
       // Room for LZ4's worst case, so compression of incompressible input such as "random" still
       // fits.
       out.resize(LZ4_compressBound(static_cast<int>(in.size())));
       int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                    reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(in.size()), static_cast<int>(out.size()));
       return n < 0 ? 0 : static_cast<size_t>(n);
     },
     lz4Unpack},
    {"lz4-hc",
     [](const Bytes& in, Bytes& out) -> size_t {
       out.resize(LZ4_compressBound(static_cast<int>(in.size())));
       int n = LZ4_compress_HC(reinterpret_cast<const char*>(in.data()),
                               reinterpret_cast<char*>(out.data()), static_cast<int>(in.size()),
                               static_cast<int>(out.size()), LZ4HC_CLEVEL_DEFAULT);
       return n < 0 ? 0 : static_cast<size_t>(n);
     },
     lz4Unpack},
};

// Keyed without the "pack/" prefix, the same as `tail` in main. Repetitions overwrite the entry
// with the same packed size.
std::map<std::string, double> g_ratio;  // "codec/input" -> packed size / input size

// `n` keeps the last iteration's size. For example, 262,144 packed bytes from 1,048,576 store
// 0.25, which the table prints as 25.0.
void BM_pack(benchmark::State& st, const Codec* c, const Input* in) {
  Bytes out;
  size_t n = 0;
  for (auto _ : st) {
    n = c->pack(in->data, out);
    benchmark::DoNotOptimize(out.data());
  }
  // The ratio is still stored after a failure, as 0.
  if (n == 0) st.SkipWithError("pack failed");
  g_ratio[std::string(c->name) + "/" + in->name] = static_cast<double>(n) / in->data.size();
  // Speed is counted in unpacked bytes, so pack and unpack MB/s compare directly.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in->data.size()));
}

void BM_unpack(benchmark::State& st, const Codec* c, const Input* in) {
  Bytes packed, out(in->data.size());
  size_t n = c->pack(in->data, packed);
  // The round trip is checked once, outside the timing, so a codec that unpacks wrongly gets no
  // speed at all.
  if (n == 0 || !c->unpack(packed, n, out, out.size()) || out != in->data) {
    st.SkipWithError("round trip failed");
    return;
  }
  for (auto _ : st) {
    // ClobberMemory keeps the writes into `out` from being dropped.
    benchmark::DoNotOptimize(c->unpack(packed, n, out, out.size()));
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * in->data.size()));
}

// Keeps the console output and notes each row's best speed for the table (the repetitions'
// summaries are passed over).
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> mbps;  // "pack/codec/input" -> MB/s
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      // Aggregate rows and failed runs are skipped, so a failed benchmark leaves no entry and the
      // table shows 0.0 for it.
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      // operator[] starts a new key at 0, so the first run sets it; later repetitions keep the
      // fastest.
      double& best = mbps[r.run_name.function_name];
      best = std::max(best, static_cast<double>(it->second) / 1e6);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  for (const auto& in : inputs())
    for (const auto& c : kCodecs) {
      std::string tail = std::string(c.name) + "/" + in.name;
      // The benchmark keeps `&c` and `&in`; both point into static storage, the array and the
      // vector inside inputs().
      benchmark::RegisterBenchmark(("pack/" + tail).c_str(), BM_pack, &c, &in)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("unpack/" + tail).c_str(), BM_unpack, &c, &in)
          ->Unit(benchmark::kMillisecond);
    }
  // Flags such as --benchmark_filter are parsed here, after registration, so filtered rows just
  // print 0.0.
  benchmark::Initialize(&argc, argv);
  TableReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);

  std::printf("\n%-11s %-7s %10s %10s %8s\n", "input", "codec", "pack MB/s", "unpk MB/s", "size %");
  for (const auto& in : inputs()) {
    for (const auto& c : kCodecs) {
      std::string tail = std::string(c.name) + "/" + in.name;
      // A row that was filtered out or failed reads as 0.0.
      auto get = [&](const std::string& k) {
        auto it = rep.mbps.find(k);
        return it == rep.mbps.end() ? 0.0 : it->second;
      };
      // operator[] adds a 0 ratio for a pack benchmark that never ran.
      std::printf("%-11s %-7s %10.1f %10.1f %8.1f\n", in.name, c.name, get("pack/" + tail),
                  get("unpack/" + tail), 100.0 * g_ratio[tail]);
    }
    // The goals: unpacking ahead of zlib, packing no slower than zlib level 6.
    auto at = [&](const char* op, const char* codec) {
      auto it = rep.mbps.find(std::string(op) + "/" + codec + "/" + in.name);
      return it == rep.mbps.end() ? 0.0 : it->second;
    };
    // The faster of the two zlib levels is the bar. With zlib-1 at 300 MB/s, zlib-6 at 320 and lz
    // at 960, lz prints 3.00x.
    double zUnpack = std::max(at("unpack", "zlib-1"), at("unpack", "zlib-6"));
    for (const char* ours : {"lz", "fastpk"})
      std::printf("  %-7s unpack %.2fx zlib, pack %.2fx zlib-6\n", ours,
                  zUnpack > 0 ? at("unpack", ours) / zUnpack : 0.0,
                  at("pack", "zlib-6") > 0 ? at("pack", ours) / at("pack", "zlib-6") : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
