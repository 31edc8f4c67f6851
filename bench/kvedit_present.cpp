// The map view's window presenting, as the editor's canvas (kvedit/canvas.*) does it, on a
// 1920 x 1080 frame; run it under an X server (xvfb-run -a build/bin/bench_kvedit_present).
//
// - A full present: the display's 8-bit work surface flipped through its palette onto the
//   canvas's 32-bit screen, and the canvas taking the whole frame into its picture.
// - An idle tick of the map view (bench/viewworld.h: 1,000 objects, the mouse still) drawing on a
//   canvas of its own, with the canvas taking what the tick presented.
// - Beside them memcpy of the 32-bit frame (8 MB), the same run; the table at the end gives the
//   ratios the goals speak of (best of several runs each) and the floor beneath the present: a
//   bare loop that looks every pixel up in the palette into a 32-bit frame.
// - The toolkit's bitmap of the picture, which each paint makes, is shown apart: it is the
//   toolkit's work, not ours, and not counted in the present.
#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/besttime.h"
#include "bench/viewworld.h"
#include "display/ddblit.h"
#include "kvedit/canvas.h"

namespace {

constexpr int kW = viewbench::kW, kH = viewbench::kH;
constexpr size_t kFrameBytes = size_t{kW} * kH * 4;

using Colours = std::array<std::array<uint8_t, 4>, 256>;

Colours Palette() {
  Colours pal{};
  for (int i = 0; i < 256; ++i)
    pal[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7),
                                   static_cast<uint8_t>(255 - i), 0};
  return pal;
}

struct Present {
  wxFrame* frame = nullptr;
  CDisplayCanvas* canvas = nullptr;       // the full present's
  CDisplayCanvas* viewCanvas = nullptr;   // the map view's
  DdDisplayPtr display;
  std::unique_ptr<viewbench::World> view;
  Colours palette = Palette();
  std::vector<uint8_t> frame8 = std::vector<uint8_t>(size_t{kW} * kH);
  std::vector<uint32_t> frame32 = std::vector<uint32_t>(size_t{kW} * kH);
  std::array<uint32_t, 256> lookup{};
  volatile unsigned sink = 0;

  Present() {
    frame = new wxFrame(nullptr, wxID_ANY, "present");
    canvas = new CDisplayCanvas(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, kH));
    viewCanvas = new CDisplayCanvas(frame, wxID_ANY, wxDefaultPosition, wxSize(kW, kH));
    if (!canvas->MakeScreen(kW, kH) || !viewCanvas->MakeScreen(kW, kH)) viewbench::die("screen");
    display = canvas->MakeDisplay(reinterpret_cast<const PalEntry*>(palette.data()), 256);
    if (!display) viewbench::die("display");
    // A picture of every colour, as a map's terrain mixes them.
    std::mt19937 rng(7);
    for (uint8_t& p : frame8) p = static_cast<uint8_t>(rng());
    if (ddPutPixels(display.get(), 0, 0, frame8.data(), kW, 0, 0, kW, kH) != 0) viewbench::die("pixels");
    for (int i = 0; i < 256; ++i) {
      const auto& e = palette[static_cast<size_t>(i)];
      lookup[static_cast<size_t>(i)] = (uint32_t{e[0]} << 16) | (uint32_t{e[1]} << 8) | e[2];
    }
    view = std::make_unique<viewbench::World>(viewCanvas->Screen());
    viewCanvas->Picture();  // the first drawing is not the idle tick's
  }
  ~Present() {
    view.reset();
    display.reset();
    frame->Destroy();
  }

  void present() {
    ddFlip(display.get(), 0, 0);
    sink = canvas->Picture().GetData()[kW * 3 * 540 + 960 * 3];
  }
  void idleTick() {
    view->tick();
    sink = viewCanvas->Picture().GetData()[0];
  }
  void paletteFloor() {
    const uint8_t* in = frame8.data();
    uint32_t* out = frame32.data();
    for (size_t i = 0; i < frame8.size(); ++i) out[i] = lookup[in[i]];
    sink = out[frame32.size() / 2];
  }
  void bitmap() {
    wxBitmap b(canvas->Picture());
    sink = static_cast<unsigned>(b.GetWidth());
  }
};

Present* g = nullptr;

void BM_present(benchmark::State& st) {
  st.SetLabel("full present 1920x1080, 8-bit through the palette");
  for (auto _ : st) g->present();
}
void BM_idle(benchmark::State& st) {
  st.SetLabel("idle tick, 1000 objects, through the canvas");
  for (auto _ : st) g->idleTick();
}
void BM_memcpy(benchmark::State& st) {
  std::vector<unsigned char> a(kFrameBytes, 3), b(kFrameBytes, 4);
  st.SetLabel("memcpy of the 32-bit frame");
  for (auto _ : st) {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
  }
}
void BM_floor(benchmark::State& st) {
  st.SetLabel("floor: bare palette lookup 8-bit to 32-bit");
  for (auto _ : st) g->paletteFloor();
}
void BM_bitmap(benchmark::State& st) {
  st.SetLabel("the toolkit's bitmap of the picture (not ours)");
  for (auto _ : st) g->bitmap();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "bench: no display (run it under xvfb-run -a)\n");
    return 1;
  }
  int status = 0;
  {
    Present present;
    g = &present;
    benchmark::RegisterBenchmark("kvedit_full_present", BM_present)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("kvedit_idle_tick", BM_idle)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("memcpy_frame", BM_memcpy)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("palette_floor", BM_floor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("toolkit_bitmap", BM_bitmap)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    const double full = benchtime::bestOf(20, [&] { present.present(); });
    const double idle = benchtime::bestOf(200, [&] { present.idleTick(); });
    const double copy = benchtime::memcpyBest(kFrameBytes, 20);
    const double floor = benchtime::bestOf(20, [&] { present.paletteFloor(); });
    std::printf("\nratios (best of several runs):\n");
    // The present's goal is set against its own floor, a bare palette lookup of every pixel,
    // which alone is slower than three copies of the frame; the present adds the canvas's pass.
    std::printf("  full present / memcpy       %5.2f   (%.2f ms / %.2f ms)\n", full / copy,
                full * 1e3, copy * 1e3);
    std::printf("  full present / palette floor %5.2f   (%.2f ms / %.2f ms)   goal <= 2\n",
                full / floor, full * 1e3, floor * 1e3);
    std::printf("  idle tick / full present    %5.3f   (%.1f us / %.2f ms)   goal < 0.25\n",
                idle / full, idle * 1e6, full * 1e3);
    std::printf("  floor: palette lookup / memcpy %5.2f   (%.2f ms)\n", floor / copy, floor * 1e3);
    g = nullptr;
  }
  benchmark::Shutdown();
  wxEntryCleanup();
  return status;
}
