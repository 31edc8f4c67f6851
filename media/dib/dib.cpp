// Dib header, size functions, creation, the stored-form check and rectangle clipping.
#include "media/dib/dib.h"

#include <algorithm>
#include <cstring>

#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace {

// Header field offsets of the stored form.
enum : size_t {
  // Offsets follow the 40-byte stored header in order: 4-byte fields, except planes and bit count,
  // which are 2-byte fields sharing bytes 12 to 15.
  H_SIZE = 0,
  H_WIDTH = 4,
  H_HEIGHT = 8,
  H_PLANES = 12,
  H_BITCOUNT = 14,
  H_COMPRESSION = 16,
  H_SIZEIMAGE = 20,
  H_XPELS = 24,
  H_YPELS = 28,
  H_CLRUSED = 32,
  H_CLRIMPORTANT = 36,
};
// Fails the build if the last field does not end exactly at DIB_HEADER_SIZE, so the offsets and
// dibReadHeader/dibWriteHeader always cover the whole header.
static_assert(H_CLRIMPORTANT + 4 == DIB_HEADER_SIZE, "stored Dib header is 40 bytes");

// These are the only depths that dibImageBytes, and through it dibCreate and dibCheck, accept. A
// count such as 2 or 15 is refused.
bool knownBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Works in 64 bits, so a stored height of INT32_MIN gives 2147483648 rather than wrapping.
int64_t absHeight(int64_t h) { return h < 0 ? -h : h; }

// Table bytes as the size functions see them, from header values.
uint32_t palSizeOf(uint32_t clrUsed, int bits, uint32_t compression) {
  // Dibs made here or passed by dibCheck have at most 256 entries; the check itself works in
  // 64 bits (palSize64).
  if (clrUsed != 0) return clrUsed * 4;
  // Up to 8 bits the table is full when clrUsed is 0. For example, 8 bits gives 4 << 8 = 1024
  // bytes, which is 256 entries of 4 bytes.
  if (bits >= 1 && bits <= 8) return 4u << bits;
  // With compression 3 and no count, the three 4-byte masks take 12 bytes.
  return compression == DIB_BITFIELDS ? 12 : 0;
}

// 4 x clrUsed in 64 bits, for the check of outside data.
uint64_t palSize64(uint32_t clrUsed, int bits, uint32_t compression) {
  // Outside data may carry any clrUsed. For example, 0x40000000 x 4 would wrap to 0 in 32 bits but
  // is 2^32 here, so the range check in dibCheck cannot be fooled.
  if (clrUsed != 0) return uint64_t{clrUsed} * 4;
  return palSizeOf(0, bits, compression);
}

}  // namespace

// The caller must supply at least DIB_HEADER_SIZE readable bytes. Each field is read at its
// offset, so the block needs no alignment.
DibHeader dibReadHeader(const void* block) {
  const auto* p = static_cast<const unsigned char*>(block);
  DibHeader h;
  h.size = kv::getU32(p + H_SIZE);
  h.width = kv::getI32(p + H_WIDTH);
  h.height = kv::getI32(p + H_HEIGHT);
  h.planes = kv::getU16(p + H_PLANES);
  h.bitCount = kv::getU16(p + H_BITCOUNT);
  h.compression = kv::getU32(p + H_COMPRESSION);
  h.sizeImage = kv::getU32(p + H_SIZEIMAGE);
  h.xPelsPerMeter = kv::getI32(p + H_XPELS);
  h.yPelsPerMeter = kv::getI32(p + H_YPELS);
  h.clrUsed = kv::getU32(p + H_CLRUSED);
  h.clrImportant = kv::getU32(p + H_CLRIMPORTANT);
  return h;
}

// Writes all 40 header bytes and nothing beyond them, so a table or pixels already placed after
// the header stay untouched.
void dibWriteHeader(void* block, const DibHeader& h) {
  auto* p = static_cast<unsigned char*>(block);
  kv::putU32(p + H_SIZE, h.size);
  kv::putI32(p + H_WIDTH, h.width);
  kv::putI32(p + H_HEIGHT, h.height);
  kv::putU16(p + H_PLANES, h.planes);
  kv::putU16(p + H_BITCOUNT, h.bitCount);
  kv::putU32(p + H_COMPRESSION, h.compression);
  kv::putU32(p + H_SIZEIMAGE, h.sizeImage);
  kv::putI32(p + H_XPELS, h.xPelsPerMeter);
  kv::putI32(p + H_YPELS, h.yPelsPerMeter);
  kv::putU32(p + H_CLRUSED, h.clrUsed);
  kv::putU32(p + H_CLRIMPORTANT, h.clrImportant);
}

// Each accessor reads the block on every call, so it always reflects the latest dibWriteHeader.
int32_t dibWidth(const Dib* d) { return kv::getI32(dibBytes(d) + H_WIDTH); }
int32_t dibHeight(const Dib* d) { return kv::getI32(dibBytes(d) + H_HEIGHT); }
int64_t dibRows(const Dib* d) { return absHeight(dibHeight(d)); }
int dibBitCount(const Dib* d) { return kv::getU16(dibBytes(d) + H_BITCOUNT); }
uint32_t dibCompression(const Dib* d) { return kv::getU32(dibBytes(d) + H_COMPRESSION); }

// For example, width 3 at 24 bits gives (72 + 31) / 8 = 12, with the low bits already clear, so
// 12. Width 5 at 8 bits gives 71 / 8 = 8, then 8 & ~3 = 8. Width 1 at 1 bit gives 32 / 8 = 4.
int64_t dibStride(int64_t width, int bitCount) {
  if (width < 0 || bitCount < 1 || bitCount > 32) return -1;
  return ((width * bitCount + 31) / 8) & ~int64_t{3};
}

int64_t dibStrideOf(const Dib* d) { return dibStride(dibWidth(d), dibBitCount(d)); }

int64_t dibImageBytes(int64_t width, int64_t height, int bitCount) {
  if (!knownBitCount(bitCount)) return -1;
  int64_t rows = absHeight(height);
  // Rows come from the absolute height, so a top-down image is sized exactly like its bottom-up
  // twin.
  if (width < 0 || width > DIB_MAX_SIDE || rows > DIB_MAX_SIDE) return -1;
  int64_t bytes = dibStride(width, bitCount) * rows;  // both at most 2^22 and 2^20: no overflow
  // For example, width 2^20 at 32 bits has a stride of 2^22, times 2^20 rows gives 2^42 bytes,
  // which is over the 2^30 cap, so the result is -1.
  return bytes > DIB_MAX_IMAGE_BYTES ? -1 : bytes;
}

// A nonzero clrUsed is returned as stored, whatever the depth. Otherwise 4 bits gives 16 entries,
// and 16 bits or more give 0.
uint32_t dibNumColors(const Dib* d) {
  uint32_t used = kv::getU32(dibBytes(d) + H_CLRUSED);
  if (used != 0) return used;
  int bits = dibBitCount(d);
  return bits >= 1 && bits <= 8 ? 1u << bits : 0;
}

uint32_t dibPalSize(const Dib* d) {
  return palSizeOf(kv::getU32(dibBytes(d) + H_CLRUSED), dibBitCount(d), dibCompression(d));
}

// A nonzero biSizeImage wins. Otherwise the size is stride x rows in 64 bits, and a refused stride
// counts as no pixels. For example, an 8-bit 10x10 Dib with no counts gives 40 + 1024 + 12 x 10 =
// 1184.
uint64_t dibSize(const Dib* d) {
  uint64_t image = kv::getU32(dibBytes(d) + H_SIZEIMAGE);
  if (image == 0) {
    int64_t stride = dibStrideOf(d);
    image = stride < 0 ? 0 : static_cast<uint64_t>(stride) * static_cast<uint64_t>(dibRows(d));
  }
  return DIB_HEADER_SIZE + uint64_t{dibPalSize(d)} + image;
}

unsigned char* dibColors(Dib* d) { return dibBytes(d) + DIB_HEADER_SIZE; }
const unsigned char* dibColors(const Dib* d) { return dibBytes(d) + DIB_HEADER_SIZE; }
// The offset is recomputed from the header, so changing clrUsed or the compression moves where the
// pixels are taken to start.
unsigned char* dibBits(Dib* d) { return dibBytes(d) + DIB_HEADER_SIZE + dibPalSize(d); }
const unsigned char* dibBits(const Dib* d) {
  return dibBytes(d) + DIB_HEADER_SIZE + dibPalSize(d);
}

// The masks are read from the first 12 bytes of the table only for compression 3 above 8 bits.
// Otherwise `masks` is left as it was.
bool dibMasks(const Dib* d, uint32_t masks[3]) {
  if (dibCompression(d) != DIB_BITFIELDS || dibBitCount(d) <= 8) return false;
  const unsigned char* t = dibColors(d);
  for (int i = 0; i < 3; ++i) masks[i] = kv::getU32(t + 4 * i);
  return true;
}

Dib* dibCreate(int32_t width, int32_t height, int bitCount, int colours, int withBits) {
  return excGuard(EXC_HERE, "dibCreate", [&]() -> Dib* {
    // The size is checked before anything is allocated, so a refused size raises with nothing to
    // free.
    int64_t image = dibImageBytes(width, height, bitCount);
    if (image < 0) EXC_THROW(ERR_PARAM);
    // The count is clamped here, so dibCreatePal's copy of `colours` entries never exceeds the
    // room made below.
    if (colours < 0 || colours > 256) colours = 0;
    // Up to 8 bits the size functions always count a table; give it room even when no count
    // was named, so that dibBits and dibSize describe the block that exists.
    int64_t entries = colours;
    // dibImageBytes has already limited the depth to 1, 4 or 8 here. For example, 4 bits with no
    // count gets 16 entries (64 bytes), matching palSizeOf's 4 << 4.
    if (bitCount <= 8 && entries == 0) entries = int64_t{1} << bitCount;
    // Without bits only the header and table are allocated. For example, an 8-bit 10x10 Dib with
    // bits is 40 + 1024 + 120 = 1184 bytes.
    int64_t total = DIB_HEADER_SIZE + 4 * entries + (withBits ? image : 0);
    auto* block = static_cast<unsigned char*>(memAllocClear(static_cast<size_t>(total)));
    DibHeader h;
    h.width = width;
    h.height = height;
    h.bitCount = static_cast<uint16_t>(bitCount);
    h.sizeImage = static_cast<uint32_t>(image);
    // From 16 bits up, clrUsed stays 0. With colours 3 and compression 3, palSizeOf then yields
    // 12, which equals the 3 entries allocated.
    h.clrUsed = bitCount < 16 ? static_cast<uint32_t>(colours) : 0;
    if (colours == 3 && (bitCount == 16 || bitCount == 32)) {
      h.compression = DIB_BITFIELDS;
      const uint32_t m16[3] = {0xF800, 0x07E0, 0x001F};
      const uint32_t m32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
      const uint32_t* m = bitCount == 16 ? m16 : m32;
      // The masks go into the table room at offset 40, which is separate from the header written
      // afterwards. DibHeader's defaults supply size 40 and planes 1.
      for (int i = 0; i < 3; ++i) kv::putU32(block + DIB_HEADER_SIZE + 4 * i, m[i]);
    }
    dibWriteHeader(block, h);
    return reinterpret_cast<Dib*>(block);
  });
}

Dib* dibCreatePal(int32_t width, int32_t height, int bitCount, int colours, const void* entries,
                  int withBits) {
  return excGuard(EXC_HERE, "dibCreatePal", [&]() -> Dib* {
    if (colours < 0 || colours > 256) colours = 0;
    Dib* d = dibCreate(width, height, bitCount, colours, withBits);
    // `colours` has been clamped exactly as dibCreate clamps it, so at most 1024 bytes are copied
    // into a table at least that large.
    if (colours > 0 && entries != nullptr)
      std::memcpy(dibColors(d), entries, static_cast<size_t>(colours) * 4);
    return d;
  });
}

int dibCheck(const void* data, size_t length) {
  return excGuard(EXC_HERE, "dibCheck", [&]() -> int {
    // The header is never read from fewer than 40 bytes.
    if (data == nullptr || length < DIB_HEADER_SIZE) EXC_THROW(ERR_INVDATA);
    DibHeader h = dibReadHeader(data);
    if (h.size != DIB_HEADER_SIZE || !knownBitCount(h.bitCount)) EXC_THROW(ERR_INVDATA);
    if (h.compression != DIB_RGB && h.compression != DIB_BITFIELDS) EXC_THROW(ERR_INVDATA);
    // Capping clrUsed at 256 keeps every later table size of a checked Dib at 1024 bytes or less.
    if (h.clrUsed > 256) EXC_THROW(ERR_INVDATA);
    // Masks exist for 16 and 32 bits only, and all three must lie inside the table.
    if (h.compression == DIB_BITFIELDS &&
        ((h.bitCount != 16 && h.bitCount != 32) || (h.clrUsed != 0 && h.clrUsed < 3)))
      EXC_THROW(ERR_INVDATA);
    // This applies the same side, byte and depth limits as creation. A negative height is accepted
    // as top-down.
    int64_t image = dibImageBytes(h.width, h.height, h.bitCount);
    if (image < 0) EXC_THROW(ERR_INVDATA);
    // A larger biSizeImage is allowed and becomes the pixel length required below. A smaller one
    // would make readers run past the stated data.
    if (h.sizeImage != 0 && h.sizeImage < static_cast<uint64_t>(image)) EXC_THROW(ERR_INVDATA);
    uint64_t table = palSize64(h.clrUsed, h.bitCount, h.compression);
    uint64_t pixels = h.sizeImage != 0 ? h.sizeImage : static_cast<uint64_t>(image);
    // The pixels start after the header and table and must end within `length`. For example, an
    // 8-bit 2x2 Dib with clrUsed 0 needs 40 + 1024 + 8 = 1072 bytes.
    if (!kv::rangeInside(DIB_HEADER_SIZE + table, pixels, length)) EXC_THROW(ERR_INVDATA);
    return 0;
  });
}

unsigned char* dibPixelPtr(Dib* d, void* bits, int64_t x, int64_t y) {
  auto* b = bits != nullptr ? static_cast<unsigned char*>(bits) : dibBits(d);
  int64_t stride = dibStrideOf(d);
  // A bottom-up image stores the top image row last. For example, with height 10, y 0 is stored
  // row 9 and y 9 is stored row 0.
  int64_t row = dibHeight(d) < 0 ? y : dibRows(d) - 1 - y;
  return b + row * stride + x * (dibBitCount(d) / 8);
}

const unsigned char* dibPixelPtr(const Dib* d, const void* bits, int64_t x, int64_t y) {
  return dibPixelPtr(const_cast<Dib*>(d), const_cast<void*>(bits), x, y);
}

int imgGetPixel8(const Dib* d, int32_t x, int32_t y) {
  // The bounds are checked first, so the unchecked dibPixelPtr is only reached for a pixel inside
  // the Dib's own bits.
  if (dibBitCount(d) != 8 || x < 0 || y < 0 || x >= dibWidth(d) || y >= dibRows(d)) return -1;
  return *dibPixelPtr(d, nullptr, x, y);
}

// The far edges are summed in 64 bits, so x + w near INT32_MAX cannot wrap. For example,
// {0,0,10,10} and {5,-3,10,5} give {5,0,5,2}.
int ddRectIsect(DibRect* out, const DibRect* a, const DibRect* b) {
  int64_t x0 = std::max<int64_t>(a->x, b->x);
  int64_t y0 = std::max<int64_t>(a->y, b->y);
  int64_t x1 = std::min<int64_t>(int64_t{a->x} + a->w, int64_t{b->x} + b->w);
  int64_t y1 = std::min<int64_t>(int64_t{a->y} + a->h, int64_t{b->y} + b->h);
  // Rectangles that only touch (x1 == x0) count as empty.
  if (x1 <= x0 || y1 <= y0) return 0;
  *out = DibRect{static_cast<int32_t>(x0), static_cast<int32_t>(y0),
                 static_cast<int32_t>(x1 - x0), static_cast<int32_t>(y1 - y0)};
  return 1;
}

int dibClipRects(const Dib* dst, DibRect* dstRect, ptrdiff_t* dstPitch, const Dib* src,
                 DibRect* srcRect, ptrdiff_t* srcPitch) {
  // A bottom-up image's upper row lies one stride further in memory, so the pitch is +stride. A
  // top-down image's pitch is -stride.
  auto pitchOf = [](const Dib* d) {
    auto stride = static_cast<ptrdiff_t>(dibStrideOf(d));
    return dibHeight(d) < 0 ? -stride : stride;
  };
  // Both pitches are stored before any early return, so callers get them even when the copy is
  // empty.
  if (dstPitch != nullptr) *dstPitch = pitchOf(dst);
  if (srcPitch != nullptr) *srcPitch = pitchOf(src);
  if (dstRect->w < 1 || dstRect->h < 1) return 0;
  DibRect srcImage{0, 0, dibWidth(src), static_cast<int32_t>(dibRows(src))};
  DibRect s;
  // The source is clipped first. Its offset from the requested source rectangle then shifts the
  // destination by the same amount.
  if (!ddRectIsect(&s, srcRect, &srcImage)) return 0;
  // Rectangles stay inside the images from here, so the shifts cannot overflow in 64 bits.
  DibRect d{static_cast<int32_t>(int64_t{dstRect->x} + s.x - srcRect->x),
            static_cast<int32_t>(int64_t{dstRect->y} + s.y - srcRect->y), s.w, s.h};
  // If the shifted origin does not survive the narrowing to 32 bits, for example INT32_MAX + 5,
  // the destination cannot meet the destination image.
  if (int64_t{dstRect->x} + s.x - srcRect->x != d.x ||
      int64_t{dstRect->y} + s.y - srcRect->y != d.y)
    return 0;  // the destination lies beyond any image
  DibRect dstImage{0, 0, dibWidth(dst), static_cast<int32_t>(dibRows(dst))};
  DibRect dc;
  // After the destination is clipped, the source rectangle is moved by the same amount the
  // destination moved, so both stay the same size.
  if (!ddRectIsect(&dc, &d, &dstImage)) return 0;
  *srcRect = DibRect{s.x + (dc.x - d.x), s.y + (dc.y - d.y), dc.w, dc.h};
  *dstRect = dc;
  return 1;
}
