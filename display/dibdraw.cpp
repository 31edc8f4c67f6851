/*
 * Draws on 8-bit Dibs through Plane8, which addresses rows from the top whichever way the Dib
 * stores them, and through linewalk for slanted lines; outlines are built from up to four lines
 * that never share a pixel. Showing on a device context cuts the rectangle to the Dib with
 * cutToImage and turns top-based rows into the scan-line numbering that SetDIBitsToDevice takes.
 * Drawing into the display's work surface first cuts to the clip rectangle, then locks the surface
 * and copies or converts rows itself, falling back to a device context for other depths. Saving
 * writes the file header, the Dib header and colour table, then the rows bottom first, into a file
 * that replaces the target only on commit.
 */
#include "display/dibdraw.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "display/ddblit.h"
#include "display/ddcapture.h"
#include "display/ddrows.h"
#include "display/dibpal.h"
#include "display/linewalk.h"
#include "platform/bytes.h"
#include "platform/filereplace.h"
#include "platform/path.h"
#include "platform/syserr.h"

namespace {

// An 8-bit Dib's pixels addressed from the top row.
struct Plane8 {
  // Address of pixel (0, 0), the first pixel of the top row; null marks an empty Dib.
  uint8_t* top;
  // Bytes from one row to the row below it: +stride for top-down Dibs, -stride for bottom-up ones,
  // so at() needs no row-order test.
  ptrdiff_t down;
  int64_t width, rows;
  uint8_t* at(int64_t x, int64_t y) const { return top + y * down + x; }
};

// Raises DIB_ERR_DEPTH for any depth but 8; a Dib with no columns or no rows gives a plane with a
// null top, which callers test before drawing anything.
Plane8 plane8(Dib* dib, void* bits) {
  if (dibBitCount(dib) != 8) EXC_THROW(DIB_ERR_DEPTH);
  auto stride = static_cast<ptrdiff_t>(dibStrideOf(dib));
  int64_t rows = dibRows(dib);
  if (dibWidth(dib) < 1 || rows < 1) return Plane8{nullptr, 0, 0, 0};
  return Plane8{dibPixelPtr(dib, bits, 0, 0), dibHeight(dib) < 0 ? stride : -stride,
                dibWidth(dib), rows};
}

inline void paint(uint8_t* p, uint8_t colour, bool xorIn) { *p = xorIn ? *p ^ colour : colour; }

// A rectangle of a Dib cut to its image; (dx, dy) move with the cut corner. False when empty.
bool cutToImage(const Dib* dib, int32_t* sx, int32_t* sy, int32_t* w, int32_t* h, int64_t* dx,
                int64_t* dy) {
  // The image rectangle starts at row 0 and spans dibRows rows, so the cut works in top-based
  // coordinates whatever the row order.
  DibRect want{*sx, *sy, *w, *h}, image{0, 0, dibWidth(dib), static_cast<int32_t>(dibRows(dib))};
  DibRect r;
  // Example: sx = -3, w = 10 on a 5-wide Dib cuts to sx = 0, w = 5, and dx grows by 3, so the
  // pixels that remain land where they would have landed uncut.
  if (*w < 1 || *h < 1 || !ddRectIsect(&r, &want, &image)) return false;
  *dx += int64_t{r.x} - *sx;
  *dy += int64_t{r.y} - *sy;
  *sx = r.x;
  *sy = r.y;
  *w = r.w;
  *h = r.h;
  return true;
}

}  // namespace

void dibLine(Dib* dib, void* bits, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t colour,
             int mode) {
  excGuard(EXC_HERE, "dibLine", [&] {
    Plane8 p = plane8(dib, bits);
    if (p.top == nullptr) return;
    bool xorIn = mode == DIB_MODE_XOR;
    // 64-bit copies, so the clamping and the line walk below cannot overflow near the ends of the
    // 32-bit range.
    int64_t ax = x0, ay = y0, bx = x1, by = y1;
    if (bx < ax) {  // always from the left end
      std::swap(ax, bx);
      std::swap(ay, by);
    }
    if (ay == by || ax == bx) {  // filled directly
      // Clamping to the image takes the place of clipping: l..r and t..b are the covered columns
      // and rows, and a line wholly outside leaves l > r or t > b. A vertical line has l == r, a
      // horizontal one t == b.
      int64_t l = std::max<int64_t>(ax, 0), r = std::min(bx, p.width - 1);
      int64_t t = std::max<int64_t>(std::min(ay, by), 0), b = std::min(std::max(ay, by), p.rows - 1);
      if (l > r || t > b) return;
      for (int64_t y = t; y <= b; ++y) {
        uint8_t* q = p.at(l, y);
        if (!xorIn) {
          // The set mode fills the whole span at once; XOR has to read each pixel.
          std::memset(q, colour, static_cast<size_t>(r - l + 1));
          continue;
        }
        for (int64_t x = l; x <= r; ++x, ++q) *q ^= colour;
      }
      return;
    }
    // Slanted lines: clip limits the walk to the image [0, width) x [0, rows), and run hands each
    // pixel it visits to paint.
    linewalk::Walk w = linewalk::clip(ax, ay, bx, by, 0, 0, p.width, p.rows);
    w.run([&](int64_t x, int64_t y) { paint(p.at(x, y), colour, xorIn); });
  });
}

void dibFrame(Dib* dib, void* bits, int32_t x, int32_t y, int32_t width, int32_t height,
              uint8_t colour, int mode) {
  // Nothing for an empty side; the single-row and single-column cases below keep XOR outlines from
  // drawing a pixel twice.
  if (width <= 0 || height <= 0) return;
  // Wide sums: an outline reaching past the 32-bit range is cut, not wrapped.
  auto at = [](int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Inclusive right column and bottom row: x = 2, width = 4 gives r = 5.
  int32_t r = at(int64_t{x} + width - 1), b = at(int64_t{y} + height - 1);
  if (height == 1) {
    dibLine(dib, bits, x, y, r, y, colour, mode);
    return;
  }
  if (width == 1) {
    dibLine(dib, bits, x, y, x, b, colour, mode);
    return;
  }
  // Four sides with no shared pixels: the top row x..r, the right column strictly between the top
  // and bottom rows, the bottom row r..x, and the left column between them; with a height of 2
  // only the top and bottom rows are drawn.
  dibLine(dib, bits, x, y, r, y, colour, mode);
  if (height > 2) dibLine(dib, bits, r, at(int64_t{y} + 1), r, at(int64_t{b} - 1), colour, mode);
  dibLine(dib, bits, r, b, x, b, colour, mode);
  if (height > 2) dibLine(dib, bits, x, at(int64_t{b} - 1), x, at(int64_t{y} + 1), colour, mode);
}

void dibFill8(uint8_t* bits, ptrdiff_t pitch, int32_t x, int32_t y, int32_t width, int32_t height,
              uint8_t colour) {
  if (width <= 0 || height <= 0) return;
  // No clipping here: the rectangle must lie inside the buffer.
  uint8_t* row = bits + y * pitch + x;
  for (int32_t r = 0; r < height; ++r, row += pitch)
    std::memset(row, colour, static_cast<size_t>(width));
}

void dibCopyKeyed(uint8_t* dst, ptrdiff_t dstPitch, int32_t dstX, int32_t dstY, const uint8_t* src,
                  ptrdiff_t srcPitch, int32_t srcX, int32_t srcY, int32_t width, int32_t height,
                  int key) {
  // Both corners are turned into addresses here, so memCopyKeyed receives the two rectangles from
  // their first pixels.
  memCopyKeyed(dst + dstY * dstPitch + dstX, dstPitch, src + srcY * srcPitch + srcX, srcPitch,
               width, height, key);
}

void dibCopyKeyedAll(uint8_t* dst, const uint8_t* src, ptrdiff_t pitch, int32_t rows, int key) {
  // The width is the pitch, so every row is copied in full, padding bytes included.
  memCopyKeyed(dst, pitch, src, pitch, static_cast<int32_t>(pitch), rows, key);
}

void dibBlitAll(Dib* dst, void* dstBits, const Dib* src, const void* srcBits, int key) {
  dibBlit(dst, dstBits, 0, 0, src, srcBits, 0, 0, dibWidth(src), static_cast<int32_t>(dibRows(src)),
          key);
}

namespace {

// SetDIBitsToDevice of a rectangle given the header (with its colour table) to use.
int showRect(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
             const uint8_t* info, int usage, int32_t sx, int32_t sy, int32_t w, int32_t h) {
  // 64-bit, so the destination can move with the cut without wrapping; it is narrowed back when
  // passed on.
  int64_t dx = x, dy = y;
  if (!cutToImage(dib, &sx, &sy, &w, &h, &dx, &dy)) return 0;
  auto rows = static_cast<int32_t>(dibRows(dib));
  // Scan lines count from the bottom row of a bottom-up Dib, from the top row of a top-down one.
  int32_t start = dibHeight(dib) < 0 ? sy : rows - sy - h;
  const auto* base = static_cast<const uint8_t*>(bits != nullptr ? bits : dibBits(dib));
  return dc->setDIBitsToDevice(static_cast<int32_t>(dx), static_cast<int32_t>(dy), w, h, sx, start,
                               static_cast<uint32_t>(start), static_cast<uint32_t>(h),
                               base + start * dibStrideOf(dib), info, usage);
}

}  // namespace

int dibShowRect(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
                int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  // The Dib's own header and colour table serve as the info block, read as RGB colours.
  return showRect(dc, x, y, dib, bits, dibBytes(dib), kv::DIB_RGB_COLORS, srcX, srcY, width,
                  height);
}

int dibShow(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits) {
  return dibShowRect(dc, x, y, dib, bits, 0, 0, dibWidth(dib), static_cast<int32_t>(dibRows(dib)));
}

int dibShowRectPal(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
                   int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  // Deeper or compressed Dibs have no indices to reinterpret, so they are shown with their own
  // colours.
  if (dibBitCount(dib) > 8 || dibCompression(dib) != DIB_RGB)
    return dibShowRect(dc, x, y, dib, bits, srcX, srcY, width, height);
  // A copy of the header whose colour table is the index list 0, 1, ...: the context's palette
  // gives the colours.
  uint8_t info[DIB_HEADER_SIZE + 2 * 256];
  // Only the header is copied; the colour table after it is replaced by 16-bit indices.
  std::memcpy(info, dibBytes(dib), DIB_HEADER_SIZE);
  // dibPaletteCount is at most 256, so the indices always fit the array.
  int count = dibPaletteCount(dib);
  for (int i = 0; i < count; ++i) kv::putU16(info + DIB_HEADER_SIZE + 2 * i, static_cast<uint16_t>(i));
  return showRect(dc, x, y, dib, bits, info, kv::DIB_PAL_COLORS, srcX, srcY, width, height);
}

int dibShowPal(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits) {
  return dibShowRectPal(dc, x, y, dib, bits, 0, 0, dibWidth(dib),
                        static_cast<int32_t>(dibRows(dib)));
}

int dibDrawTransparent(kv::DevDC* dc, int32_t x, int32_t y, const Dib* dib, const void* bits,
                       int key, std::shared_ptr<kv::DevGdiPalette> palette) {
  return excGuard(EXC_HERE, "dibDrawTransparent", [&]() -> int {
    DibPtr under(dibFromDC(dc, x, y, dibWidth(dib), static_cast<int32_t>(dibRows(dib)), 0,
                           std::move(palette)));
    if (!under) return 0;
    // Pixels of index key are skipped, so they go on showing what the context held; the capture is
    // then shown through palette indices, so its colours come from the context's selected palette.
    dibBlitAll(under.get(), nullptr, dib, bits, key);
    dibShowPal(dc, x, y, under.get(), nullptr);
    return 1;
  });
}

int ddDrawDibRect(DdDisplay* d, int32_t x, int32_t y, const Dib* dib, const void* bits,
                  int32_t srcX, int32_t srcY, int32_t width, int32_t height) {
  // Zero sizes, a suspended display or a missing work surface draw nothing and still return 0.
  if (width <= 0 || height <= 0 || ddSuspended(d) || !d->work) return 0;
  return excGuard(EXC_HERE, "ddDrawDibRect", [&]() -> int {
    int depth = dibBitCount(dib);
    // A 16-bit Dib is converted directly only when both the RGB565 cache and the nearest-colour
    // palette exist.
    bool nearest = d->rgb565 && d->nearestPalette;
    // Direct paths: 8-bit Dibs into 8- or 16-bit work surfaces, 16-bit Dibs into an 8-bit one; any
    // other pairing goes through a device context.
    bool direct = (depth == 8 && (d->workDepth == 8 || d->workDepth == 16)) ||
                  (depth == 16 && d->workDepth == 8 && nearest);
    if (!direct) {
      kv::DevDC* dc = nullptr;
      int r = excGuardWith([&] { return ddGetDC(d, &dc); }, [](int code) { return code; });
      // A busy surface skips the draw and counts as success; any other code from getting the
      // context is raised.
      if (r != 0) {
        if (ddBusy(r)) return 0;
        EXC_THROW(r);
      }
      dibShowRect(dc, x, y, dib, bits, srcX, srcY, width, height);
      ddReleaseDC(d, dc);
      return 0;
    }
    DdSerial serial(d);
    // The destination cut to the clip rectangle, the source corner moving with it.
    int64_t dx = int64_t{x} + d->originX, dy = int64_t{y} + d->originY;
    DdRect to;
    if (!ddCut(&to, dx, dy, width, height, d->clip)) return 0;
    // The source corner moves by as much as the cut moved the destination: x = -5 with origin 0
    // and clip left 0 gives to.left = 0 and srcX + 5.
    srcX = static_cast<int32_t>(srcX + (to.left - dx));
    srcY = static_cast<int32_t>(srcY + (to.top - dy));
    int32_t w = to.width(), h = to.height();
    DdLocked locked(d);
    // A busy lock draws nothing and returns 0; other lock failures are raised.
    if (locked.result() != 0) {
      if (ddBusy(locked.result())) return 0;
      EXC_THROW(locked.result());
    }
    ptrdiff_t pitch = locked.pitch();
    // dib16to8 cuts to the Dib itself and moves its destination with the cut, so cutToImage is not
    // needed on this path.
    if (depth == 16) {
      dib16to8(locked.bits(), pitch, to.left, to.top, dib, bits, srcX, srcY, w, h,
               d->rgb565.get(), *d->nearestPalette);
      return 0;
    }
    int64_t ox = to.left, oy = to.top;
    // The clipped rectangle can still reach past the Dib; cutting it moves the destination corner
    // ox, oy along with the source corner.
    if (!cutToImage(dib, &srcX, &srcY, &w, &h, &ox, &oy)) return 0;
    auto stride = static_cast<ptrdiff_t>(dibStrideOf(dib));
    // Source rows step downward from the top-based (srcX, srcY) whichever way the Dib is stored.
    ptrdiff_t down = dibHeight(dib) < 0 ? stride : -stride;
    const unsigned char* src = dibPixelPtr(dib, bits, srcX, srcY);
    uint8_t* out = locked.bits() + oy * pitch + ox * d->workPixelBytes;
    // An 8-bit surface takes the indices as they are; a 16-bit one maps each through the pixel16
    // table, and without that table nothing is written.
    if (d->workDepth == 8)
      memCopyRect(out, pitch, src, down, static_cast<size_t>(w), h);
    else if (d->pixel16)
      ddRows8to16(out, pitch, src, down, w, h, d->pixel16.get());
    return 0;
  });
}

int ddDrawDib(DdDisplay* d, int32_t x, int32_t y, const Dib* dib, const void* bits) {
  return ddDrawDibRect(d, x, y, dib, bits, 0, 0, dibWidth(dib), static_cast<int32_t>(dibRows(dib)));
}

int dibSaveBmp(const char* path, const Dib* dib, const void* bits) {
  return excGuard(EXC_HERE, "dibSaveBmp", [&]() -> int {
    std::string real;
    // The path is resolved as an existing file first; otherwise it is resolved for creating a new
    // one, and only a failure of that raises.
    if (kv::pathResolve(path != nullptr ? path : "", real) != kv::PATH_OK) {
      if (int r = kv::pathResolveForCreate(path != nullptr ? path : "", real); r != kv::PATH_OK)
        EXC_THROW(r);
    }
    DibHeader h = dibReadHeader(dib);
    bool topDown = h.height < 0;
    int64_t stride = dibStrideOf(dib), rows = dibRows(dib);
    // A negative stride is refused so the byte counts below cannot go negative.
    if (stride < 0) EXC_THROW(ERR_INVDATA);
    uint64_t rowBytes = static_cast<uint64_t>(stride * rows);
    // A bottom-up Dib's pixels go out in one piece of sizeImage bytes, or stride x rows when that
    // field is 0; a top-down Dib is written row by row, so its size is always stride x rows.
    uint64_t image = !topDown && h.sizeImage != 0 ? h.sizeImage : rowBytes;
    uint32_t table = dibPalSize(dib);
    // The header and colour table as they are, a top-down Dib's turned to bottom-up.
    std::vector<uint8_t> head(14 + DIB_HEADER_SIZE + table);
    std::memcpy(head.data() + 14, dibBytes(dib), DIB_HEADER_SIZE + table);
    if (topDown) {
      // Top-down: the copied height at offset 8 of the Dib header becomes the positive row count,
      // and a nonzero image-size field at offset 20 is set to stride x rows to match the rows
      // written.
      kv::putI32(head.data() + 14 + 8, static_cast<int32_t>(rows));
      if (h.sizeImage != 0) kv::putU32(head.data() + 14 + 20, static_cast<uint32_t>(rowBytes));
    }
    // File header: the signature, the file's total size at offset 2, and at offset 10 the offset
    // of the pixels, which follow the header and colour table.
    kv::putU16(head.data(), 0x4D42);
    kv::putU32(head.data() + 2, static_cast<uint32_t>(head.size() + image));
    kv::putU32(head.data() + 10, static_cast<uint32_t>(head.size()));
    const auto* px = static_cast<const uint8_t*>(bits != nullptr ? bits : dibBits(dib));
    kv::FileReplace out;
    // Writes go to a replacement file; the target changes only on commit, after every write has
    // succeeded.
    int err = out.open(real, 0666, true);
    if (err != 0) EXC_THROW(kv::sysErrForPath(err, real.c_str()));
    err = out.write(head.data(), head.size());
    // Rows go out last to first, turning a top-down Dib over; the first failed write stops the
    // loop.
    if (topDown)
      for (int64_t r = rows - 1; r >= 0 && err == 0; --r)
        err = out.write(px + r * stride, static_cast<size_t>(stride));
    else if (err == 0)
      err = out.write(px, static_cast<size_t>(image));
    if (err == 0) err = out.commit();
    // Write and commit failures raise the system's code; open failures raise a code mapped with
    // the path.
    if (err != 0) EXC_THROW(kv::sysErrToCode(err));
    return 0;
  });
}
