// The check every reader of stored sprites runs before walking their tokens.
#include "lib/exc/exc.h"
#include "media/rle/rle.h"
#include "media/rle/rle_internal.h"
#include "platform/bytes.h"

namespace {

// Walks one sprite; returns its size or raises -5.
uint32_t checkSprite(const unsigned char* p, size_t length) {
  if (p == nullptr || length < RLE_HEADER_SIZE) EXC_THROW(ERR_INVDATA);
  RleHeader h = rleReadHeader(p);
  // Once the size is known to be at most the length, every later read is bounded by the size.
  if (h.size < RLE_HEADER_SIZE || h.size > length) EXC_THROW(ERR_INVDATA);
  // Bits 5-7 of the layout must be zero, and cluster mode 3 is refused.
  if (h.mark != RLE_MARK || (h.layout & 0xE0) != 0 || rleClusterMode(h.layout) == 3)
    EXC_THROW(ERR_INVDATA);
  if (h.x < 0 || h.y < 0 || h.width < 0 || h.height < 0) EXC_THROW(ERR_INVDATA);
  // The sums are taken in 64 bits so that two i16 values cannot overflow.
  if (int64_t{h.x} + h.width > h.fullWidth || int64_t{h.y} + h.height > h.fullHeight)
    EXC_THROW(ERR_INVDATA);
  const int n = rleIndexCount(h.layout);
  const size_t size = h.size;
  size_t pos = RLE_HEADER_SIZE + 2 * static_cast<size_t>(n);
  if (pos > size) EXC_THROW(ERR_INVDATA);
  if (h.width == 0 || h.height == 0) {
    // The empty sprite is the header alone.
    if (h.width != 0 || h.height != 0 || n != 0 || size != RLE_HEADER_SIZE)
      EXC_THROW(ERR_INVDATA);
    return h.size;
  }
  // For height 40 and n 3, entries 0 and 1 (rows 16 and 32) are checked when their rows are
  // reached, and entry 2 (row 48) must be 0.
  for (int k = 0; k < n; ++k) {
    // Entries for rows beyond the box are 0; the others are checked as their rows are reached.
    if (16 * (k + 1) >= h.height && kv::getU16(p + RLE_HEADER_SIZE + 2 * k) != 0)
      EXC_THROW(ERR_INVDATA);
  }
  for (int r = 0; r < h.height; ++r) {
    // Rows past the last index entry, where r / 16 > n, have no entry to match.
    if (r > 0 && r % 16 == 0 && r / 16 <= n &&
        kv::getU16(p + RLE_HEADER_SIZE + 2 * (r / 16 - 1)) != pos - RLE_HEADER_SIZE)
      EXC_THROW(ERR_INVDATA);
    // Every box row needs at least one byte, even when it is wholly transparent.
    if (pos >= size) EXC_THROW(ERR_INVDATA);
    if (p[pos] == 0) {  // a whole transparent row
      ++pos;
      continue;
    }
    int covered = 0;
    while (covered < h.width) {
      if (pos >= size) EXC_THROW(ERR_INVDATA);
      unsigned char b = p[pos++];
      int count;
      if (b == 0) EXC_THROW(ERR_INVDATA);
      if (b < 0x80) {
        count = b;
      } else {
        count = b & 0x3F;
        // A literal token carries count bytes and a repeat token one byte. Since pos <= size,
        // comparing against size - pos cannot wrap.
        size_t data = (b & 0x40) != 0 ? 1 : static_cast<size_t>(count);
        if (count == 0 || data > size - pos) EXC_THROW(ERR_INVDATA);
        pos += data;
      }
      covered += count;
      // A token that runs past the box width is refused, so every row ends exactly at the width.
      if (covered > h.width) EXC_THROW(ERR_INVDATA);
    }
  }
  // Bytes left over before the stored size are refused too.
  if (pos != size) EXC_THROW(ERR_INVDATA);
  return h.size;
}

}  // namespace

int rleCheck(const void* data, size_t length, uint32_t* outSize) {
  return excGuard(EXC_HERE, "rleCheck", [&]() -> int {
    uint32_t size = checkSprite(static_cast<const unsigned char*>(data), length);
    if (outSize != nullptr) *outSize = size;
    return 0;
  });
}

int rleCheckRibbon(const void* data, size_t length, uint32_t count) {
  return excGuard(EXC_HERE, "rleCheckRibbon", [&]() -> int {
    const auto* p = static_cast<const unsigned char*>(data);
    size_t at = 0;
    // Each returned size is at most the remaining length, so length - at never wraps. A count of 0
    // reads nothing.
    for (uint32_t i = 0; i < count; ++i) at += checkSprite(p + at, length - at);
    return 0;
  });
}
