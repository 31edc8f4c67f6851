// RleSprite: the run-length form in which sprites are stored and drawn. One block:
//
//   offset 0   u32 size (whole block)          offset 13  u8 layout: bits 0-1 cluster mode,
//   offset 4   u32 full width of the image                bits 2-4 row-index count n, 5-7 zero
//   offset 8   u32 full height of the image    offset 14  i16 x, 16 i16 y (box in the image,
//   offset 12  u8 mark 0x80                               y from the top row)
//                                              offset 18  i16 box width, 20 i16 box height
//   offset 22  u16 x n row index: entry k = offset (from byte 22) of the tokens of box row
//              16 x (k + 1); 0 for a row that does not exist
//   then       the box rows, top first, as tokens covering exactly the box width each:
//              0x01-0x7F skip that many pixels; 0x80|n (n 1-63) n literal indices follow;
//              0xC0|n (n 1-63) one index repeated n times; 0x00 as a row's first byte: the whole
//              row is transparent (read, never written).
//
// An empty sprite is the header alone: x = full width, y = 0, width = height = 0, n = 0.
// Sprites of a ribbon follow one another, each `size` bytes long. Cluster mode 1: pixels of the
// cluster range stand in literal tokens of their own; mode 2: the single cluster colour always
// stands in repeat tokens. The range itself is not stored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/mem/mem.h"
#include "media/dib/dib.h"

struct RleSprite;  // the block itself; never dereferenced as a struct
using RleSpritePtr = MemPtr<RleSprite>;

constexpr uint32_t RLE_HEADER_SIZE = 22;
constexpr uint8_t RLE_MARK = 0x80;
constexpr int RLE_MAX_INDEX = 7;
constexpr int RLE_MAX_BOX = 32767;  // box fields are i16
enum : int { RLE_CLUSTER_NONE = 0, RLE_CLUSTER_RANGE = 1, RLE_CLUSTER_SINGLE = 2 };

struct RleHeader {
  uint32_t size = RLE_HEADER_SIZE;
  uint32_t fullWidth = 0;
  uint32_t fullHeight = 0;
  uint8_t mark = RLE_MARK;
  uint8_t layout = 0;
  int16_t x = 0;
  int16_t y = 0;
  int16_t width = 0;
  int16_t height = 0;
};
RleHeader rleReadHeader(const void* block);
void rleWriteHeader(void* block, const RleHeader& header);

inline int rleClusterMode(uint8_t layout) { return layout & 3; }
inline int rleIndexCount(uint8_t layout) { return (layout >> 2) & 7; }
inline uint8_t rleLayout(int clusterMode, int indexCount) {
  return static_cast<uint8_t>((clusterMode & 3) | ((indexCount & 7) << 2));
}

inline unsigned char* rleBytes(RleSprite* s) { return reinterpret_cast<unsigned char*>(s); }
inline const unsigned char* rleBytes(const RleSprite* s) {
  return reinterpret_cast<const unsigned char*>(s);
}
uint32_t rleSize(const RleSprite* s);
// The tokens of box row 0 (byte 22 + 2n).
const unsigned char* rleRows(const RleSprite* s);

// Packs an 8-bit Dib (other depths: -48) into a new sprite in *out (null until it succeeds).
// Returns 0; memory raises -2; a box that does not fit the i16 fields raises -52. Without a
// linked frame the code is returned and *out stays null.
int rlePack(RleSprite** out, const Dib* dib, const void* bits, int transparent);
// The same with cluster colours [first, first + count): mode 2 when count is 1, else mode 1.
int rlePackClust(RleSprite** out, const Dib* dib, const void* bits, int first, int count,
                 int transparent);
// rlePack when count < 1, else rlePackClust; any raised error gives null.
RleSprite* imgDibToSpr(const Dib* dib, int transparent, int first, int count);

// Replaces a palette index in every literal and repeat token, in place; skips are left alone.
void rleReplaceColor(RleSprite* s, int oldIndex, int newIndex);

// Checks that `length` bytes begin with a whole sprite: header (mark, layout, box inside the full
// image, size within the length), the row index (each entry the exact offset of its row, 0 for a
// row that does not exist) and tokens that cover each row's box width exactly and end at the
// sprite's size. Returns 0 with the sprite's size in *outSize (when given), or raises -5. Every
// reader of stored sprites calls it before drawing.
int rleCheck(const void* data, size_t length, uint32_t* outSize);
// Checks `count` sprites back to back inside `length` bytes (a sprite ribbon).
int rleCheckRibbon(const void* data, size_t length, uint32_t count);
