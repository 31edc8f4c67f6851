// Pixel tables and the row loops behind the Dib conversions and keyed copies.
#include <cstdint>
#include <cstring>

#include "media/dib/dib.h"
#include "platform/bytes.h"

namespace {

// Index of the highest set bit, or -1 for 0 (which __builtin_clz may not be given); e.g. 0x7C00
// gives 14.
int highestBit(uint32_t m) { return m == 0 ? -1 : 31 - __builtin_clz(m); }

// The shift that brings a mask's highest bit to bit `top`; a mask reaching above `top` gives a
// negative shift (a left shift of the component).
int maskShift(uint32_t mask, int top) { return mask == 0 ? 0 : top - highestBit(mask); }

// A non-negative shift moves the value right and a negative one moves it left; the result is then
// cut to the mask. The 64-bit value keeps a left shift from losing bits before masking.
uint32_t place(uint64_t value, int shift, uint32_t mask) {
  uint64_t v = shift >= 0 ? value >> shift : value << -shift;
  return static_cast<uint32_t>(v) & mask;
}

// Each 8-bit component is scaled by 256 so that its top bit sits at bit 15, then shifted so that
// bit 15 lands on the mask's highest bit. With the 555 defaults, red 255 gives 0xFF00 >> 1 &
// 0x7C00 = 0x7C00, and blue 255 gives 0xFF00 >> 11 = 0x1F. Null masks take the defaults.
struct Shifts16 {
  uint32_t mask[3];
  int shift[3];
  explicit Shifts16(const uint32_t* masks, const uint32_t* defaults) {
    for (int i = 0; i < 3; ++i) {
      mask[i] = masks != nullptr ? masks[i] : defaults[i];
      shift[i] = maskShift(mask[i], 15);
    }
  }
  uint16_t pixel(unsigned red, unsigned green, unsigned blue) const {
    return static_cast<uint16_t>(place(red * 256u, shift[0], mask[0]) |
                                 place(green * 256u, shift[1], mask[1]) |
                                 place(blue * 256u, shift[2], mask[2]));
  }
};

constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};
constexpr uint32_t kMasks565[3] = {0xF800, 0x07E0, 0x001F};
constexpr uint32_t kMasks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// Byte-offset helpers; offsets may be negative, so a row pitch may be negative too.
unsigned char* at(void* p, ptrdiff_t offset) { return static_cast<unsigned char*>(p) + offset; }
const unsigned char* at(const void* p, ptrdiff_t offset) {
  return static_cast<const unsigned char*>(p) + offset;
}

}  // namespace

// Entries are 4-byte quads with blue first and red at +2. Every one of the 256 slots is written:
// slots at or past `count`, all slots for a null table and all slots for a count of 0 or less
// become 0. A count above 256 is cut to 256.
void dibPal16(uint16_t table[256], const void* entries, int count, const uint32_t* masks) {
  Shifts16 s(masks, kMasks555);
  const auto* e = static_cast<const unsigned char*>(entries);
  if (count > 256) count = 256;
  for (int i = 0; i < 256; ++i)
    table[i] = i < count && e != nullptr ? s.pixel(e[4 * i + 2], e[4 * i + 1], e[4 * i]) : 0;
}

// Same rule at 32 bits: components are scaled by 65536 to put their top bit at bit 23. With 888,
// green 255 gives 0xFF0000 >> 8 = 0xFF00. A mask reaching above bit 23, such as 0xFF000000, gives
// shift -8, and the 64-bit product is shifted left.
void dibPal32(uint32_t table[256], const void* entries, int count, const uint32_t* masks) {
  uint32_t m[3];
  int sh[3];
  for (int i = 0; i < 3; ++i) {
    m[i] = masks != nullptr ? masks[i] : kMasks888[i];
    sh[i] = maskShift(m[i], 23);
  }
  const auto* e = static_cast<const unsigned char*>(entries);
  if (count > 256) count = 256;
  for (int i = 0; i < 256; ++i) {
    if (i >= count || e == nullptr) {
      table[i] = 0;
      continue;
    }
    unsigned red = e[4 * i + 2], green = e[4 * i + 1], blue = e[4 * i];
    table[i] = place(uint64_t{red} * 65536, sh[0], m[0]) |
               place(uint64_t{green} * 65536, sh[1], m[1]) |
               place(uint64_t{blue} * 65536, sh[2], m[2]);
  }
}

// Row y starts at y * pitch on both sides. `table` maps each 8-bit index to its 16-bit pixel.
void dibRows8to16(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const uint16_t table[256]) {
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    int32_t x = 0;
    // Two pixels per 32-bit store.
    for (; x + 2 <= w; x += 2)
      kv::putU32(d + 2 * x, table[s[x]] | (static_cast<uint32_t>(table[s[x + 1]]) << 16));
    // With an odd width, the last pixel gets a 16-bit store of its own.
    if (x < w) kv::putU16(d + 2 * x, table[s[x]]);
  }
}

void dibRows8to24(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const void* entries) {
  const auto* e = static_cast<const unsigned char*>(entries);
  uint32_t bgr[256];
  // Takes the low three bytes of each quad. All 256 entries are read, so `entries` must hold 256
  // quads.
  for (int i = 0; i < 256; ++i) bgr[i] = kv::getU32(e + 4 * i) & 0xFFFFFF;
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    if (w < 1) continue;
    // Four-byte stores whose fourth byte the next pixel overwrites; the last pixel takes three.
    for (int32_t x = 0; x + 1 < w; ++x) kv::putU32(d + 3 * x, bgr[s[x]]);
    // The last pixel copies exactly 3 bytes, so nothing is written past 3 * w bytes of the row.
    std::memcpy(d + 3 * (w - 1), e + 4 * s[w - 1], 3);
  }
}

void dibRows24to16(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                   int32_t h, const uint32_t* masks) {
  // The mask rule places each component independently: look the three up and OR them.
  Shifts16 sh(masks, kMasks565);
  // One table per component (0 red, 1 green, 2 blue), indexed by the component byte.
  uint16_t part[3][256];
  for (int c = 0; c < 3; ++c)
    for (unsigned v = 0; v < 256; ++v)
      part[c][v] = static_cast<uint16_t>(place(v * 256u, sh.shift[c], sh.mask[c]));
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    int32_t x = 0;
    // Source pixels are stored blue, green, red, so s[2] is red. `s` moves 6 bytes per pair, and
    // after the loop s[0..2] is the odd last pixel.
    for (; x + 2 <= w; x += 2, s += 6) {
      uint32_t a = part[0][s[2]] | part[1][s[1]] | part[2][s[0]];
      uint32_t b = part[0][s[5]] | part[1][s[4]] | part[2][s[3]];
      kv::putU32(d + 2 * x, a | (b << 16));
    }
    if (x < w)
      kv::putU16(d + 2 * x, static_cast<uint16_t>(part[0][s[2]] | part[1][s[1]] | part[2][s[0]]));
  }
}

// A `key` outside 0..255 never matches a byte, so then every pixel is drawn.
void dibRows8to16Key(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                     int32_t w, int32_t h, const uint16_t table[256], int key) {
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    int32_t x = 0;
    // Two pixels per 32-bit store; a keyed pixel keeps the half it had.
    for (; x + 2 <= w; x += 2) {
      // The destination is read first so that the unchanged halves can be written back with the
      // single 32-bit store.
      uint32_t old = kv::getU32(d + 2 * x);
      uint32_t lo = s[x] == key ? old & 0xFFFF : table[s[x]];
      uint32_t hi = s[x + 1] == key ? old >> 16 : table[s[x + 1]];
      kv::putU32(d + 2 * x, lo | (hi << 16));
    }
    if (x < w && s[x] != key) kv::putU16(d + 2 * x, table[s[x]]);
  }
}

// Pixels equal to `key` are left as they are; the others take the first three bytes of their
// palette quad.
void dibRows8to24Key(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                     int32_t w, int32_t h, const void* entries, int key) {
  const auto* e = static_cast<const unsigned char*>(entries);
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    for (int32_t x = 0; x < w; ++x)
      if (s[x] != key) std::memcpy(d + 3 * x, e + 4 * s[x], 3);
  }
}

void dibRows8to32Key(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                     int32_t w, int32_t h, const uint32_t table[256], int key) {
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    for (int32_t x = 0; x < w; ++x)
      if (s[x] != key) kv::putU32(d + 4 * x, table[s[x]]);
  }
}

// 8-bit keyed copy: only source bytes that differ from `key` are written.
void memCopyKeyed(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, int key) {
  // The width check also keeps a negative `w` from turning into a huge size_t.
  if (key < 0 || key > 255) {  // no index equals the key: a plain copy
    if (w > 0) memCopyRect(dst, dstPitch, src, srcPitch, static_cast<size_t>(w), h);
    return;
  }
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  // `key` repeated in all eight bytes.
  const uint64_t keys = 0x0101010101010101ull * static_cast<uint64_t>(key);
  for (int32_t y = 0; y < h; ++y) {
    unsigned char* d = at(dst, y * dstPitch);
    const unsigned char* s = at(src, y * srcPitch);
    int32_t x = 0;
    // Eight pixels at a time: a byte mask of the source bytes that differ from the key selects
    // between source and destination.
    for (; x + 8 <= w; x += 8) {
      uint64_t sv, dv;
      std::memcpy(&sv, s + x, 8);
      std::memcpy(&dv, d + x, 8);
      uint64_t v = sv ^ keys;
      // A byte of v is 0 exactly where the source equals the key. (v & 0x7F) + 0x7F sets a byte's
      // top bit when its low seven bits are nonzero. It never carries, since the largest sum is
      // 0xFE. OR v adds bytes whose top bit is set. For key 5, a source byte of 6 gives v = 3 →
      // 0x82 → 1, and a byte of 5 gives 0 → 0x7F → 0.
      uint64_t differs = ((((v & kLow7) + kLow7) | v) & kHigh) >> 7;
      // Turns each 0/1 byte into 0x00/0xFF; there is no carry, because every byte is at most 1.
      uint64_t take = differs * 0xFF;
      dv = (sv & take) | (dv & ~take);
      std::memcpy(d + x, &dv, 8);
    }
    for (; x < w; ++x)
      if (s[x] != key) d[x] = s[x];
  }
}

// A height below 1 copies nothing.
void memCopyRect(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                 size_t wBytes, int32_t h) {
  if (wBytes == 0) return;
  for (int32_t y = 0; y < h; ++y) std::memcpy(at(dst, y * dstPitch), at(src, y * srcPitch), wBytes);
}

void memMoveRect(void* dst, const void* src, ptrdiff_t pitch, size_t wBytes, int32_t h) {
  if (wBytes == 0 || h < 1) return;
  // Walk the rows in ascending memory order when the destination lies lower, else descending,
  // so that no source row is overwritten before it is read; memmove covers overlap within a row.
  if (pitch < 0) {
    // Rebases to the row at the lowest address so that the pitch is positive. Index y then names
    // row h-1-y, the same pair of rows, so the order test below works on addresses.
    dst = at(dst, (h - 1) * pitch);
    src = at(src, (h - 1) * pitch);
    pitch = -pitch;
  }
  if (reinterpret_cast<uintptr_t>(dst) <= reinterpret_cast<uintptr_t>(src)) {
    for (int32_t y = 0; y < h; ++y) std::memmove(at(dst, y * pitch), at(src, y * pitch), wBytes);
  } else {
    for (int32_t y = h - 1; y >= 0; --y)
      std::memmove(at(dst, y * pitch), at(src, y * pitch), wBytes);
  }
}

// Fills `count` 16-bit values starting at dst.
void memFill16(void* dst, uint16_t value, size_t count) {
  auto* d = static_cast<unsigned char*>(dst);
  // Under four values the 8-byte store below would reach before dst.
  if (count < 4) {
    for (size_t i = 0; i < count; ++i) kv::putU16(d + 2 * i, value);
    return;
  }
  // Eight-byte stores of four values; the last store may overlap the one before it.
  unsigned char word[8];
  for (int i = 0; i < 4; ++i) kv::putU16(word + 2 * i, value);
  uint64_t v;
  std::memcpy(&v, word, 8);
  size_t bytes = 2 * count, at = 0;
  for (; at + 8 <= bytes; at += 8) std::memcpy(d + at, &v, 8);
  // The tail store ends exactly at the last byte. Its start, bytes - 8, is even, so the repeating
  // pattern lines up. For example, count 5 gives 10 bytes: one store at 0, then one at 2 that
  // covers bytes 2..9.
  if (at < bytes) std::memcpy(d + bytes - 8, &v, 8);
}
