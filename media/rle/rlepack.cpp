// Packing 8-bit Dibs into run-length sprites, and recolouring sprites.
#include <algorithm>
#include <cstring>

#include "lib/exc/exc.h"
#include "media/rle/rle.h"
#include "media/rle/rle_internal.h"
#include "platform/bytes.h"

namespace {

using namespace rle_internal;

// The token writer. Runs longer than 63 pixels are cut into chunks of 63 first, so the last token
// holds the rest (1-63).
unsigned char* putLiteral(unsigned char* o, const unsigned char* px, int64_t n) {
  while (n > 63) {
    *o++ = 0xBF;
    std::memcpy(o, px, 63);
    o += 63;
    px += 63;
    n -= 63;
  }
  *o++ = static_cast<unsigned char>(0x80 | n);
  std::memcpy(o, px, static_cast<size_t>(n));
  return o + n;
}

unsigned char* putRepeat(unsigned char* o, unsigned char v, int64_t n) {
  while (n > 63) {
    *o++ = 0xFF;
    *o++ = v;
    n -= 63;
  }
  *o++ = static_cast<unsigned char>(0xC0 | n);
  *o++ = v;
  return o;
}

unsigned char* putSkip(unsigned char* o, int64_t n) {
  while (n > 127) {
    *o++ = 127;
    n -= 127;
  }
  *o++ = static_cast<unsigned char>(n);
  return o;
}

// First index in [i, end) whose pixel is not `v`, or `end`; eight pixels at a time.
int64_t runEnd(const unsigned char* p, int64_t i, int64_t end, int v) {
  if (v < 0 || v > 255) return i;
  const uint64_t all = 0x0101010101010101ull * static_cast<uint64_t>(v);
  for (; i + 8 <= end; i += 8) {
    uint64_t x = kv::getU64(p + i) ^ all;  // little-endian: byte k is bits 8k-8k+7
    if (x != 0) return i + (__builtin_ctzll(x) >> 3);
  }
  while (i < end && p[i] == v) ++i;
  return i;
}

// Last index in [0, end) whose pixel is not `v`, or -1.
int64_t lastOther(const unsigned char* p, int64_t end, int v) {
  if (v < 0 || v > 255) return end - 1;
  const uint64_t all = 0x0101010101010101ull * static_cast<uint64_t>(v);
  int64_t i = end;
  for (; i >= 8; i -= 8) {
    uint64_t x = kv::getU64(p + i - 8) ^ all;
    if (x != 0) return i - 8 + ((63 - __builtin_clzll(x)) >> 3);
  }
  while (i > 0 && p[i - 1] == v) --i;
  return i - 1;
}

struct PackSettings {
  int transparent;
  int64_t clusterFirst;
  int64_t clusterEnd;  // exclusive; equal to first when there are no cluster colours
  bool single;         // one cluster colour: its runs become repeats
  bool isCluster(int v) const { return v >= clusterFirst && v < clusterEnd; }
};

// Tokens of one box row of `bw` pixels.
unsigned char* packRow(unsigned char* o, const unsigned char* p, int64_t bw,
                       const PackSettings& ps) {
  const int t = ps.transparent;
  int64_t i = 0;
  while (i < bw) {
    int64_t j = runEnd(p, i, bw, t);
    if (j > i) {
      o = putSkip(o, j - i);
      i = j;
      if (i == bw) break;
    }
    if (ps.isCluster(p[i])) {
      unsigned char v = p[i];
      j = i + 1;
      if (ps.single) {
        j = runEnd(p, j, bw, v);
        o = putRepeat(o, v, j - i);
      } else {
        while (j < bw && p[j] != t && ps.isCluster(p[j])) ++j;
        o = putLiteral(o, p + i, j - i);
      }
      i = j;
      continue;
    }
    // A literal run ends at a transparent or cluster pixel, at the box edge, or where three
    // equal pixels begin (the repeat then starts at the previous pixel).
    int64_t start = i, repeat = -1;
    j = i;
    while (j < bw) {
      int v = p[j];
      if (v == t || ps.isCluster(v)) break;
      if (j > start && v == p[j - 1] && j + 1 < bw && p[j + 1] == v) {
        repeat = j - 1;
        break;
      }
      ++j;
    }
    int64_t literalEnd = repeat >= 0 ? repeat : j;
    if (literalEnd > start) o = putLiteral(o, p + start, literalEnd - start);
    if (repeat >= 0) {
      unsigned char v = p[repeat];
      int64_t k = runEnd(p, repeat + 1, bw, v);
      o = putRepeat(o, v, k - repeat);
      i = k;
    } else {
      i = j;
    }
  }
  return o;
}

// The growing working block of the packer.
class WorkBlock {
 public:
  explicit WorkBlock(size_t capacity)
      : block_(static_cast<unsigned char*>(memAlloc(capacity))), cap_(capacity) {}
  unsigned char* data() { return block_.get(); }
  size_t length() const { return len_; }
  void setLength(size_t n) { len_ = n; }
  // Makes room for `more` bytes after the current length.
  void reserve(size_t more) {
    if (cap_ - len_ >= more) return;
    size_t want = std::max(cap_ + cap_ / 2, len_ + more);
    block_.reset(static_cast<unsigned char*>(memRealloc(block_.release(), want)));
    cap_ = want;
  }
  // Shrinks to the length and hands the block over; when shrinking fails the result stays in
  // the larger block.
  unsigned char* release() {
    void* shrunk = memTryRealloc(block_.get(), std::max<size_t>(len_, 1));
    if (shrunk != nullptr) {
      block_.release();
      return static_cast<unsigned char*>(shrunk);
    }
    return block_.release();
  }

 private:
  MemPtr<unsigned char> block_;
  size_t cap_;
  size_t len_ = 0;
};

int packDib(RleSprite** out, const Dib* dib, const void* bits, const PackSettings& ps,
            int clusterMode) {
  *out = nullptr;
  if (dibBitCount(dib) != 8) EXC_THROW(DIB_ERR_DEPTH);
  const int64_t fullW = dibWidth(dib), fullH = dibRows(dib);
  const int t = ps.transparent;

  // The box: the smallest rectangle holding every non-transparent pixel.
  int64_t x0 = fullW, x1 = 0, y0 = -1, y1 = -1;
  for (int64_t y = 0; y < fullH && fullW > 0; ++y) {
    const unsigned char* p = dibPixelPtr(dib, bits, 0, y);
    int64_t a = runEnd(p, 0, fullW, t);
    if (a == fullW) continue;
    int64_t b = lastOther(p, fullW, t);
    x0 = std::min(x0, a);
    x1 = std::max(x1, b + 1);
    if (y0 < 0) y0 = y;
    y1 = y;
  }

  RleHeader h;
  h.fullWidth = static_cast<uint32_t>(fullW);
  h.fullHeight = static_cast<uint32_t>(fullH);
  if (y0 < 0) {  // nothing opaque: the header alone
    if (fullW > RLE_MAX_BOX) EXC_THROW(ERR_PARAM);
    h.x = static_cast<int16_t>(fullW);
    h.layout = rleLayout(clusterMode, 0);
    auto* block = static_cast<unsigned char*>(memAlloc(RLE_HEADER_SIZE));
    rleWriteHeader(block, h);
    *out = reinterpret_cast<RleSprite*>(block);
    return 0;
  }
  const int64_t bw = x1 - x0, bh = y1 - y0 + 1;
  // The box fields are i16: a box beyond them cannot be stored.
  if (x0 > RLE_MAX_BOX || y0 > RLE_MAX_BOX || bw > RLE_MAX_BOX || bh > RLE_MAX_BOX)
    EXC_THROW(ERR_PARAM);

  int64_t n = std::min<int64_t>(bh / 16, RLE_MAX_INDEX);
  if (n * bw * 3 / 2 > 65535) n = 131070 / (3 * bw);

  const int64_t tokens = RLE_HEADER_SIZE + 2 * n;
  WorkBlock work(static_cast<size_t>(tokens + (fullW + 1) * bh * 3 / 2));
  work.setLength(static_cast<size_t>(tokens));
  int64_t offsets[RLE_MAX_INDEX] = {};
  int64_t written = 0;
  for (int64_t r = 0; r < bh; ++r) {
    if (r > 0 && r % 16 == 0 && written < n)
      offsets[written++] = static_cast<int64_t>(work.length()) - RLE_HEADER_SIZE;
    // Worst case of a row: without cluster colours a literal pixel between skips, 1.5 bytes a
    // pixel; with them alternating cluster and plain pixels, 2 bytes a pixel.
    work.reserve(static_cast<size_t>(clusterMode == RLE_CLUSTER_NONE ? bw + bw / 2 + 1 : 2 * bw));
    const unsigned char* p = dibPixelPtr(dib, bits, x0, y0 + r);
    unsigned char* end = packRow(work.data() + work.length(), p, bw, ps);
    work.setLength(static_cast<size_t>(end - work.data()));
  }

  // Index entries are u16: drop trailing entries until every kept offset fits, moving the
  // tokens down by the bytes freed. Nothing changes when everything fits.
  int64_t kept = n;
  auto fits = [&](int64_t m) {
    for (int64_t k = 0; k < m && k < written; ++k)
      if (offsets[k] - 2 * (n - m) > 65535) return false;
    return true;
  };
  while (kept > 0 && !fits(kept)) --kept;
  unsigned char* b = work.data();
  if (kept < n) {
    size_t drop = static_cast<size_t>(2 * (n - kept));
    std::memmove(b + RLE_HEADER_SIZE + 2 * kept, b + tokens, work.length() - tokens);
    work.setLength(work.length() - drop);
  }
  for (int64_t k = 0; k < kept; ++k) {
    int64_t entry = k < written ? offsets[k] - 2 * (n - kept) : 0;
    kv::putU16(b + RLE_HEADER_SIZE + 2 * k, static_cast<uint16_t>(entry));
  }
  h.size = static_cast<uint32_t>(work.length());
  h.layout = rleLayout(clusterMode, static_cast<int>(kept));
  h.x = static_cast<int16_t>(x0);
  h.y = static_cast<int16_t>(y0);
  h.width = static_cast<int16_t>(bw);
  h.height = static_cast<int16_t>(bh);
  rleWriteHeader(b, h);
  *out = reinterpret_cast<RleSprite*>(work.release());
  return 0;
}

}  // namespace

RleHeader rleReadHeader(const void* block) {
  const auto* p = static_cast<const unsigned char*>(block);
  RleHeader h;
  h.size = kv::getU32(p + R_SIZE);
  h.fullWidth = kv::getU32(p + R_FULLW);
  h.fullHeight = kv::getU32(p + R_FULLH);
  h.mark = p[R_MARK];
  h.layout = p[R_LAYOUT];
  h.x = kv::getI16(p + R_X);
  h.y = kv::getI16(p + R_Y);
  h.width = kv::getI16(p + R_W);
  h.height = kv::getI16(p + R_H);
  return h;
}

void rleWriteHeader(void* block, const RleHeader& h) {
  auto* p = static_cast<unsigned char*>(block);
  kv::putU32(p + R_SIZE, h.size);
  kv::putU32(p + R_FULLW, h.fullWidth);
  kv::putU32(p + R_FULLH, h.fullHeight);
  p[R_MARK] = h.mark;
  p[R_LAYOUT] = h.layout;
  kv::putI16(p + R_X, h.x);
  kv::putI16(p + R_Y, h.y);
  kv::putI16(p + R_W, h.width);
  kv::putI16(p + R_H, h.height);
}

uint32_t rleSize(const RleSprite* s) { return kv::getU32(rleBytes(s) + R_SIZE); }

const unsigned char* rleRows(const RleSprite* s) {
  return rleBytes(s) + RLE_HEADER_SIZE + 2 * rleIndexCount(rleBytes(s)[R_LAYOUT]);
}

int rlePack(RleSprite** out, const Dib* dib, const void* bits, int transparent) {
  *out = nullptr;
  return excGuard(EXC_HERE, "rlePack", [&]() -> int {
    PackSettings ps{transparent, 0, 0, false};
    return packDib(out, dib, bits, ps, RLE_CLUSTER_NONE);
  });
}

int rlePackClust(RleSprite** out, const Dib* dib, const void* bits, int first, int count,
                 int transparent) {
  *out = nullptr;
  return excGuard(EXC_HERE, "rlePackClust", [&]() -> int {
    int64_t end = count > 0 ? int64_t{first} + count : first;
    PackSettings ps{transparent, first, end, count == 1};
    return packDib(out, dib, bits, ps, count == 1 ? RLE_CLUSTER_SINGLE : RLE_CLUSTER_RANGE);
  });
}

RleSprite* imgDibToSpr(const Dib* dib, int transparent, int first, int count) {
  RleSprite* s = nullptr;
  int rc = excRun([&] {
    if (count < 1)
      rlePack(&s, dib, nullptr, transparent);
    else
      rlePackClust(&s, dib, nullptr, first, count, transparent);
  });
  return rc == 0 ? s : nullptr;
}

void rleReplaceColor(RleSprite* s, int oldIndex, int newIndex) {
  unsigned char* p = rleBytes(s);
  const size_t size = rleSize(s);
  size_t pos = RLE_HEADER_SIZE + 2 * static_cast<size_t>(rleIndexCount(p[R_LAYOUT]));
  const auto to = static_cast<unsigned char>(newIndex);
  while (pos < size) {
    unsigned char b = p[pos++];
    if (b < 0x80) continue;  // a skip (or a row's 0x00)
    size_t n = (b & 0x40) != 0 ? 1 : (b & 0x3F);
    for (size_t k = 0; k < n && pos < size; ++k, ++pos)
      if (p[pos] == oldIndex) p[pos] = to;
  }
}
