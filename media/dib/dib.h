// Dib: the one in-memory form of every picture, a device-independent bitmap in one block:
//
//   offset 0    40-byte header (DibHeader, little-endian, field by field)
//   offset 40   colour table: 4 bytes an entry {blue, green, red, 0}; or, for compression 3, three
//               u32 masks red, green, blue
//   then        the pixel rows, each padded to a multiple of 4 bytes; bottom row first when the
//               height is positive, top row first when it is negative
//
// The block is also the stored form of whole-bitmap records, so it is handled as bytes: a `Dib*`
// points at the block and every field is read and written through the header functions below.
// Rectangles are in image coordinates (y downwards from the top image row) whatever the row
// order. A bits-or-null argument beside a Dib addresses pixels kept elsewhere; null means the
// pixels behind the Dib's own table (`dibBits`). A new Dib is one memAlloc block owned by the
// caller (free with memFreeNull, or hold it in a DibPtr).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/mem/mem.h"

struct Dib;  // the block itself; never dereferenced as a struct
using DibPtr = MemPtr<Dib>;

constexpr uint32_t DIB_HEADER_SIZE = 40;
// The code raised for a depth or depth pair an operation does not handle (the library's -48).
constexpr int DIB_ERR_DEPTH = -48;
constexpr uint32_t DIB_RGB = 0;        // plain pixels
constexpr uint32_t DIB_BITFIELDS = 3;  // three colour masks follow the header

// Sizes are computed in 64 bits and capped: a side above DIB_MAX_SIDE or pixel data above
// DIB_MAX_IMAGE_BYTES is refused, never wrapped.
constexpr int64_t DIB_MAX_SIDE = int64_t{1} << 20;
constexpr int64_t DIB_MAX_IMAGE_BYTES = int64_t{1} << 30;

// The header as values; dibReadHeader/dibWriteHeader are its serialiser.
struct DibHeader {
  uint32_t size = DIB_HEADER_SIZE;
  int32_t width = 0;
  int32_t height = 0;  // negative: rows stored top-down
  uint16_t planes = 1;
  uint16_t bitCount = 0;
  uint32_t compression = DIB_RGB;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};
DibHeader dibReadHeader(const void* block);
void dibWriteHeader(void* block, const DibHeader& header);

inline unsigned char* dibBytes(Dib* d) { return reinterpret_cast<unsigned char*>(d); }
inline const unsigned char* dibBytes(const Dib* d) {
  return reinterpret_cast<const unsigned char*>(d);
}

// Single header fields.
int32_t dibWidth(const Dib* d);
int32_t dibHeight(const Dib* d);  // signed, as stored
int64_t dibRows(const Dib* d);    // |height|
int dibBitCount(const Dib* d);
uint32_t dibCompression(const Dib* d);

// Bytes per stored row: ((width x bits + 31) / 8) with the two low bits cleared. -1 for a
// negative width or a bit count outside 1..32.
int64_t dibStride(int64_t width, int bitCount);
int64_t dibStrideOf(const Dib* d);
// Pixel bytes of a width x |height| image (stride x |height|), or -1 when the size is refused
// (negative width, a side above DIB_MAX_SIDE, more than DIB_MAX_IMAGE_BYTES, a bit count that is
// not 1, 4, 8, 16, 24 or 32).
int64_t dibImageBytes(int64_t width, int64_t height, int bitCount);

// Size functions. Colour entries: biClrUsed, else 2^bits up to 8 bits, else 0. Table bytes:
// 4 x biClrUsed, else 4 x 2^bits up to 8 bits, else 12 for compression 3, else 0. Total: 40 +
// table + (biSizeImage, else stride x |height|).
uint32_t dibNumColors(const Dib* d);
uint32_t dibPalSize(const Dib* d);
uint64_t dibSize(const Dib* d);
unsigned char* dibColors(Dib* d);  // the colour table (or masks) at offset 40
const unsigned char* dibColors(const Dib* d);
unsigned char* dibBits(Dib* d);
const unsigned char* dibBits(const Dib* d);
// The red, green and blue masks of a Dib with compression 3; false (and nothing written) without.
bool dibMasks(const Dib* d, uint32_t masks[3]);

// A new Dib. Colours above 256 (or below 0) count as 0. Up to 8 bits a full table of 2^bits
// entries is allocated when colours is 0 (biClrUsed stays 0); otherwise colours entries. biClrUsed
// = colours below 16 bits, else 0. Colours 3 at 16 bits writes the 5-6-5 masks, at 32 bits the
// 8-8-8 masks, with compression 3. biSizeImage = stride x |height| whether or not bits are
// allocated. The whole block is zero-filled. A refused size raises -52; memory, -2.
Dib* dibCreate(int32_t width, int32_t height, int bitCount, int colours, int withBits);
// dibCreate, then copies `colours` 4-byte entries into the table when both are given.
Dib* dibCreatePal(int32_t width, int32_t height, int bitCount, int colours, const void* entries,
                  int withBits);

// Checks that `length` bytes hold a whole Dib of the stored form (header of 40, bit count 1, 4,
// 8, 16, 24 or 32, compression 0, or 3 at 16 or 32 bits with the three masks inside the table,
// at most 256 colour entries, a size that is not refused,
// biSizeImage 0 or at least stride x |height|, table and pixels inside the length). Returns 0, or
// raises -5. Every reader of a stored or outside Dib calls it before using the block.
int dibCheck(const void* data, size_t length);

// Address of pixel (x, y) in image coordinates; no range check.
unsigned char* dibPixelPtr(Dib* d, void* bits, int64_t x, int64_t y);
const unsigned char* dibPixelPtr(const Dib* d, const void* bits, int64_t x, int64_t y);

// Palette index of pixel (x, y), y counted down from the top, in an 8-bit Dib's own bits;
// -1 outside the image or for another depth.
int imgGetPixel8(const Dib* d, int32_t x, int32_t y);

// {x, y, w, h} in image coordinates.
struct DibRect {
  int32_t x, y, w, h;
};

// 1 and the intersection in `out`, or 0 when the overlap is empty in x or y (out then unusable).
int ddRectIsect(DibRect* out, const DibRect* a, const DibRect* b);

// Clips a copy between two Dibs: the source rectangle to the source image (moving and sizing the
// destination rectangle with it), then the destination rectangle to the destination image
// (moving the source back). 1 when something remains, 0 when empty (a destination w or h below 1
// is empty). Each pitch is the step in bytes from an image row to the row above it: the Dib's
// stride, with its sign flipped for a negative height.
int dibClipRects(const Dib* dst, DibRect* dstRect, ptrdiff_t* dstPitch, const Dib* src,
                 DibRect* srcRect, ptrdiff_t* srcPitch);

// Depth conversion of a rectangle: 8->16, 8->24 and 24->16. A given destination must have the
// named destination depth and the source the named source depth (-52); any other pair raises
// -48. Without a destination one of w x h is made (at 16 bits with 5-6-5 masks) and x, y are
// taken as 0. Both rectangles are clipped; if that leaves nothing, a given destination is
// returned untouched, or one made here is freed and null returned. 16-bit pixels follow the
// destination's masks when it has them, else the defaults of dibPal16 (8->16) and dibRows24to16
// (24->16).
Dib* dibConvert(Dib* dst, void* dstBits, int32_t x, int32_t y, int dstDepth, const Dib* src,
                const void* srcBits, int32_t sx, int32_t sy, int srcDepth, int32_t w, int32_t h);
Dib* dib8to16(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
              int32_t sx, int32_t sy, int32_t w, int32_t h);
Dib* dib8to24(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
              int32_t sx, int32_t sy, int32_t w, int32_t h);
Dib* dib24to16(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
               int32_t sx, int32_t sy, int32_t w, int32_t h);

// Copies a rectangle. A destination of another depth goes through the converters above (other
// pairs: -48). A null destination is created at the clipped size with the source's depth and
// colour table (or masks). Same-depth copies handle 8, 16, 24 and 32 bits (others: -48); a copy
// within one buffer is overlap-safe. Returns the destination (null when none was made).
Dib* dibCopyConvert(Dib* dst, void* dstBits, int32_t dx, int32_t dy, const Dib* src,
                    const void* srcBits, int32_t sx, int32_t sy, int32_t w, int32_t h);

// Copies part of an 8-bit source onto a destination of 8, 16, 24 or 32 bits; source pixels whose
// index is `key` are skipped. Other depths raise -48.
void dibBlit(Dib* dst, void* dstBits, int32_t x, int32_t y, const Dib* src, const void* srcBits,
             int32_t sx, int32_t sy, int32_t w, int32_t h, int key);

// Nearest-pixel scaling of an 8- or 16-bit Dib (others: -48). A given destination (of the
// source's depth, else -48) fixes the size; a null one is created new width x new height with the
// source's table. A result or a source without pixels (a side below 1) raises -52.
Dib* imgScale(Dib* dst, void* dstBits, const Dib* src, const void* srcBits, int32_t newWidth,
              int32_t newHeight);

// Rows without padding, top image row first: height rows of width x (bits / 8) bytes from Dib
// rows (bottom-up for a positive height, top-down for a negative one). Depths below 8 raise -48.
unsigned char* dibPackRows(const void* bits, int32_t width, int32_t height, int bitCount);
unsigned char* dibPackPixels(const Dib* d, const void* bits);

// Pixel tables. Entries are 4-byte {blue, green, red, 0}; `count` of them are read (at most 256)
// and the rest of the 256 table slots are 0. Masks are red, green, blue, or null for the
// defaults: 5-5-5 for dibPal16, 8-8-8 for dibPal32.
void dibPal16(uint16_t table[256], const void* entries, int count, const uint32_t* masks);
void dibPal32(uint32_t table[256], const void* entries, int count, const uint32_t* masks);

// Row loops over w x h pixels; row i lies at pointer + i x pitch (pitches may be negative).
// Pixels are stored little-endian. `entries` for the 24-bit loops must hold 256 colour entries.
void dibRows8to16(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const uint16_t table[256]);
void dibRows8to24(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, const void* entries);
// Masks null: 5-6-5.
void dibRows24to16(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                   int32_t h, const uint32_t* masks);
void dibRows8to16Key(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                     int32_t w, int32_t h, const uint16_t table[256], int key);
void dibRows8to24Key(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                     int32_t w, int32_t h, const void* entries, int key);
void dibRows8to32Key(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                     int32_t w, int32_t h, const uint32_t table[256], int key);
void memCopyKeyed(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch, int32_t w,
                  int32_t h, int key);
// Plain row copy of `wBytes` a row; rows must not overlap.
void memCopyRect(void* dst, ptrdiff_t dstPitch, const void* src, ptrdiff_t srcPitch,
                 size_t wBytes, int32_t h);
// Row copy within one buffer with one pitch; safe whatever the overlap.
void memMoveRect(void* dst, const void* src, ptrdiff_t pitch, size_t wBytes, int32_t h);
// Stores `count` 16-bit values (little-endian) from `dst`, which need not be aligned.
void memFill16(void* dst, uint16_t value, size_t count);
