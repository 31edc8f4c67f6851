// The display's lines and the Dib lines with arbitrary coordinates, patterns, gap colours, raster
// operations, origins and clips: each line must finish (its work follows the visible part), keep
// the surface's guards whole, and draw exactly the pixels of the stepping rule inside the clip.
// Input: a configuration byte, then lines of 28 bytes each (missing bytes read as 0).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "display/ddblit.h"
#include "display/dddisplay.h"
#include "display/ddline.h"
#include "display/dibdraw.h"
#include "fuzz/support/byte_reader.h"
#include "lib/exc/exc.h"
#include "tests/display/line_ref.h"

namespace {

using namespace kv;

struct Reader : FuzzBytes {
  // Mostly near the surface, now and then anywhere.
  int32_t coord() {
    uint8_t kind = byte();
    if (kind % 4 == 0) return i32();
    return static_cast<int8_t>(byte()) + (kind % 4 == 1 ? 0 : kind % 4 == 2 ? 300 : -300);
  }
};

[[noreturn]] void fail(const char* what, int line) {
  std::fprintf(stderr, "ddline: %s at line %d\n", what, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{{data, size}};
  // The configuration byte chooses four things: bit 0 picks 16 or 8 bits, bit 1 takes the
  // colour-fill capability away from the driver, bit 2 adds DD_MODE_SERIALIZE, and bit 3 makes the
  // Dib's height negative.
  uint8_t cfg = in.byte();
  int bits = cfg % 2 ? 16 : 8;
  DevScreenSpec spec;
  spec.mode = {64, 48, bits};
  if ((cfg & 2) != 0) spec.driver.caps &= ~DDCAPS_BLTCOLORFILL;
  auto screen = DevScreen::create(spec);
  DevWindow* window = screen->createWindow({0, 0, 40, 30});
  // The default screen is set only while ddInit runs and is cleared again right after it.
  devSetDefaultScreen(screen);
  DdDisplay* raw = nullptr;
  uint32_t flags = DDSCL_NORMAL | ((cfg & 4) != 0 ? DD_MODE_SERIALIZE : 0);
  if (ddInit(&raw, window, flags, 0, 0, bits == 8 ? 8 : 0, 40, 30, nullptr, 0, 0) != 0)
    fail("ddInit", -1);
  DdDisplayPtr d(raw);
  devSetDefaultScreen(nullptr);
  DevBuffer& work = d->work->buffer();
  // This keeps the low 8 or 16 bits (0xFF or 0xFFFF), so the model stores the same value the
  // surface does.
  uint32_t valueMask = (1u << bits) - 1;
  DibPtr dib(dibCreate(23, (cfg & 8) != 0 ? -17 : 17, 8, 0, 1));

  // The loop runs at most 24 lines and stops once the input is used up, so a short last line still
  // runs on zero bytes.
  for (int line = 0; line < 24 && in.n > 0; ++line) {
    // The clip is x -4..43, y -4..35, width 0..49 and height 0..39. It can reach past the 40x30
    // work surface or be empty.
    ddSetClip(d.get(), in.byte() % 48 - 4, in.byte() % 40 - 4, in.byte() % 50, in.byte() % 40,
              nullptr);
    ddSetOrigin(d.get(), static_cast<int8_t>(in.byte()), static_cast<int8_t>(in.byte()), nullptr);
    uint8_t mode = in.byte();
    // Only a mode that is not a multiple of 3 reads four pattern bytes, so the layout of the
    // following bytes changes with the mode.
    uint32_t pattern = mode % 3 == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(in.i32());
    int32_t gap = mode % 5 == 0 ? -1 : static_cast<int32_t>(in.byte());
    // The oracle treats raster operation 7 as XOR and 13 as plain overwrite.
    int32_t rop = mode % 2 ? 7 : 13;
    ddSetLinePattern(d.get(), pattern);
    ddSetLineBkColor(d.get(), gap);
    ddSetRop(d.get(), rop);
    int32_t x0 = in.coord(), y0 = in.coord(), x1 = in.coord(), y1 = in.coord();
    // The byte is repeated into all four bytes, so 0x3C gives 0x3C3C3C3C, which is masked to the
    // depth later.
    uint32_t colour = in.byte() * 0x01010101u;

    // The work surface is copied before drawing, so pixels the line does not reach are expected to
    // stay as they were.
    std::vector<uint32_t> want;
    for (int32_t y = 0; y < work.height(); ++y)
      for (int32_t x = 0; x < work.width(); ++x) want.push_back(work.pixel(x, y));
    lineref::Clip c{d->clip.left, d->clip.top, d->clip.right, d->clip.bottom};
    bool patterned = pattern != 0xFFFFFFFF;
    // The origin is added in 64 bits, so a full 32-bit coordinate plus an origin cannot overflow.
    // The callback also gets k, the pixel's step along the line, which picks its dash bit.
    lineref::visiblePixels(int64_t{x0} + d->originX, int64_t{y0} + d->originY,
                           int64_t{x1} + d->originX, int64_t{y1} + d->originY, c,
                           [&](int64_t x, int64_t y, int64_t k) {
                             bool on = lineref::dashOn(pattern, patterned, k);
                             if (!on && gap == -1) return;
                             uint32_t v = (on ? colour : static_cast<uint32_t>(gap)) & valueMask;
                             uint32_t& p = want[static_cast<size_t>(y * work.width() + x)];
                             p = rop == 7 ? p ^ v : v;
                           });
    // Any nonzero code from ddLine counts as a failure. The line has to finish, however far its
    // ends lie.
    if (ddLine(d.get(), x0, y0, x1, y1, colour) != 0) fail("ddLine failed", line);
    if (!work.guardsIntact()) fail("guards", line);
    for (int32_t y = 0; y < work.height(); ++y)
      for (int32_t x = 0; x < work.width(); ++x)
        if (work.pixel(x, y) != want[static_cast<size_t>(y * work.width() + x)])
          fail("pixels", line);
    // After every line the display's lock must be released.
    if (d->lock.depth() != 0) fail("lock held", line);

    // The same line on a Dib, without pattern or origin.
    std::vector<uint8_t> before(dibBits(dib.get()), dibBits(dib.get()) + dibStrideOf(dib.get()) * 17);
    std::vector<uint8_t> dwant = before;
    uint8_t dcolour = static_cast<uint8_t>(colour);
    // On the Dib the oracle uses the raw coordinates and the whole 23x17 picture as the clip, with
    // only the low byte of the colour.
    lineref::visiblePixels(x0, y0, x1, y1, lineref::Clip{0, 0, 23, 17},
                           [&](int64_t x, int64_t y, int64_t) {
                             // The expected byte is found by its offset from dibPixelPtr, so the
                             // expectation follows the Dib's own row order whichever sign its
                             // height has.
                             uint8_t& p = dwant[static_cast<size_t>(
                                 dibPixelPtr(dib.get(), nullptr, x, y) - dibBits(dib.get()))];
                             p = rop == 7 ? p ^ dcolour : dcolour;
                           });
    dibLine(dib.get(), nullptr, x0, y0, x1, y1, dcolour, rop);
    if (std::vector<uint8_t>(dibBits(dib.get()), dibBits(dib.get()) + dwant.size()) != dwant)
      fail("dibLine", line);
  }
  return 0;
}
