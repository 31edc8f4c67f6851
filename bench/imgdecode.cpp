// Decode speed of the image readers in megapixels per second, on the same 1024 x 768 files made
// by the real encoders at start (ImageMagick, netpbm, giflib, cjpeg), each beside a peer doing the
// same work: BMP beside the floor of copying its pixel bytes into a new buffer, GIF beside giflib
// (DGifSlurp: colour indices, as ours gives), JPEG beside libjpeg used directly with the same
// output (at 16 bits without the library's dithering, which ours does not do either). Ends with
// a table of our time over the peer's.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>

#include "bench/besttime.h"
#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/img/bmp.h"
#include "media/img/gif.h"
#include "media/img/pcx.h"
#include "media/jpg/jpg.h"

namespace {

// Every iteration is counted as W x H = 786,432 pixels (0.786 megapixels) in setRate, whatever the
// decoder returns, so these must match the -size in the encoder command.
constexpr int W = 1024, H = 768;

// Holds each test file's bytes, or a non-empty error when the temporary folder or the encoders
// failed; every benchmark and the ratio table check error before touching the vectors.
struct Inputs {
  std::vector<uint8_t> bmp24, bmp8, gif, pcx, jpg;
  std::string error;
};

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// Runs the encoder chain once in a fresh temporary folder, reads the five files into memory and
// removes the folder on return, so every decode works from memory and no benchmark touches the
// disk.
Inputs makeInputs() {
  Inputs in;
  char tmpl[] = "/tmp/kvbench-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) {
    in.error = "no temporary folder";
    return in;
  }
  const std::string dir = tmpl;
  // The destructor runs on each return after mkdtemp, the error path included; the error_code
  // overload keeps a failed removal from throwing.
  struct Cleanup {
    std::string dir;
    ~Cleanup() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{dir};
  // The steps are joined with &&, so the first failing encoder stops the chain and system returns
  // nonzero; q.ppm is the source cut to 256 colours without dithering, so the 8-bit BMP, GIF and
  // PCX share one palette image, while the 24-bit BMP and JPEG come from the full-colour source.
  const std::string cmd =
      "cd '" + dir +
      "' && convert-im6.q16 -seed 3 -size 1024x768 plasma: -depth 8 src.ppm"
      " && convert-im6.q16 src.ppm +dither -colors 256 -depth 8 q.ppm"
      " && convert-im6.q16 src.ppm BMP3:b24.bmp"
      " && ppmtobmp -bpp 8 q.ppm >b8.bmp 2>/dev/null"
      " && pamtogif q.ppm >g.gif 2>/dev/null"
      " && ppmtopcx -8bit q.ppm >p.pcx 2>/dev/null"
      " && cjpeg -quality 85 src.ppm >j.jpg";
  if (std::system(cmd.c_str()) != 0) {
    in.error = "the encoders (imagemagick, netpbm, libjpeg-turbo-progs) are needed";
    return in;
  }
  in.bmp24 = readBytes(dir + "/b24.bmp");
  in.bmp8 = readBytes(dir + "/b8.bmp");
  in.gif = readBytes(dir + "/g.gif");
  in.pcx = readBytes(dir + "/p.pcx");
  in.jpg = readBytes(dir + "/j.jpg");
  return in;
}

// A function-local static: the inputs are made on the first call and shared by all benchmarks and
// ratios; a failure is kept, not retried.
const Inputs& inputs() {
  static const Inputs in = makeInputs();
  return in;
}

// ---- our readers -------------------------------------------------------------------------------

Dib* oursBmp(const std::vector<uint8_t>& f) { return bmpMemToDib(f.data(), f.size()); }

Dib* oursPcx(const std::vector<uint8_t>& f) {
  MediaSrc s = mediaSrcMem(f.data(), f.size());
  PcxReaderPtr r(pcxOpen(&s, 0));
  return pcxToDib(r.get(), nullptr, nullptr);
}

Dib* oursGif(const std::vector<uint8_t>& f) {
  MediaSrc s = mediaSrcMem(f.data(), f.size());
  GifReaderPtr r(gifOpen(&s));
  return gifToDib(r.get(), nullptr, nullptr);
}

// bits is the output depth the benchmarks pass: 24, 16 or 8.
Dib* oursJpg(const std::vector<uint8_t>& f, int bits) {
  return jpgToDib(f.data(), f.size(), 0, bits, nullptr, 0);
}

// ---- the peers ---------------------------------------------------------------------------------

// The floor of a BMP reader: its pixel bytes (from the offset the header names) copied into a
// buffer of their own.
void bmpCopy(const std::vector<uint8_t>& f) {
  // Bytes 10 to 13 of a BMP file header hold the little-endian offset of the pixels, e.g. 54 for a
  // 24-bit file with no palette (14 + 40), or 1078 with a 256-entry palette; the top byte is
  // widened first so the shift by 24 stays out of int.
  size_t at = f[10] | (f[11] << 8) | (f[12] << 16) | (static_cast<size_t>(f[13]) << 24);
  if (at > f.size()) std::abort();
  auto* p = static_cast<uint8_t*>(std::malloc(f.size() - at));
  if (p == nullptr) std::abort();
  std::memcpy(p, f.data() + at, f.size() - at);
  // Both calls keep the compiler from dropping the allocation and copy as unused work.
  benchmark::DoNotOptimize(p);
  benchmark::ClobberMemory();
  std::free(p);
}

// A read cursor over the file's bytes, handed to giflib as UserData so gifRead can serve its reads
// from memory.
struct GifMem {
  const std::vector<uint8_t>* f;
  size_t at;
};

// Copies up to n bytes from the cursor and moves it on; near the end it returns fewer than n.
int gifRead(GifFileType* g, GifByteType* out, int n) {
  auto* m = static_cast<GifMem*>(g->UserData);
  size_t left = m->f->size() - m->at;
  size_t k = std::min(left, static_cast<size_t>(n));
  std::memcpy(out, m->f->data() + m->at, k);
  m->at += k;
  return static_cast<int>(k);
}

// giflib: the whole file read into colour indices.
void gifSlurp(const std::vector<uint8_t>& f) {
  GifMem m{&f, 0};
  int err = 0;
  // Any failure aborts, since a peer that did less than a full decode would make the ratio
  // meaningless.
  GifFileType* g = DGifOpen(&m, gifRead, &err);
  if (g == nullptr || DGifSlurp(g) != GIF_OK || g->ImageCount < 1) std::abort();
  // The first image's raster: one colour index per pixel, the same form as our GIF reader gives.
  benchmark::DoNotOptimize(g->SavedImages[0].RasterBits);
  DGifCloseFile(g, &err);
}

// pub comes first so the jpeg_error_mgr pointer libjpeg passes to peerExit can be cast back to the
// whole struct to reach jump.
struct PeerErr {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Replaces libjpeg's error_exit, which would otherwise end the process, with a jump back to the
// setjmp in libjpegDecode.
void peerExit(j_common_ptr c) { std::longjmp(reinterpret_cast<PeerErr*>(c->err)->jump, 1); }

// libjpeg on its own: the same output as ours (blue, green, red rows; or quantised to 256
// colours; or 5-6-5 pixels) into one buffer of rows.
void libjpegDecode(const std::vector<uint8_t>& f, int bits, std::vector<uint8_t>& out) {
  jpeg_decompress_struct ci;
  PeerErr err;
  ci.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = peerExit;
  // setjmp returns 0 when set and nonzero when peerExit jumps back, which aborts.
  if (setjmp(err.jump) != 0) std::abort();
  jpeg_create_decompress(&ci);
  jpeg_mem_src(&ci, f.data(), static_cast<unsigned long>(f.size()));
  jpeg_read_header(&ci, TRUE);
  // JCS_EXT_BGR is a libjpeg-turbo colour space giving blue, green, red order; only the 16-bit
  // case turns the library's dithering off.
  if (bits == 24) ci.out_color_space = JCS_EXT_BGR;
  if (bits == 16) {
    ci.out_color_space = JCS_RGB565;
    ci.dither_mode = JDITHER_NONE;
  }
  if (bits == 8) {
    ci.out_color_space = JCS_RGB;
    ci.quantize_colors = TRUE;
    ci.desired_number_of_colors = 256;
  }
  jpeg_start_decompress(&ci);
  // Rows are padded to a multiple of 4 bytes: 1024 x 3 = 3072 stays, while a width of 1023 would
  // give 3069, rounded up to 3072.
  const size_t stride = (ci.output_width * ci.output_components + 3) & ~size_t{3};
  out.resize(stride * ci.output_height);
  // One scanline per call, each into its own place in out; output_scanline advances with every
  // call.
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = out.data() + stride * ci.output_scanline;
    jpeg_read_scanlines(&ci, &row, 1);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
}

// ---- benchmarks --------------------------------------------------------------------------------

void setRate(benchmark::State& st) {
  // kIsRate divides the count by the elapsed time, giving megapixels per second.
  st.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(st.iterations()) * W * H / 1e6,
                                            benchmark::Counter::kIsRate);
}

bool ready(benchmark::State& st) {
  if (!inputs().error.empty()) {
    st.SkipWithError(inputs().error.c_str());
    return false;
  }
  return true;
}

// Each decode runs under excRun so a failing reader ends this benchmark with an error instead of
// the process; a nonzero result or a null Dib counts as failure, and each Dib is freed inside the
// loop.
void runOurs(benchmark::State& st, const std::function<Dib*()>& decode) {
  if (!ready(st)) return;
  for (auto _ : st) {
    Dib* d = nullptr;
    if (excRun([&] { d = decode(); }) != 0 || d == nullptr) {
      st.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(d);
    memFree(d);
  }
  setRate(st);
}

void BM_bmp24_ours(benchmark::State& st) { runOurs(st, [] { return oursBmp(inputs().bmp24); }); }
void BM_bmp8_ours(benchmark::State& st) { runOurs(st, [] { return oursBmp(inputs().bmp8); }); }
void BM_pcx8_ours(benchmark::State& st) { runOurs(st, [] { return oursPcx(inputs().pcx); }); }
void BM_gif8_ours(benchmark::State& st) { runOurs(st, [] { return oursGif(inputs().gif); }); }
void BM_jpg24_ours(benchmark::State& st) { runOurs(st, [] { return oursJpg(inputs().jpg, 24); }); }
void BM_jpg16_ours(benchmark::State& st) { runOurs(st, [] { return oursJpg(inputs().jpg, 16); }); }
void BM_jpg8_ours(benchmark::State& st) { runOurs(st, [] { return oursJpg(inputs().jpg, 8); }); }

void BM_bmp24_copy(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) bmpCopy(inputs().bmp24);
  setRate(st);
}
void BM_bmp8_copy(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) bmpCopy(inputs().bmp8);
  setRate(st);
}
void BM_gif8_giflib(benchmark::State& st) {
  if (!ready(st)) return;
  for (auto _ : st) gifSlurp(inputs().gif);
  setRate(st);
}
// st.range(0) is the output depth registered with Arg below, so one run each for 24, 16 and 8
// bits; out is reused across iterations, so after the first resize no allocation is timed.
void BM_jpg_libjpeg(benchmark::State& st) {
  if (!ready(st)) return;
  std::vector<uint8_t> out;
  for (auto _ : st) {
    libjpegDecode(inputs().jpg, static_cast<int>(st.range(0)), out);
    benchmark::DoNotOptimize(out.data());
  }
  setRate(st);
}

BENCHMARK(BM_bmp24_ours);
BENCHMARK(BM_bmp24_copy);
BENCHMARK(BM_bmp8_ours);
BENCHMARK(BM_bmp8_copy);
BENCHMARK(BM_gif8_ours);
BENCHMARK(BM_gif8_giflib);
BENCHMARK(BM_pcx8_ours);
BENCHMARK(BM_jpg24_ours);
BENCHMARK(BM_jpg_libjpeg)->Arg(24)->Arg(16)->Arg(8);
BENCHMARK(BM_jpg16_ours);
BENCHMARK(BM_jpg8_ours);

// Swaps the argument order of benchtime::bestOf for the calls in ratios.
double bestOf(const std::function<void()>& fn, int reps) { return benchtime::bestOf(reps, fn); }

// After the benchmarks, times each of our decoders and its peer, best of 15 each, and prints ours
// over the peer's, so above 1 means ours is slower; PCX has no peer and appears only among the
// file sizes.
void ratios() {
  const Inputs& in = inputs();
  if (!in.error.empty()) return;
  auto ours = [](const std::function<Dib*()>& f) {
    return [f] {
      Dib* d = nullptr;
      excRun([&] { d = f(); });
      memFree(d);
    };
  };
  // Shared by the three JPEG peer rows through their reference captures, so it must outlive rows.
  std::vector<uint8_t> out;
  const struct {
    const char* name;
    std::function<void()> a, b;
  } rows[] = {
      {"BMP 24-bit / copy", ours([&] { return oursBmp(in.bmp24); }), [&] { bmpCopy(in.bmp24); }},
      {"BMP 8-bit / copy", ours([&] { return oursBmp(in.bmp8); }), [&] { bmpCopy(in.bmp8); }},
      {"GIF / giflib", ours([&] { return oursGif(in.gif); }), [&] { gifSlurp(in.gif); }},
      {"JPEG 24-bit / libjpeg", ours([&] { return oursJpg(in.jpg, 24); }), [&] { libjpegDecode(in.jpg, 24, out); }},
      {"JPEG 16-bit / libjpeg", ours([&] { return oursJpg(in.jpg, 16); }), [&] { libjpegDecode(in.jpg, 16, out); }},
      {"JPEG 8-bit / libjpeg", ours([&] { return oursJpg(in.jpg, 8); }), [&] { libjpegDecode(in.jpg, 8, out); }},
  };
  std::printf("\nour time / the peer's (1024 x 768, best of 15):\n");
  for (const auto& r : rows) std::printf("  %-24s %5.2f\n", r.name, bestOf(r.a, 15) / bestOf(r.b, 15));
  std::printf("file sizes: BMP24 %zu, BMP8 %zu, GIF %zu, PCX %zu, JPEG %zu bytes\n", in.bmp24.size(),
              in.bmp8.size(), in.gif.size(), in.pcx.size(), in.jpg.size());
}

}  // namespace

// ratios runs after the benchmarks; it makes the inputs itself through inputs() if no benchmark
// was selected.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  ratios();
  benchmark::Shutdown();
  return 0;
}
