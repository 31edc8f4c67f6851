// A reference reader of run-length sprites, written from the format alone (not from the library),
// for the decode-back tests and the fuzz targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace rleref {

inline uint32_t u32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int i16(const unsigned char* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
inline unsigned u16(const unsigned char* p) { return p[0] | (p[1] << 8); }

struct Header {
  uint32_t size, fullW, fullH;
  int mark, cluster, n, x, y, w, h;
};

inline Header header(const unsigned char* p) {
  return Header{u32(p),      u32(p + 4),     u32(p + 8),     p[12],          p[13] & 3,
                (p[13] >> 2) & 7, i16(p + 14), i16(p + 16), i16(p + 18), i16(p + 20)};
}

// One token as read: 's' skip, 'l' literal, 'r' repeat, 'z' a whole transparent row.
struct Token {
  char kind;
  int count;
  const unsigned char* data;
};

constexpr size_t kBad = static_cast<size_t>(-1);

// Reads the tokens of one row of `w` pixels from `pos`; returns the position after them, or kBad
// when they run past `end` or over the width.
template <class OnToken>
size_t walkRow(const unsigned char* p, size_t pos, size_t end, int w, OnToken&& on) {
  if (pos >= end) return kBad;
  if (p[pos] == 0) {
    on(Token{'z', w, nullptr});
    return pos + 1;
  }
  int covered = 0;
  while (covered < w) {
    if (pos >= end) return kBad;
    unsigned char b = p[pos++];
    Token t{};
    if (b < 0x80) {
      if (b == 0) return kBad;
      t = Token{'s', b, nullptr};
    } else if (b & 0x40) {
      if (pos + 1 > end || (b & 63) == 0) return kBad;
      t = Token{'r', b & 63, p + pos};
      pos += 1;
    } else {
      if (pos + (b & 63) > end || (b & 63) == 0) return kBad;
      t = Token{'l', b & 63, p + pos};
      pos += b & 63;
    }
    covered += t.count;
    if (covered > w) return kBad;
    on(t);
  }
  return pos;
}

// The pixels of one row of `w` from its tokens: -1 where transparent.
inline size_t decodeRow(const unsigned char* p, size_t pos, size_t end, int w, int* out) {
  int x = 0;
  return walkRow(p, pos, end, w, [&](const Token& t) {
    for (int k = 0; k < t.count; ++k, ++x)
      out[x] = t.kind == 'l' ? t.data[k] : t.kind == 'r' ? t.data[0] : -1;
  });
}

// The whole image, fullW x fullH, `fill` where transparent; false when the tokens are malformed.
inline bool decode(const unsigned char* p, size_t len, int fill, std::vector<int>& out) {
  if (len < 22) return false;
  Header h = header(p);
  if (h.size > len || h.size < 22u + 2 * h.n) return false;
  out.assign(static_cast<size_t>(h.fullW) * h.fullH, fill);
  size_t pos = 22 + 2 * h.n;
  std::vector<int> row(static_cast<size_t>(h.w > 0 ? h.w : 1));
  for (int r = 0; r < h.h; ++r) {
    pos = decodeRow(p, pos, h.size, h.w, row.data());
    if (pos == kBad) return false;
    for (int x = 0; x < h.w; ++x)
      if (row[x] >= 0) out[static_cast<size_t>(h.y + r) * h.fullW + h.x + x] = row[x];
  }
  return pos == h.size;
}

// Where box row r starts, found the way the drawing code finds it: jump through the row index,
// then walk the remaining rows. kBad when the walk fails.
inline size_t rowStart(const unsigned char* p, int r) {
  Header h = header(p);
  size_t pos = 22 + 2 * h.n;
  int rest = r;
  if (r / 16 > 0 && h.n > 0) {
    int k = r / 16 < h.n ? r / 16 : h.n;
    pos = 22 + u16(p + 22 + 2 * (k - 1));
    rest = r - 16 * k;
  }
  for (int i = 0; i < rest && pos != kBad; ++i)
    pos = walkRow(p, pos, h.size, h.w, [](const Token&) {});
  return pos;
}

}  // namespace rleref
