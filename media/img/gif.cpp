// GIF reader: block stream, extensions, image descriptors, the LZW decoder and frame composition.
#include "media/img/gif.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "media/img/rows8.h"
#include "platform/bytes.h"

namespace {

constexpr int LZW_MAX_BITS = 12;
constexpr int LZW_TABLE = 1 << LZW_MAX_BITS;

void readExact(MediaSrc* s, void* buffer, size_t n) {
  if (mediaSrcRead(s, buffer, n) != n) EXC_THROW(ERR_INVDATA);
}

// Skips data sub-blocks up to and including the terminator (or to the end of the data).
void skipSubBlocks(MediaSrc* s) {
  for (;;) {
    int n = mediaSrcByte(s);
    if (n <= 0) return;
    if (mediaSrcLeft(*s) < static_cast<uint64_t>(n)) {
      s->pos = s->size;
      return;
    }
    s->pos += static_cast<uint64_t>(n);
  }
}

// The colours images are drawn with: the table in force for the pending image, else the global
// one, else none (black). Returns the RGB triples and the entry count.
const unsigned char* frameTable(const GifReader* r, int* count) {
  if (r->hasLocal) {
    *count = 2 << r->curBits;
    return r->localTable;
  }
  if (r->hasGlobal) {
    *count = 2 << r->globalBits;
    return r->globalTable;
  }
  *count = 0;
  return nullptr;
}

void putEntries(unsigned char* table, const unsigned char* rgb, int count) {
  for (int i = 0; i < count; ++i) {
    table[4 * i] = rgb[3 * i + 2];
    table[4 * i + 1] = rgb[3 * i + 1];
    table[4 * i + 2] = rgb[3 * i];
    table[4 * i + 3] = 0;
  }
}

// A 1-row 8-bit Dib without pixels: the source of the row copies, with colours so that a
// destination of another depth converts right.
DibPtr rowDescriptor(const unsigned char* rgb, int count, int32_t width) {
  DibPtr d(dibCreate(width, 1, 8, 256, 0));
  if (rgb != nullptr) putEntries(dibColors(d.get()), rgb, count);
  return d;
}

// How the indices of a colour table (`count` RGB triples; indices past it are black) are stored
// on an 8-bit canvas: false when every entry is the canvas's entry of the same index, so the
// indices stay as they are; else `map` sends each index to the nearest canvas colour (the first
// of equally near ones).
bool canvasMap(const Dib* canvas, const unsigned char* rgb, int count, unsigned char map[256]) {
  const unsigned char* t = dibColors(canvas);
  const int n = static_cast<int>(std::min<uint32_t>(dibNumColors(canvas), 256));
  bool same = true;
  for (int i = 0; i < count && same; ++i)
    same = i < n && t[4 * i + 2] == rgb[3 * i] && t[4 * i + 1] == rgb[3 * i + 1] &&
           t[4 * i] == rgb[3 * i + 2];
  if (same || rgb == nullptr || n == 0) return false;
  for (int i = 0; i < 256; ++i) {
    const int red = i < count ? rgb[3 * i] : 0, green = i < count ? rgb[3 * i + 1] : 0,
              blue = i < count ? rgb[3 * i + 2] : 0;
    int best = 0, bestDist = INT32_MAX;
    for (int j = 0; j < n && bestDist > 0; ++j) {
      const int dr = t[4 * j + 2] - red, dg = t[4 * j + 1] - green, db = t[4 * j] - blue;
      const int dist = dr * dr + dg * dg + db * db;
      if (dist < bestDist) best = j, bestDist = dist;
    }
    map[i] = static_cast<unsigned char>(best);
  }
  return true;
}

DibRect canvasRect(const GifReader* r) {
  return DibRect{0, 0, dibWidth(r->canvas), static_cast<int32_t>(dibRows(r->canvas))};
}

// The pending disposal area moved by the origin and clipped to the canvas; false when empty.
bool pendingOnCanvas(const GifReader* r, DibRect* out) {
  DibRect a{r->originX + r->pending.x, r->originY + r->pending.y, r->pending.w, r->pending.h};
  DibRect c = canvasRect(r);
  return ddRectIsect(out, &a, &c) != 0;
}

void gifFillRect(GifReader* r, DibRect area, uint8_t index) {
  DibRect c = canvasRect(r), a;
  if (ddRectIsect(&a, &area, &c) == 0) return;
  // The background index refers to the global table.
  int count = 0;
  const unsigned char* rgb = r->globalTable;
  if (r->hasGlobal) count = 2 << r->globalBits;
  else rgb = frameTable(r, &count);
  if (dibBitCount(r->canvas) == 8) {
    unsigned char map[256];
    if (canvasMap(r->canvas, rgb, count, map)) index = map[index];
    std::vector<unsigned char> row(static_cast<size_t>(a.w), index);
    for (int32_t y = 0; y < a.h; ++y)
      putRow8(r->canvas, r->canvasBits, a.x, a.y + y, row.data(), a.w);
    return;
  }
  std::vector<unsigned char> row(static_cast<size_t>(a.w), index);
  DibPtr desc = rowDescriptor(rgb, count, a.w);
  for (int32_t y = 0; y < a.h; ++y)
    dibCopyConvert(r->canvas, r->canvasBits, a.x, a.y + y, desc.get(), row.data(), 0, 0, a.w, 1);
}

bool gifReadExtension(GifReader* r) {
  MediaSrc* s = &r->src;
  int label = mediaSrcByte(s);
  if (label < 0) return false;
  bool loopBlock = false;
  unsigned char b[255];
  if (label == 0xFF) {
    int n = mediaSrcByte(s);
    if (n < 0 || mediaSrcRead(s, b, static_cast<size_t>(n)) != static_cast<size_t>(n))
      return false;
    loopBlock = n == 11 && std::memcmp(b, "NETSCAPE2.0", 11) == 0;
  }
  for (;;) {
    int n = mediaSrcByte(s);
    if (n < 0) return false;
    if (n == 0) return true;
    if (mediaSrcRead(s, b, static_cast<size_t>(n)) != static_cast<size_t>(n)) return false;
    if (loopBlock && (b[0] & 7) == 1 && n > 2) {
      r->flags |= GIF_ANIMATED;
      r->loopCount = kv::getU16(b + 1);
    } else if (label == 0xF9 && n > 3) {
      r->gcPacked = b[0];
      r->delay = kv::getU16(b + 1);
      r->transparent = b[3];
      if (r->delay != 0) r->flags |= GIF_ANIMATED;
    }
  }
}

// 0 at an image separator, -1 at the end of the stream. A stream that ends without its trailer
// ends there just the same.
int gifNextBlock(GifReader* r) {
  r->gcPacked = 0;
  r->delay = 0;
  for (;;) {
    int b = mediaSrcByte(&r->src);
    if (b == ',') return 0;
    if (b == '!') {
      if (gifReadExtension(r)) continue;
      b = -1;
    }
    if (b == ';' || b < 0) {
      if ((r->flags & GIF_ANIMATED) == 0) return -1;
      r->flags |= GIF_RESTART;
      if (r->loopCount == 1) r->flags |= GIF_LAST_LOOP;
      if (r->loopCount > 0) --r->loopCount;
      return -1;
    }
  }
}

void gifReadImageDesc(GifReader* r) {
  unsigned char d[9];
  readExact(&r->src, d, sizeof d);
  r->frameLeft = kv::getU16(d);
  r->frameTop = kv::getU16(d + 2);
  r->frameWidth = kv::getU16(d + 4);
  r->frameHeight = kv::getU16(d + 6);
  r->hasLocal = false;
  if ((d[8] & 0x80) != 0) {
    r->curBits = d[8] & 7;
    readExact(&r->src, r->localTable, 3u << (r->curBits + 1));
    r->hasLocal = true;
  } else {
    r->curBits = r->globalBits;
  }
  r->interlace = (d[8] & 0x40) != 0;
}

// Where the decoded pixels of one image go: a row buffer of the frame's width, delivered row by
// row (in the four passes for interlaced images) to the canvas.
class FrameRows {
 public:
  // `map`: how the frame's indices are stored on an 8-bit canvas, or null to keep them.
  FrameRows(GifReader* r, Dib* desc, const unsigned char* map)
      : r_(r), desc_(desc), map_(map), width_(r->frameWidth), height_(r->frameHeight),
        row_(static_cast<size_t>(r->frameWidth)), plain_(dibBitCount(r->canvas) == 8) {}
  int32_t space() const { return width_ - x_; }
  unsigned char* at() { return row_.data() + x_; }
  bool done() const { return done_; }
  // Counts n pixels written at at(); delivers the row when it is full.
  void advance(int32_t n) {
    x_ += n;
    if (x_ == width_) deliver(width_);
  }
  // The data ended inside a row: what was decoded of it is drawn, the rest stays as it was.
  void finishPartial() {
    if (!done_ && x_ > 0) put(x_);
  }

 private:
  void deliver(int32_t count) {
    if (put(count) < 0) {
      done_ = true;
      return;
    }
    x_ = 0;
    if (++rows_ == height_) {
      done_ = true;
      return;
    }
    if (!r_->interlace) {
      ++y_;
      return;
    }
    static const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    y_ += step[pass_];
    while (y_ >= height_ && pass_ < 3) y_ = start[++pass_];
  }
  // -1 when no later row can reach the canvas.
  int put(int32_t count) {
    int64_t cy = int64_t{r_->originY} + r_->frameTop + y_;
    if (cy >= dibRows(r_->canvas)) return r_->interlace ? 0 : -1;
    int32_t cx = r_->originX + r_->frameLeft;
    const bool keyed = (r_->gcPacked & 1) != 0;
    if (plain_)
      putRow8(r_->canvas, r_->canvasBits, cx, cy, row_.data(), count, keyed ? r_->transparent : -1,
              map_);
    else if (keyed)
      dibBlit(r_->canvas, r_->canvasBits, cx, static_cast<int32_t>(cy), desc_, row_.data(), 0, 0,
              count, 1, r_->transparent);
    else
      dibCopyConvert(r_->canvas, r_->canvasBits, cx, static_cast<int32_t>(cy), desc_,
                     row_.data(), 0, 0, count, 1);
    return 0;
  }

  GifReader* r_;
  Dib* desc_;
  const unsigned char* map_;
  int32_t width_, height_;
  std::vector<unsigned char> row_;
  bool plain_;  // an 8-bit canvas: rows are stored directly
  int32_t x_ = 0, y_ = 0, rows_ = 0;
  int pass_ = 0;
  bool done_ = false;
};

// The string table: each code is its prefix code plus one byte; `first` is the string's first
// byte and `len` its length.
struct LzwTable {
  uint16_t prefix[LZW_TABLE];
  uint16_t len[LZW_TABLE];
  uint8_t suffix[LZW_TABLE];
  uint8_t first[LZW_TABLE];
};

void gifLzwDecode(GifReader* r, Dib* desc, const unsigned char* map) {
  MediaSrc* s = &r->src;
  int minCode = mediaSrcByte(s);
  if (minCode < 0) return;  // the data ends before the image: it stays background
  if (minCode < 2 || minCode > 9) EXC_THROW(ERR_INVDATA);
  if (r->frameWidth == 0 || r->frameHeight == 0) {
    skipSubBlocks(s);
    return;
  }
  FrameRows out(r, desc, map);
  auto t = std::make_unique<LzwTable>();
  const int clear = 1 << minCode, eoi = clear + 1;
  for (int i = 0; i < clear; ++i) {
    t->prefix[i] = 0;
    t->len[i] = 1;
    t->suffix[i] = t->first[i] = static_cast<uint8_t>(i);
  }
  unsigned char stack[LZW_TABLE];
  int next = clear + 2, width = minCode + 1, prev = -1;
  uint32_t acc = 0;
  int bits = 0;
  int blockLeft = 0;
  bool terminated = false;  // the block terminator has been read
  const unsigned char* data = s->data;
  for (;;) {
    while (bits < width) {
      if (blockLeft == 0) {
        int n = mediaSrcByte(s);
        if (n <= 0) {
          terminated = true;
          break;
        }
        blockLeft = n;
      }
      if (s->pos >= s->size) {
        terminated = true;
        break;
      }
      acc |= uint32_t{data[s->pos++]} << bits;
      bits += 8;
      --blockLeft;
    }
    if (bits < width) {  // the data ended without an end code
      out.finishPartial();
      return;
    }
    const int code = static_cast<int>(acc & ((1u << width) - 1));
    acc >>= width;
    bits -= width;
    if (code == clear) {
      next = clear + 2;
      width = minCode + 1;
      prev = -1;
      continue;
    }
    if (code == eoi) break;
    if (code > next || (code == next && prev < 0)) EXC_THROW(ERR_INVDATA);
    if (code < clear && code > 255) EXC_THROW(ERR_INVDATA);  // no such pixel value
    if (prev >= 0 && next < LZW_TABLE) {
      // A full table takes no more strings until the next clear code.
      t->prefix[next] = static_cast<uint16_t>(prev);
      t->first[next] = t->first[prev];
      t->suffix[next] = code == next ? t->first[prev] : t->first[code];
      t->len[next] = static_cast<uint16_t>(t->len[prev] + 1);
      ++next;
      if (next == (1 << width) && width < LZW_MAX_BITS) ++width;
    }
    prev = code;
    // Write the string backwards, straight into the row when it fits.
    const int n = t->len[code];
    if (n <= out.space()) {
      unsigned char* p = out.at() + n - 1;
      int k = code;
      for (int i = 0; i < n; ++i) {
        *p-- = t->suffix[k];
        k = t->prefix[k];
      }
      out.advance(n);
    } else {
      unsigned char* p = stack + n - 1;
      int k = code;
      for (int i = 0; i < n; ++i) {
        *p-- = t->suffix[k];
        k = t->prefix[k];
      }
      int off = 0;
      while (off < n && !out.done()) {
        int m = std::min(n - off, out.space());
        std::memcpy(out.at(), stack + off, static_cast<size_t>(m));
        off += m;
        out.advance(m);
      }
    }
    if (out.done()) break;
  }
  // An end code inside a row ends the image there too.
  out.finishPartial();
  // Past the end code (or the last row): skip what is left of the image data.
  if (!terminated) {
    s->pos += std::min<uint64_t>(static_cast<uint64_t>(blockLeft), mediaSrcLeft(*s));
    skipSubBlocks(s);
  }
}

void gifSaveArea(GifReader* r) {
  r->saved.reset();
  DibRect a;
  if (!pendingOnCanvas(r, &a)) return;
  r->saved.reset(dibCopyConvert(nullptr, nullptr, 0, 0, r->canvas, r->canvasBits, a.x, a.y, a.w,
                                a.h));
}

void gifDisposeArea(GifReader* r) {
  DibRect a;
  if (pendingOnCanvas(r, &a)) {
    if (r->saved)
      dibCopyConvert(r->canvas, r->canvasBits, a.x, a.y, r->saved.get(), nullptr, 0, 0, a.w, a.h);
    else
      gifFillRect(r, a, r->background);
  }
  r->pending.w = -1;
  r->saved.reset();
}

void gifDecodeFrame(GifReader* r) {
  for (;;) {
    if (r->pending.w > 0 && r->pending.h > 0) gifDisposeArea(r);
    if (gifNextImage(r) < 0) return;
    const int disposal = (r->gcPacked >> 2) & 7;
    r->pending = DibRect{0, 0, -1, 0};
    if (disposal == 2 || disposal == 3)
      r->pending = DibRect{r->frameLeft, r->frameTop, r->frameWidth, r->frameHeight};
    if (disposal == 3) gifSaveArea(r);
    int count;
    const unsigned char* rgb = frameTable(r, &count);
    DibPtr desc = rowDescriptor(rgb, count, r->frameWidth);
    // On an 8-bit canvas a frame with colours of its own is drawn in the nearest canvas colours.
    unsigned char map[256];
    const bool mapped = dibBitCount(r->canvas) == 8 && canvasMap(r->canvas, rgb, count, map);
    r->imagePending = 0;
    gifLzwDecode(r, desc.get(), mapped ? map : nullptr);
    r->flags &= ~GIF_FIRST;
    if (r->delay != 0) return;
  }
}

// Checks the screen for a new canvas of `bits` per pixel and reads the first image descriptor
// when none is known yet, so that its table is at hand for the canvas and the background.
void readyCanvas(GifReader* r, int bits) {
  // A screen of no size or of more than a Dib may hold is no picture.
  if (r->screenWidth <= 0 || r->screenHeight <= 0) EXC_THROW(ERR_INVDATA);
  if (dibImageBytes(r->screenWidth, r->screenHeight, bits) < 0) EXC_THROW(ERR_INVDATA);
  if ((r->flags & GIF_FIRST) != 0 || (!r->hasGlobal && !r->hasLocal)) gifNextImage(r);
}

}  // namespace

void GifFreer::operator()(GifReader* r) const { gifFree(r); }

void gifFree(GifReader* reader) { delete reader; }

GifReader* gifOpen(const MediaSrc* src) {
  return excGuard(EXC_HERE, "gifOpen", [&]() -> GifReader* {
    auto r = std::make_unique<GifReader>();
    r->src = *src;
    unsigned char h[13];
    readExact(&r->src, h, sizeof h);
    if (std::memcmp(h, "GIF87a", 6) != 0 && std::memcmp(h, "GIF89a", 6) != 0)
      EXC_THROW(ERR_INVDATA);
    r->screenWidth = kv::getU16(h + 6);
    r->screenHeight = kv::getU16(h + 8);
    r->background = h[11];
    if ((h[10] & 0x80) != 0) {
      r->globalBits = h[10] & 7;
      readExact(&r->src, r->globalTable, 3u << (r->globalBits + 1));
      r->hasGlobal = true;
    }
    r->curBits = r->globalBits;
    r->firstBlock = r->src.pos;
    r->flags = GIF_FIRST;
    return r.release();
  });
}

int gifNextImage(GifReader* r) {
  return excGuard(EXC_HERE, "gifNextImage", [&]() -> int {
    if (r->imagePending != 0) return 0;
    if (gifNextBlock(r) < 0) return -1;
    gifReadImageDesc(r);
    r->imagePending = 1;
    return 0;
  });
}

Dib* gifToDib(GifReader* r, Dib* dst, void* dstBits) {
  return excGuard(EXC_HERE, "gifToDib", [&]() -> Dib* {
    DibPtr made;
    const int32_t keepX = r->originX, keepY = r->originY;
    if (dst != nullptr) {
      r->originX = std::max<int32_t>(0, (dibWidth(dst) - r->screenWidth) / 2);
      r->originY = std::max<int32_t>(0, static_cast<int32_t>((dibRows(dst) - r->screenHeight) / 2));
    } else {
      // The canvas takes the colours the first image is drawn with: its own table when it has
      // one, else the global one.
      readyCanvas(r, 8);
      made.reset(dibCreate(r->screenWidth, r->screenHeight, 8, 256, 1));
      int count;
      const unsigned char* rgb = frameTable(r, &count);
      if (rgb != nullptr) putEntries(dibColors(made.get()), rgb, count);
      dst = made.get();
      dstBits = nullptr;
      r->originX = r->originY = 0;
    }
    struct Restore {
      GifReader* r;
      int32_t x, y;
      ~Restore() {
        r->originX = x;
        r->originY = y;
        r->canvas = nullptr;
        r->canvasBits = nullptr;
      }
    } restore{r, keepX, keepY};
    r->canvas = dst;
    r->canvasBits = dstBits;
    if ((r->flags & GIF_FIRST) != 0)
      gifFillRect(r, DibRect{r->originX, r->originY, r->screenWidth, r->screenHeight},
                  r->background);
    gifDecodeFrame(r);
    made.release();
    return dst;
  });
}

Dib* gifToDib24(GifReader* r) {
  return excGuard(EXC_HERE, "gifToDib24", [&]() -> Dib* {
    readyCanvas(r, 24);
    DibPtr made(dibCreate(r->screenWidth, r->screenHeight, 24, 0, 1));
    gifToDib(r, made.get(), nullptr);
    return made.release();
  });
}
