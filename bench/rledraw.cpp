// The run-length drawers on sprites of 32 to 256 pixels square (long runs, runs of 2 to 8 pixels,
// half transparent; plain, through a table, under a mask, 16-bit, clipped to the middle quarter),
// beside memcpy of the drawn box's bytes and the keyed copy of the same picture unpacked
// (memCopyKeyed, dibRows8to16Key), in the same run; then long lines whose ends lie far outside
// the surface beside the same lines cut to it. The tables at the end give time / memcpy and
// time / keyed copy (best of 15 runs each), and the least any drawer must do beside memcpy: the
// box's rows copied to their places in the destination, with no tokens read, by the faster of a
// row copy specialised for the row's width and the general one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/besttime.h"
#include "display/dddisplay.h"
#include "display/ddline.h"
#include "display/rledraw.h"

namespace {

const int kSides[] = {32, 64, 128, 256};
constexpr int kKey = 0;  // the transparent index of the unpacked pictures

enum Kind { LongRuns, ShortRuns, HalfClear, KindCount };
const char* const kKindNames[] = {"long runs", "2-8 px runs", "half transparent"};
enum Mode { Plain, Table, Masked, Sixteen, Clipped, ModeCount };
const char* const kModeNames[] = {"plain", "table", "mask", "16-bit", "clipped"};

// An unpacked picture (index kKey is transparent) and its sprite.
struct Picture {
  int side;
  std::vector<uint8_t> pixels;
  RleSpritePtr sprite;
};

Picture makePicture(Kind kind, int side) {
  std::mt19937 rng(static_cast<unsigned>(side * 3 + kind));
  Picture p{side, std::vector<uint8_t>(static_cast<size_t>(side) * side), {}};
  auto opaque = [&] { return static_cast<uint8_t>(1 + rng() % 255); };
  for (int y = 0; y < side; ++y) {
    uint8_t* row = p.pixels.data() + static_cast<size_t>(y) * side;
    if (kind == LongRuns) {
      for (int x = 0; x < side; ++x) row[x] = opaque();  // one long literal run a row
    } else if (kind == ShortRuns) {
      bool clear = false;
      for (int x = 0; x < side;) {
        int len = 2 + static_cast<int>(rng() % 7);
        bool repeat = rng() % 2 == 0;
        uint8_t v = opaque();
        for (int k = 0; k < len && x < side; ++k, ++x)
          row[x] = clear ? kKey : repeat ? v : opaque();
        clear = !clear;
      }
    } else {  // the middle half of each row
      for (int x = 0; x < side; ++x) row[x] = x >= side / 4 && x < side * 3 / 4 ? opaque() : kKey;
    }
  }
  DibPtr dib(dibCreate(side, -side, 8, 0, 1));
  for (int y = 0; y < side; ++y)
    std::memcpy(dibPixelPtr(dib.get(), nullptr, 0, y), p.pixels.data() + static_cast<size_t>(y) * side,
                static_cast<size_t>(side));
  RleSprite* s = nullptr;
  if (rlePack(&s, dib.get(), nullptr, kKey) != 0) std::abort();
  p.sprite.reset(s);
  return p;
}

// What one draw covers: the box, or its middle quarter when clipped.
struct Area {
  int x, y, w, h;
};
Area areaOf(Mode mode, int side) {
  return mode == Clipped ? Area{side / 4, side / 4, side / 2, side / 2} : Area{0, 0, side, side};
}

struct Work {
  Picture pic;
  Mode mode;
  Area a;
  int bytes;
  ptrdiff_t pitch;
  std::vector<uint8_t> dst, from, copy, mask;
  std::vector<uint8_t> xlat;
  std::vector<uint16_t> table;
  Work(Kind kind, Mode m, int side)
      : pic(makePicture(kind, side)), mode(m), a(areaOf(m, side)), bytes(m == Sixteen ? 2 : 1) {
    pitch = static_cast<ptrdiff_t>(side) * bytes + 64;
    dst.assign(static_cast<size_t>(pitch) * side, 9);
    from.assign(static_cast<size_t>(a.w) * a.h * bytes, 5);
    copy.assign(from.size(), 3);
    mask.assign(static_cast<size_t>((side + 7) / 8) * side, 0);
    std::mt19937 rng(7);
    for (uint8_t& b : mask) b = static_cast<uint8_t>(rng());
    xlat.resize(256);
    table.resize(256);
    for (int i = 0; i < 256; ++i) {
      xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
      table[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 257);
    }
  }
  int64_t pixels() const { return int64_t{a.w} * a.h; }
  void draw() {
    const RleSprite* s = pic.sprite.get();
    int side = pic.side;
    // Box coordinates: the packed box of these pictures starts where the picture's first opaque
    // column is; drawing from column a.x - box x keeps the same part of the picture.
    RleHeader h = rleReadHeader(s);
    int col = a.x - h.x, row = a.y - h.y;
    uint8_t* d = dst.data() + a.y * pitch + a.x * bytes;
    switch (mode) {
      case Plain:
      case Clipped:
        rleDrawEx8(d, pitch, s, col, row, a.w, a.h, nullptr, nullptr, 0, 0, 0);
        break;
      case Table:
        rleDrawEx8(d, pitch, s, col, row, a.w, a.h, xlat.data(), nullptr, 0, 0, 0);
        break;
      case Masked:
        rleDrawEx8(d, pitch, s, col, row, a.w, a.h, nullptr, mask.data(), (side + 7) / 8, 0, 0);
        break;
      case Sixteen:
        rleDrawEx16(d, pitch, s, col, row, a.w, a.h, table.data(), nullptr, 0, 0, 0);
        break;
      default:
        break;
    }
  }
  void memcpyFloor() { std::memcpy(copy.data(), from.data(), copy.size()); }
  // The memcpy's bytes as the box's rows at the destination's pitch: by a row copy specialised
  // for the row's width, four rows a step (the widths here are powers of two from 16 to 512
  // bytes), or by the general row copy.
  void rowsFloor(bool specialised) {
    uint8_t* d = dst.data() + a.y * pitch + a.x * bytes;
    const int rowBytes = a.w * bytes;
    switch (specialised ? rowBytes : 0) {
      case 16: return copyRowsOf<16>(d, pitch, from.data(), a.h);
      case 32: return copyRowsOf<32>(d, pitch, from.data(), a.h);
      case 64: return copyRowsOf<64>(d, pitch, from.data(), a.h);
      case 128: return copyRowsOf<128>(d, pitch, from.data(), a.h);
      case 256: return copyRowsOf<256>(d, pitch, from.data(), a.h);
      case 512: return copyRowsOf<512>(d, pitch, from.data(), a.h);
      default:
        memCopyRect(d, pitch, from.data(), rowBytes, static_cast<size_t>(rowBytes), a.h);
    }
  }
  template <int RowBytes>
  static void copyRowsOf(uint8_t* d, ptrdiff_t pitch, const uint8_t* s, int rows) {
    int y = 0;
    for (; y + 4 <= rows; y += 4, d += 4 * pitch, s += 4 * RowBytes) {
      std::memcpy(d, s, RowBytes);
      std::memcpy(d + pitch, s + RowBytes, RowBytes);
      std::memcpy(d + 2 * pitch, s + 2 * RowBytes, RowBytes);
      std::memcpy(d + 3 * pitch, s + 3 * RowBytes, RowBytes);
    }
    for (; y < rows; ++y, d += pitch, s += RowBytes) std::memcpy(d, s, RowBytes);
  }
  void keyed() {
    const uint8_t* src = pic.pixels.data() + static_cast<size_t>(a.y) * pic.side + a.x;
    uint8_t* d = dst.data() + a.y * pitch + a.x * bytes;
    if (mode == Sixteen)
      dibRows8to16Key(d, pitch, src, pic.side, a.w, a.h, table.data(), kKey);
    else
      memCopyKeyed(d, pitch, src, pic.side, a.w, a.h, kKey);
  }
};

// What the keyed copy leaves out that the drawer does.
std::string keyedDiffers(Mode mode) {
  return mode == Table ? ", no table" : mode == Masked ? ", no mask" : "";
}

// Pixels a run (literal or repeat token) of the sprite, on average: shows that the long-run
// pictures are drawn from runs of the longest kind tokens hold (63 pixels).
double pixelsPerRun(const RleSprite* s) {
  RleHeader h = rleReadHeader(s);
  const uint8_t* p = rleRowPtr(s, 0);
  const uint8_t* end = rleBytes(s) + h.size;
  int64_t runs = 0, pixels = 0;
  while (p < end) {
    uint8_t b = *p;
    if (b < 0x80) {
      ++p;
      continue;
    }
    ++runs;
    pixels += b & 0x3F;
    p += (b & 0x40) ? 2 : 1 + (b & 0x3F);
  }
  return runs > 0 ? static_cast<double>(pixels) / static_cast<double>(runs) : 0;
}

// Enough repetitions that one timing covers about a million pixels.
int repsFor(int64_t pixels) { return static_cast<int>(std::max<int64_t>(1, (1 << 20) / pixels)); }

// Best of 15 timings of enough repetitions of fn to cover about a million of w's pixels.
template <class Fn>
double timedDraws(const Work& w, Fn&& fn) {
  int reps = repsFor(w.pixels());
  return benchtime::bestOf(15, [&] {
    for (int r = 0; r < reps; ++r) {
      fn();
      benchmark::ClobberMemory();
    }
  });
}

void BM_rle(benchmark::State& st) {
  auto kind = static_cast<Kind>(st.range(0));
  auto mode = static_cast<Mode>(st.range(1));
  int side = static_cast<int>(st.range(2));
  int which = static_cast<int>(st.range(3));  // 0 ours, 1 memcpy, 2 keyed copy
  Work w(kind, mode, side);
  static const char* const what[] = {"", " [memcpy of the box bytes]", " [keyed copy unpacked"};
  std::string label = std::string(kKindNames[kind]) + ", " + kModeNames[mode] + " " +
                      std::to_string(side) + what[which];
  if (which == 2) label += keyedDiffers(mode) + "]";
  st.SetLabel(label);
  for (auto _ : st) {
    if (which == 0)
      w.draw();
    else if (which == 1)
      w.memcpyFloor();
    else
      w.keyed();
    benchmark::ClobberMemory();
  }
  st.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(w.pixels()), benchmark::Counter::kIsIterationInvariantRate);
}

// Lines across a 1920 x 1080 work surface: ends far outside, and the same lines cut to the
// surface (the visible part alone).
struct LineBench {
  std::shared_ptr<kv::DevScreen> screen;
  DdDisplayPtr d;
  LineBench() {
    kv::DevScreenSpec spec;
    spec.mode = {1920, 1080, 8};
    screen = kv::DevScreen::create(spec);
    kv::DevWindow* window = screen->createWindow({0, 0, 1920, 1080});
    kv::devSetDefaultScreen(screen);
    DdDisplay* raw = nullptr;
    if (ddInit(&raw, window, DDSCL_NORMAL, 0, 0, 8, 1920, 1080, nullptr, 0, 0) != 0) std::abort();
    d.reset(raw);
    kv::devSetDefaultScreen(nullptr);
    ddSetLinePattern(d.get(), 0xF0F0F0F0);
  }
};

struct LineCase {
  const char* name;
  int32_t x0, y0, x1, y1;
};
// The far lines and their visible parts: slope 1/2 through the surface.
const LineCase kLines[] = {
    {"far ends (+-1e9)", -1000000000, -500000000 + 540, 1000000000, 500000000 + 540},
    {"cut to the surface", 0, 540, 1079, 1079},
    {"far ends (+-2^31)", INT32_MIN, INT32_MIN / 2 + 540, INT32_MAX, INT32_MAX / 2 + 540},
};

void BM_line(benchmark::State& st) {
  static LineBench b;
  const LineCase& c = kLines[st.range(0)];
  st.SetLabel(c.name);
  for (auto _ : st) {
    ddLine(b.d.get(), c.x0, c.y0, c.x1, c.y1, 7);
    benchmark::ClobberMemory();
  }
}

void registerAll() {
  for (int k = 0; k < KindCount; ++k)
    for (int m = 0; m < ModeCount; ++m)
      for (int side : kSides)
        for (int which = 0; which < 3; ++which)
          benchmark::RegisterBenchmark("rle", BM_rle)->Args({k, m, side, which});
  for (int i = 0; i < 3; ++i) benchmark::RegisterBenchmark("line", BM_line)->Arg(i);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\npixels a run:");
  for (int k = 0; k < KindCount; ++k)
    for (int side : kSides)
      std::printf(" %s %d: %.1f%s", kKindNames[k], side,
                  pixelsPerRun(makePicture(static_cast<Kind>(k), side).sprite.get()),
                  k + 1 < KindCount || side != kSides[3] ? ";" : "\n");
  std::printf("\ntime / memcpy of the box bytes, and time / keyed copy of the picture unpacked\n"
              "(the keyed copy has no table and no mask: the table and mask rows do more work):\n");
  std::printf("  %-30s", "");
  for (int side : kSides) std::printf("  %4d memcpy  keyed", side);
  std::printf("\n");
  for (int k = 0; k < KindCount; ++k)
    for (int m = 0; m < ModeCount; ++m) {
      std::printf("  %-30s", (std::string(kKindNames[k]) + ", " + kModeNames[m]).c_str());
      for (int side : kSides) {
        Work w(static_cast<Kind>(k), static_cast<Mode>(m), side);
        auto timed = [&](auto&& fn) { return timedDraws(w, fn); };
        double ours = timed([&] { w.draw(); });
        double floor = timed([&] { w.memcpyFloor(); });
        double keyed = timed([&] { w.keyed(); });
        std::printf("  %11.2f %6.2f", ours / floor, ours / keyed);
      }
      std::printf("\n");
    }
  std::printf(
      "\nthe box's rows copied to their places, no tokens read (the faster of a copy specialised for\n"
      "the row width, four rows a step, and the general row copy) / memcpy of the box bytes:\n");
  for (int m : {Plain, Sixteen, Clipped}) {
    std::printf("  %-30s", kModeNames[m]);
    for (int side : kSides) {
      Work w(LongRuns, static_cast<Mode>(m), side);
      auto timed = [&](auto&& fn) { return timedDraws(w, fn); };
      double rows = std::min(timed([&] { w.rowsFloor(true); }), timed([&] { w.rowsFloor(false); }));
      std::printf("  %4d %6.2f", side, rows / timed([&] { w.memcpyFloor(); }));
    }
    std::printf("\n");
  }
  LineBench lines;
  std::printf("\nlines across 1920 x 1080, dashed (microseconds a line):\n");
  for (const LineCase& c : kLines) {
    double t = benchtime::bestOf(15, [&] {
      for (int r = 0; r < 100; ++r) ddLine(lines.d.get(), c.x0, c.y0, c.x1, c.y1, 7);
    });
    std::printf("  %-30s %10.2f\n", c.name, t / 100 * 1e6);
  }
  benchmark::Shutdown();
  return 0;
}
