// The BMP reader on arbitrary bytes: whatever it accepts must be a whole Dib that the rest of
// the library can use. A rectangle cut straight from the input's own header and rows must hold
// the same pixels as that region of the whole picture, and each depth conversion must pass the
// Dib check and give the colours of the picture's pixels.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "fuzz/support/dibref.h"
#include "lib/exc/exc.h"
#include "media/dib/dib.h"
#include "media/img/bmp.h"
#include "media/img/img.h"

namespace {

void fail(const char* what, int64_t x = -1, int64_t y = -1) { dibref::fail("bmp", what, x, y); }

void expectCut(const Dib* whole, const Dib* cut, int32_t x, int32_t y, int32_t w, int32_t h) {
  const dibref::Pic p = dibref::view(whole);
  const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int64_t x1 = std::min<int64_t>(int64_t{x} + w, p.w), y1 = std::min<int64_t>(int64_t{y} + h, p.h);
  if (x1 <= x0 || y1 <= y0) {
    if (cut != nullptr) fail("a cut of an empty region");
    return;
  }
  if (cut == nullptr) fail("no cut of a region inside the picture");
  if (excRun([&] { dibCheck(cut, dibSize(cut)); }) != 0) fail("a cut the check refuses");
  const dibref::Pic c = dibref::view(cut);
  if (c.w != x1 - x0 || c.h != y1 - y0 || c.bits != p.bits) fail("a cut of another size or depth");
  for (int64_t j = 0; j < c.h; ++j)
    for (int64_t i = 0; i < c.w; ++i)
      if (dibref::raw(c, i, j) != dibref::raw(p, x0 + i, y0 + j)) fail("a cut pixel", i, j);
}

void expectConversion(const Dib* src, const Dib* out, int bits) {
  if (excRun([&] { dibCheck(out, dibSize(out)); }) != 0) fail("a conversion the check refuses");
  const dibref::Pic p = dibref::view(src), q = dibref::view(out);
  if (q.w != p.w || q.h != p.h || q.bits != bits) fail("a conversion of another size or depth");
  unsigned char c[3];
  for (int64_t y = 0; y < p.h; ++y)
    for (int64_t x = 0; x < p.w; ++x) {
      dibref::rgb(p, x, y, c);
      if (dibref::raw(q, x, y) != dibref::encode(q, c)) fail("a converted pixel", x, y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DibPtr d;
  if (excRun([&] { d.reset(bmpMemToDib(data, size)); }) != 0) return 0;
  if (!d || excRun([&] { dibCheck(d.get(), dibSize(d.get())); }) != 0) fail("a picture the check refuses");
  const int w = dibWidth(d.get()), h = static_cast<int>(dibRows(d.get()));
  const int x = size > 0 ? data[size - 1] % 8 - 2 : 0;
  DibPtr cut;
  if (excRun([&] { cut.reset(bmpMemToDibRect(data, size, x, x + 1, w / 2 + 1, h / 2 + 1)); }) != 0)
    fail("a cut of an accepted picture raised");
  expectCut(d.get(), cut.get(), x, x + 1, w / 2 + 1, h / 2 + 1);
  const int from = dibBitCount(d.get());
  for (int bits : {8, 16, 24}) {
    Dib* c = nullptr;
    excRun([&] { c = imgConvertDepth(d.get(), bits, nullptr, 0); });
    if (c == d.get()) continue;
    DibPtr owned(c);
    const bool exists = (from == 8 && bits != 8) || (from == 24 && bits == 16);
    if (exists != (c != nullptr)) fail("a conversion that should exist or not");
    if (c != nullptr) expectConversion(d.get(), c, bits);
  }
  return 0;
}
