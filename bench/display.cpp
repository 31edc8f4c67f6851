// The display's fills, copies, overlapping moves and converting presents on the memory device, at
// 64 x 64 and 1920 x 1080, beside memset / memcpy of the same bytes in the same run. The table at
// the end gives time / floor for each (best of 20 runs each side).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/benchdisplay.h"
#include "bench/besttime.h"
#include "display/ddblit.h"
#include "display/dddisplay.h"

namespace {

using namespace kv;

struct Size {
  int32_t w, h;
};
// BM_display takes its size by index from this array, and registerAll registers indices 0 and 1 to
// match.
const Size kSizes[] = {{64, 64}, {1920, 1080}};

// A display of an 8-bit (or the screen's) work surface on a screen of `screenBits`, its window
// covering the top-left of the screen; the work surface holds random pixels.
struct Bench {
  // benchDisplay sets this through the pointer passed in the initialiser, and the screen lives as
  // long as the display does.
  std::shared_ptr<DevScreen> screen;
  DdDisplayPtr display;
  Bench(int screenBits, int depth, int32_t w, int32_t h, bool naive = false)
      : display(benchDisplay(&screen, screenBits, depth, w, h, naive)) {
    std::mt19937 rng(1);
    DevBuffer& b = display->work->buffer();
    // Writes width times bytes-per-pixel bytes in each row, with a fixed seed, so every bench
    // starts from the same work surface.
    for (int32_t y = 0; y < b.height(); ++y)
      for (int32_t x = 0; x < b.width() * b.format().bytes(); ++x) b.row(y)[x] = rng() & 0xFF;
  }
};

struct Case {
  std::string name;
  int screenBits, depth;
  bool naive, doubleHeight;
  // Gives the bytes that the floor moves for this case. Presents count at the screen's depth;
  // other cases count at `depth`, or at the screen's depth when `depth` is 0. Overlapping moves
  // copy one row fewer. For example, "present 8->24" at 1920 x 1080 gives 1920 * 1080 * 3 =
  // 6,220,800 bytes, and "move overlapping" at 64 x 64 gives 64 * 63 * 1 = 4032 bytes.
  size_t floorBytes(const Size& s) const {
    // rfind with position 0 only matches at the start, so it works as a prefix test.
    int bytes = name.rfind("present", 0) == 0 ? screenBits / 8 : (depth == 0 ? screenBits : depth) / 8;
    int32_t rows = name.find("overlapping") != std::string::npos ? s.h - 1 : s.h;
    return static_cast<size_t>(s.w) * static_cast<size_t>(rows) * static_cast<size_t>(bytes);
  }
  // Picks memset rather than memcpy as this case's floor in main's table.
  bool isFill() const { return name.rfind("fill", 0) == 0; }
  std::function<void(DdDisplay*, const Size&, const uint8_t*)> run;
};

// BM_display and registerAll index this vector, so its order must stay fixed while benchmarks run.
std::vector<Case> cases() {
  auto fill = [](DdDisplay* d, const Size&, const uint8_t*) { ddFillRect(d, 0, 0, 0, 0, 0x5A); };
  auto put = [](DdDisplay* d, const Size& s, const uint8_t* pixels) {
    ddPutPixels(d, 0, 0, pixels, s.w, 0, 0, s.w, s.h);
  };
  // Copies between the rect at row s.h and the one at row 0. These only fit because the case sets
  // doubleHeight, which makes the work surface 2 * s.h rows tall.
  auto copy = [](DdDisplay* d, const Size& s, const uint8_t*) {
    ddCopyRect(d, 0, s.h, 0, 0, s.w, s.h);
  };
  // The two rects start one row apart, so source and destination overlap in all but one row.
  auto overlap = [](DdDisplay* d, const Size& s, const uint8_t*) {
    ddCopyRect(d, 0, 1, 0, 0, s.w, s.h - 1);
  };
  auto present = [](DdDisplay* d, const Size&, const uint8_t*) { ddFlip(d, 0, 0); };
  return {
      {"fill 8-bit", 8, 8, false, false, fill},
      {"fill 32-bit", 32, 0, false, false, fill},
      {"copy in (put pixels)", 8, 8, false, false, put},
      {"copy blit 8-bit", 8, 8, false, true, copy},
      {"copy blit 32-bit", 32, 0, false, true, copy},
      {"move overlapping, blit", 8, 8, false, false, overlap},
      {"move overlapping, software", 8, 8, true, false, overlap},
      {"present 8->16", 16, 8, false, false, present},
      {"present 8->24", 24, 8, false, false, present},
      {"present 8->32", 32, 8, false, false, present},
  };
}

// Gives the display twice the size's height when the case needs room for a second rect.
std::unique_ptr<Bench> benchFor(const Case& c, const Size& s) {
  return std::make_unique<Bench>(c.screenBits, c.depth, s.w, c.doubleHeight ? 2 * s.h : s.h,
                                 c.naive);
}

void BM_display(benchmark::State& st) {
  Case c = cases()[static_cast<size_t>(st.range(0))];
  Size s = kSizes[st.range(1)];
  auto b = benchFor(c, s);
  // One byte per pixel, with row pitch s.w; only the put case reads this buffer.
  std::vector<uint8_t> pixels(static_cast<size_t>(s.w) * s.h, 7);
  st.SetLabel(c.name + " " + std::to_string(s.w) + "x" + std::to_string(s.h));
  for (auto _ : st) {
    c.run(b->display.get(), s, pixels.data());
    benchmark::ClobberMemory();
  }
  // Counting floorBytes rather than the display's own traffic lets this throughput line up with
  // the floor row of the same byte count.
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) *
                       static_cast<int64_t>(c.floorBytes(s)));
}

// range(0) gives the byte count; range(1) chooses memset when nonzero and memcpy when zero.
void BM_floor(benchmark::State& st) {
  size_t bytes = static_cast<size_t>(st.range(0));
  bool set = st.range(1) != 0;
  std::vector<uint8_t> a(bytes, 3), b(bytes, 4);
  st.SetLabel(std::string(set ? "memset " : "memcpy ") + std::to_string(bytes));
  for (auto _ : st) {
    if (set)
      std::memset(b.data(), 0x5A, bytes);
    else
      std::memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(bytes));
}

// Registered at run time because the number of cases comes from the vector. The floors cover 1 to
// 4 bytes per pixel at both sizes, up to 1920 * 1080 * 4 = 8,294,400 bytes.
void registerAll() {
  for (size_t i = 0; i < cases().size(); ++i)
    for (int s = 0; s < 2; ++s)
      benchmark::RegisterBenchmark("display", BM_display)->Args({static_cast<int64_t>(i), s});
  for (const Size& s : kSizes)
    for (int bytes : {1, 2, 3, 4})
      for (int set : {0, 1})
        benchmark::RegisterBenchmark("floor", BM_floor)
            ->Args({int64_t{s.w} * s.h * bytes, set});
}

}  // namespace

// Each cell of the table builds a fresh Bench and times the case and its floor at best of 20 each.
// The cell shows case time divided by floor time.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  registerAll();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\ntime / floor (memset for fills, memcpy of the destination's bytes otherwise):\n");
  std::printf("  %-28s %12s %12s\n", "", "64x64", "1920x1080");
  for (const Case& c : cases()) {
    std::printf("  %-28s", c.name.c_str());
    for (const Size& s : kSizes) {
      auto b = benchFor(c, s);
      std::vector<uint8_t> pixels(static_cast<size_t>(s.w) * s.h, 7);
      size_t bytes = c.floorBytes(s);
      std::vector<uint8_t> from(bytes, 3), to(bytes, 4);
      double ours = benchtime::bestOf(20, [&] { c.run(b->display.get(), s, pixels.data()); });
      double floor = benchtime::bestOf(20, [&] {
        if (c.isFill())
          std::memset(to.data(), 0x5A, bytes);
        else
          std::memcpy(to.data(), from.data(), bytes);
        // Keeps the compiler from dropping the floor's writes, which nothing else reads.
        benchmark::DoNotOptimize(to.data());
      });
      std::printf(" %12.2f", ours / floor);
    }
    std::printf("\n");
  }
  benchmark::Shutdown();
  return 0;
}
