// Runs a sequence of display operations, with faults injected into the memory device, against a
// plain model of the work surface.
// Input: screen depth, configuration, work width and height, then operations (an opcode and its
// argument bytes; missing bytes read as 0). After every operation: the guards of every surface
// are whole; nothing is left locked (the work surface, the display's lock, a device context); a
// code that comes back is 0 or one the device was made to answer; and where the device answered
// everything itself the work surface equals the model.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "display/ddblit.h"
#include "display/dddisplay.h"
#include "fuzz/support/byte_reader.h"
#include "lib/exc/exc.h"

namespace {

using namespace kv;

struct Reader : FuzzBytes {
  // Coordinates are signed bytes, -128..127.
  int32_t coord() { return static_cast<int8_t>(byte()); }
};

[[noreturn]] void fail(const char* what, int op) {
  std::fprintf(stderr, "display_ops: %s after operation %d\n", what, op);
  std::abort();
}

// Holds what the work surface should contain, row-major in w by h. It also keeps the clip and
// origin the display was given.
struct Model {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> px;
  DevRect clip;
  int32_t ox = 0, oy = 0;
  // There is no bounds check; every caller keeps x and y inside w by h.
  uint32_t& at(int32_t x, int32_t y) { return px[static_cast<size_t>(y * w + x)]; }
  DevRect bounds() const { return {0, 0, w, h}; }
};

// The model clips with the display's own ddCut and is updated only when the cut is not empty.
bool cut(DevRect* out, int64_t x, int64_t y, int64_t w, int64_t h, const DevRect& b) {
  return ddCut(out, x, y, w, h, b);
}

const HResult kFaults[] = {DDERR_SURFACEBUSY, DDERR_LOCKEDSURFACES, DDERR_SURFACELOST,
                           DDERR_WRONGMODE,   DDERR_WASSTILLDRAWING, DDERR_GENERIC};
const DevOp kFaultOps[] = {DevOp::Blt,       DevOp::Lock,     DevOp::Flip,
                           DevOp::GetDC,     DevOp::ReleaseDC, DevOp::Restore,
                           DevOp::ClipList,  DevOp::PaletteSet};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{{data, size}};
  const int depths[] = {8, 16, 32};
  int screenBits = depths[in.byte() % 3];
  uint8_t cfg = in.byte();
  // Configuration bits: 1 means no primary surface, 2 serializes, 4 gives an 8-bit work surface, 8
  // turns on the naive self-copy, 16 adds an occluder, and 32 moves the window.
  uint32_t flags = (cfg & 1) != 0 ? DD_MODE_NOPRIMARY : DDSCL_NORMAL;
  if ((cfg & 2) != 0) flags |= DD_MODE_SERIALIZE;
  int depth = (cfg & 4) != 0 ? 8 : 0;
  int workBits = depth == 8 ? 8 : screenBits;
  bool naive = (cfg & 8) != 0 && workBits != 32;  // the probe only judges 8 and 16 bits
  // The work size is 15..40 on each side.
  int32_t w = 15 + in.byte() % 26, h = 15 + in.byte() % 26;

  DevScreenSpec spec;
  spec.mode = {64, 48, screenBits};
  auto screen = DevScreen::create(spec);
  DevWindow* window = screen->createWindow({4, 4, 4 + w, 4 + h});
  if ((cfg & 16) != 0) window->setOccluders({{10, 0, 20, 30}});
  // A window at (50, 40) of at least 15x15 runs past the 64x48 screen.
  if ((cfg & 32) != 0) window->move({50, 40, 50 + w, 40 + h});
  screen->plan().naiveSelfCopy = naive;
  devSetDefaultScreen(screen);

  std::vector<std::array<uint8_t, 4>> ramp(256);
  for (int i = 0; i < 256; ++i)
    ramp[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 3, 0};
  // Entry i is (i, 255-i, 3, 0).
  const PalEntry* entries = reinterpret_cast<const PalEntry*>(ramp.data());
  DdDisplay* raw = nullptr;
  if (ddInit(&raw, window, flags, 0, 0, depth, w, h, entries, 0, 256) != 0)
    fail("ddInit failed without faults", -1);
  DdDisplayPtr d(raw);

  Model m;
  m.w = w;
  m.h = h;
  m.px.assign(static_cast<size_t>(w * h), 0);
  m.clip = m.bounds();
  // At 32 bits the mask is written out, since 1u << 32 is undefined. At 16 bits it is 0xFFFF.
  uint32_t mask = workBits == 32 ? 0xFFFFFFFFu : (1u << workBits) - 1;
  std::set<HResult> allowed = {0, DDERR_SURFACELOST, DDERR_WRONGMODE, ERR_NOTMAPPED};
  // While trusted is false the model is not compared. releaseRefused marks that ReleaseDC has been
  // scripted to fail.
  bool trusted = true, releaseRefused = false;
  uint8_t pixels[32 * 32];
  for (int i = 0; i < 32 * 32; ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);

  for (int opIndex = 0; opIndex < 200 && in.n > 0; ++opIndex) {
    uint64_t answered = screen->scriptedAnswers();
    // This is read before the operation, so the model follows only what could be drawn at that
    // moment.
    bool drawing = !ddSuspended(d.get()) && d->work != nullptr;
    int result = 0;
    switch (in.byte() % 14) {
      case 0: {  // fill
        int32_t x = in.coord(), y = in.coord(), fw = in.byte() % 50, fh = in.byte() % 50;
        uint32_t colour = in.byte() * 0x01010101u;
        result = ddFillRect(d.get(), x, y, fw, fh, colour);
        DevRect r;
        // The model treats a zero width or height as the whole work width or height. The origin is
        // added in 64 bits and the colour is masked to the depth.
        if (drawing && cut(&r, int64_t{x} + m.ox, int64_t{y} + m.oy, fw == 0 ? w : fw,
                           fh == 0 ? h : fh, m.clip))
          for (int32_t yy = r.top; yy < r.bottom; ++yy)
            for (int32_t xx = r.left; xx < r.right; ++xx) m.at(xx, yy) = colour & mask;
        break;
      }
      case 1: {  // clear
        uint32_t colour = in.byte() * 0x01010101u;
        result = ddClear(d.get(), colour);
        // A clear fills the whole model, regardless of the clip.
        if (drawing) m.px.assign(m.px.size(), colour & mask);
        break;
      }
      case 2: {  // move
        int32_t dx = in.coord(), dy = in.coord(), sx = in.coord(), sy = in.coord();
        int32_t cw = in.byte() % 30, ch = in.byte() % 30;
        result = ddCopyRect(d.get(), dx, dy, sx, sy, cw, ch);
        DevRect src, dst;
        int64_t ssx = int64_t{sx} + m.ox, ssy = int64_t{sy} + m.oy;
        // The source is cut against the surface bounds, not against the clip.
        if (drawing && cw > 0 && ch > 0 && cut(&src, ssx, ssy, cw, ch, m.bounds())) {
          // The destination shifts by as much as the source lost at its left and top. For example,
          // if sx plus the origin is -3, the source starts at 0 and the destination moves 3 to the
          // right.
          int64_t ddx = int64_t{dx} + m.ox + (src.left - ssx), ddy = int64_t{dy} + m.oy + (src.top - ssy);
          if (cut(&dst, ddx, ddy, src.width(), src.height(), m.bounds())) {
            // offX turns a destination x into a source x. For example, with src.left 0, ddx -2 and
            // dst.left 0, offX is 2, so destination column 0 reads source column 2.
            int32_t offX = src.left + static_cast<int32_t>(dst.left - ddx) - dst.left;
            int32_t offY = src.top + static_cast<int32_t>(dst.top - ddy) - dst.top;
            // Pixels are read from a copy, so overlapping rectangles behave as if the whole source
            // was read before any write.
            std::vector<uint32_t> before = m.px;
            for (int32_t yy = dst.top; yy < dst.bottom; ++yy)
              for (int32_t xx = dst.left; xx < dst.right; ++xx)
                m.at(xx, yy) = before[static_cast<size_t>((yy + offY) * w + xx + offX)];
          }
        }
        break;
      }
      case 3: {  // raw pixels (8-bit work surfaces only: they go in unchanged)
        int32_t x = in.coord(), y = in.coord(), sx = in.coord() % 40, sy = in.byte() % 16;
        int32_t pw = in.byte() % 40, ph = in.byte() % 16;
        if (workBits != 8) break;
        result = ddPutPixels(d.get(), x, y, pixels, 32, sx, sy, pw, ph);
        DevRect src, dst;
        // The source buffer is 32 wide and cut at sy+ph tall, which is at most 30 of its 32 rows.
        // The destination is cut to the bounds only, not to the clip.
        if (drawing && pw > 0 && ph > 0 && cut(&src, sx, sy, pw, ph, {0, 0, 32, sy + ph})) {
          int64_t ddx = int64_t{x} + m.ox + (src.left - sx), ddy = int64_t{y} + m.oy + (src.top - sy);
          if (cut(&dst, ddx, ddy, src.width(), src.height(), m.bounds())) {
            int32_t offX = src.left + static_cast<int32_t>(dst.left - ddx) - dst.left;
            int32_t offY = src.top + static_cast<int32_t>(dst.top - ddy) - dst.top;
            for (int32_t yy = dst.top; yy < dst.bottom; ++yy)
              for (int32_t xx = dst.left; xx < dst.right; ++xx)
                m.at(xx, yy) = pixels[(yy + offY) * 32 + xx + offX];
          }
        }
        break;
      }
      case 4:  // origin
        m.ox = in.coord();
        m.oy = in.coord();
        ddSetOrigin(d.get(), m.ox, m.oy, nullptr);
        break;
      case 5: {  // clip
        int32_t x = in.coord(), y = in.coord(), cw = in.coord(), ch = in.coord();
        ddSetClip(d.get(), x, y, cw, ch, nullptr);
        // A negative size, or exactly the full surface, gives the whole surface as the clip.
        // Otherwise the model takes the cut rectangle.
        if (cw < 0 || ch < 0 || (x == 0 && y == 0 && cw == w && ch == h))
          m.clip = m.bounds();
        else
          cut(&m.clip, x, y, cw, ch, m.bounds());
        break;
      }
      case 6: {  // present
        uint8_t how = in.byte();
        int32_t x = in.coord(), y = in.coord(), sx = in.coord(), sy = in.coord();
        // Presenting does not change the work surface, so the model stays as it is.
        if ((how & 1) != 0)
          result = ddFlip(d.get(), x, y);
        else
          result = ddPresentRect(d.get(), x, y, sx, sy, in.byte() % 50, in.byte() % 50);
        break;
      }
      case 7: {  // a scripted fault
        DevOp op = kFaultOps[in.byte() % 8];
        HResult answer = kFaults[in.byte() % 6];
        uint8_t count = 1 + in.byte() % 3;
        DevTarget target = std::array<DevTarget, 3>{DevTarget::any(), DevTarget::primary(),
                                                    DevTarget::offscreen()}[in.byte() % 3];
        // The operation on that target is given 1 to 3 copies of the chosen answer.
        screen->plan().script(op, target, std::vector<HResult>(count, answer));
        allowed.insert(answer);
        if (op == DevOp::ReleaseDC) releaseRefused = true;
        break;
      }
      case 8: {  // the screen lost, or its mode changed and maybe back
        uint8_t how = in.byte();
        if ((how & 1) != 0) {
          screen->loseSurfaces();
        } else {
          screen->setMode({(how & 2) != 0 ? 64 : 640, (how & 2) != 0 ? 48 : 480, screenBits});
        }
        // After a loss or a mode change, the model is not compared until it has been read back
        // from the surface.
        trusted = false;
        break;
      }
      case 9: {  // a device context, drawing one pixel on 8-bit work surfaces
        int32_t x = in.coord(), y = in.coord();
        uint8_t v = in.byte();
        DevDC* dc = nullptr;
        result = ddGetDC(d.get(), &dc);
        if (result != 0) break;
        if (workBits == 8) {
          // This is a BITMAPINFOHEADER for a 1x1 picture with one plane and 8 bits. It is followed
          // by a table that maps each index to the same palette index, for DIB_PAL_COLORS.
          uint8_t info[40 + 512] = {};
          info[0] = 40;
          info[4] = 1;
          info[8] = 1;
          info[12] = 1;
          info[14] = 8;
          for (int i = 0; i < 256; ++i) info[40 + 2 * i] = static_cast<uint8_t>(i);
          uint8_t bits[4] = {v, 0, 0, 0};
          dc->setDIBitsToDevice(x, y, 1, 1, 0, 0, 0, 1, bits, info, DIB_PAL_COLORS);
          int64_t px = int64_t{x} + m.ox, py = int64_t{y} + m.oy;
          // The model places the pixel with the origin and keeps it only inside the clip.
          if (px >= m.clip.left && px < m.clip.right && py >= m.clip.top && py < m.clip.bottom)
            m.at(static_cast<int32_t>(px), static_cast<int32_t>(py)) = v;
        }
        result = ddReleaseDC(d.get(), dc);
        break;
      }
      case 10: {  // a pixel written through a lock
        // The pixel lies inside the surface; no origin or clip applies to a lock.
        int32_t x = in.byte() % w, y = in.byte() % h;
        // The byte is repeated into the three low bytes and written little-endian, one byte per
        // byte of work pixel.
        uint32_t v = in.byte() * 0x00010101u;
        DdLocked locked(d.get());
        if (locked.result() == 0) {
          uint8_t* p = locked.bits() + y * locked.pitch() + x * d->workPixelBytes;
          for (int k = 0; k < d->workPixelBytes; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
          m.at(x, y) = v & mask;
        }
        break;
      }
      case 11: {  // suspend, resume, keep drawing
        uint8_t how = in.byte();
        if ((how & 1) != 0)
          ddSuspend(d.get());
        else
          ddResume(d.get());
        // Flips the keep-drawing bit of the display's state directly.
        if ((how & 2) != 0) d->state ^= DD_STATE_KEEPDRAWING;
        break;
      }
      case 12: {  // palettes
        // A first index outside 0..255 becomes 0, and the count is trimmed to what fits. For
        // example, coordinate 50 gives first 150, and byte 100 gives count 200, trimmed to 106.
        int first = in.coord() * 3, count = in.byte() * 2;
        if (first < 0 || first > 255) first = 0;
        if (count > 256 - first) count = 256 - first;
        if ((in.byte() & 1) != 0)
          result = ddSetPalette(d.get(), entries, first, count);
        else
          result = ddPalSetEntries(d.get(), entries, first, count, 1);
        break;
      }
      case 13: {  // the mode set again
        // The model restarts as zeros with a full clip. It is trusted only if the mode was set.
        result = ddSetMode(d.get(), flags, 0, 0, depth, w, h, entries, 0, 256);
        m.px.assign(m.px.size(), 0);
        m.clip = m.bounds();
        trusted = result == 0;
        break;
      }
    }
    // Every result must be 0 or a code that has been allowed so far.
    if (allowed.count(result) == 0) fail("an answer the device was not made to give", opIndex);
    if (d->lock.depth() != 0) fail("the display's lock is still held", opIndex);
    if (d->lockedBits != nullptr || d->dcOut != nullptr) fail("a lock or DC is still out", opIndex);
    if (d->work && d->work->dc() != nullptr) {
      // A context the surface refused to take back stays with it; that is the device's doing.
      if (!releaseRefused) fail("a device context was never given back", opIndex);
      // Clearing the plan drops the scripted answers, and naiveSelfCopy is then set again.
      screen->plan().clear();
      screen->plan().naiveSelfCopy = naive;
      d->work->releaseDC(d->work->dc());
      trusted = false;
    }
    if (d->work && d->work->isLocked()) fail("the work surface is still locked", opIndex);
    for (const auto& s : {d->work, d->spare, d->primary})
      if (s && !s->guardsIntact()) fail("a guard or row padding was written", opIndex);
    if (!screen->frameBuffer()->guardsIntact()) fail("the frame buffer's guards", opIndex);
    // The model is compared only when it is trusted and no scripted answer was used during this
    // operation.
    bool compare = trusted && screen->scriptedAnswers() == answered;
    // A missing or lost surface, or one of another depth or size, cannot be read into the model.
    if (!d->work || d->work->isLost() || d->work->format().bits != workBits ||
        d->work->width() != w || d->work->height() != h) {
      trusted = compare;  // the model waits for a surface to read again
      continue;
    }
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint32_t got = d->work->buffer().pixel(x, y);
        if (compare && got != m.at(x, y)) fail("the work surface differs from the model", opIndex);
        // The model copies whatever the surface holds, so later operations build on its real state
        // even when this one was not compared.
        m.at(x, y) = got;
      }
    trusted = true;
  }
  // The display is destroyed before the default screen is cleared.
  d.reset();
  devSetDefaultScreen(nullptr);
  return 0;
}
