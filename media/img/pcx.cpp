// PCX reader: header, palette and the run-length scan lines.
#include "media/img/pcx.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "media/img/rows8.h"
#include "platform/bytes.h"

namespace {

constexpr uint64_t PCX_HEADER = 128;
constexpr uint64_t PCX_PALETTE = 768;

// A 1-row 8-bit Dib without pixels carrying the picture's colours: the source of the row copies,
// so that a destination of another depth gets the right colours.
DibPtr rowDescriptor(const PcxReader* r) {
  DibPtr d(dibCreate(r->width, 1, 8, 256, 0));
  unsigned char* t = dibColors(d.get());
  for (int i = 0; i < r->colours; ++i) {
    t[4 * i] = r->palette[3 * i + 2];
    t[4 * i + 1] = r->palette[3 * i + 1];
    t[4 * i + 2] = r->palette[3 * i];
  }
  return d;
}

}  // namespace

void PcxFreer::operator()(PcxReader* r) const { pcxFree(r); }

void pcxFree(PcxReader* reader) { delete reader; }

PcxReader* pcxOpen(const MediaSrc* src, uint64_t dataSize) {
  return excGuard(EXC_HERE, "pcxOpen", [&]() -> PcxReader* {
    auto r = std::make_unique<PcxReader>();
    MediaSrc s = *src;
    uint64_t start = s.pos;
    uint64_t avail = mediaSrcLeft(s);
    uint64_t size = dataSize != 0 ? std::min(dataSize, avail) : avail;
    unsigned char h[PCX_HEADER];
    if (size < PCX_HEADER || mediaSrcRead(&s, h, sizeof h) != sizeof h) EXC_THROW(ERR_INVDATA);
    if (h[0] != 10 || h[2] != 1) EXC_THROW(ERR_INVDATA);
    r->version = h[1];
    r->bitsPerPixel = h[3];
    int32_t xMin = kv::getU16(h + 4), yMin = kv::getU16(h + 6);
    int32_t xMax = kv::getU16(h + 8), yMax = kv::getU16(h + 10);
    r->planes = h[65];
    r->bytesPerLine = kv::getU16(h + 66);
    r->paletteInfo = kv::getU16(h + 68);
    r->originX = xMin;
    r->originY = yMin;
    r->width = xMax - xMin + 1;
    r->height = yMax - yMin + 1;
    if (r->width <= 0 || r->height <= 0) EXC_THROW(ERR_INVDATA);
    r->dataEnd = start + size;
    // 256 colours follow a marker byte 12 at the end of the file; files too small to hold a
    // header, the marker and the palette use the 16 colours of the header.
    bool wide = r->version == 5 && r->planes * r->bitsPerPixel > 4;
    if (wide && size > PCX_HEADER + PCX_PALETTE && s.data[r->dataEnd - (PCX_PALETTE + 1)] == 12) {
      std::memcpy(r->palette, s.data + r->dataEnd - PCX_PALETTE, PCX_PALETTE);
      r->colours = 256;
    } else if (r->version == 3) {
      std::memset(r->palette + 3, 255, 3);
      r->colours = 2;
    } else {
      std::memcpy(r->palette, h + 16, 48);
      r->colours = 16;
    }
    s.pos = start + PCX_HEADER;
    r->src = s;
    return r.release();
  });
}

Dib* pcxToDib(PcxReader* r, Dib* dst, void* dstBits) {
  return excGuard(EXC_HERE, "pcxToDib", [&]() -> Dib* {
    // Lines of fewer bits or several planes hold packed or planar pixels, not indices.
    if (r->bitsPerPixel != 8 || r->planes != 1) EXC_THROW(ERR_INVDATA);
    if (r->bytesPerLine < r->width) EXC_THROW(ERR_INVDATA);
    if (dibImageBytes(r->width, r->height, 8) < 0) EXC_THROW(ERR_INVDATA);
    const int32_t keepX = r->originX, keepY = r->originY;
    DibPtr made;
    if (dst != nullptr) {
      r->originX = std::max<int32_t>(0, (dibWidth(dst) - r->width) / 2);
      r->originY = std::max<int32_t>(0, static_cast<int32_t>((dibRows(dst) - r->height) / 2));
    } else {
      // A run of two bytes gives at most 63: data too short for the lines claimed is refused
      // before the picture is allocated.
      const uint64_t needed = uint64_t(r->bytesPerLine) * uint64_t(r->height);
      const uint64_t avail = r->dataEnd > r->src.pos ? r->dataEnd - r->src.pos : 0;
      if (needed > 32 * avail) EXC_THROW(ERR_INVDATA);
      made.reset(dibCreate(r->width, r->height, 8, r->colours, 1));
      dst = made.get();
      dstBits = nullptr;
      DibPtr desc = rowDescriptor(r);
      std::memcpy(dibColors(dst), dibColors(desc.get()), 4 * static_cast<size_t>(r->colours));
      r->originX = r->originY = 0;
    }
    r->dst = dst;
    r->dstBits = dstBits;
    struct Restore {
      PcxReader* r;
      int32_t x, y;
      ~Restore() {
        r->originX = x;
        r->originY = y;
        r->dst = nullptr;
        r->dstBits = nullptr;
      }
    } restore{r, keepX, keepY};

    DibPtr desc = rowDescriptor(r);
    const bool plain = dibBitCount(dst) == 8;
    const int64_t dstRows = dibRows(dst);
    const int32_t lineBytes = r->bytesPerLine;
    std::vector<unsigned char> line(static_cast<size_t>(lineBytes));
    const unsigned char* in = r->src.data;
    uint64_t pos = r->src.pos;
    const uint64_t end = std::min(r->dataEnd, r->src.size);
    int runLeft = 0;
    unsigned char runValue = 0;
    for (int32_t y = 0; y < r->height; ++y) {
      if (r->originY + int64_t{y} >= dstRows) break;
      int32_t k = 0;
      while (k < lineBytes) {
        if (runLeft == 0) {
          if (pos >= end) EXC_THROW(ERR_INVDATA);
          unsigned char b = in[pos++];
          if (b < 0xC0) {
            line[static_cast<size_t>(k++)] = b;
            continue;
          }
          if (pos >= end) EXC_THROW(ERR_INVDATA);
          runLeft = b & 0x3F;
          runValue = in[pos++];
        }
        // Runs may go on into the next line.
        int32_t n = std::min(runLeft, lineBytes - k);
        std::memset(line.data() + k, runValue, static_cast<size_t>(n));
        k += n;
        runLeft -= n;
      }
      if (plain)
        putRow8(dst, dstBits, r->originX, r->originY + y, line.data(), r->width);
      else
        dibCopyConvert(dst, dstBits, r->originX, r->originY + y, desc.get(), line.data(), 0, 0,
                       r->width, 1);
    }
    r->src.pos = pos;
    made.release();
    return dst;
  });
}
