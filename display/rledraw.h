// Drawing run-length sprites straight into locked surfaces and 8-bit Dibs, without unpacking:
// plain, clipped, through a translation table, under a mask plane, 16-bit through a pixel table,
// with cluster colours and with displacement noise; row lookup and hit test; sprites into the
// display's work surface and into Dibs; tile-layer cells and mask fills.
//
// Every drawer takes the destination at the first pixel to write and its pitch in bytes, writes
// left to right and top to bottom, and locks nothing. Drawers that take a sprite accept only
// sprites that passed rleCheck; the start column and row, width and rows they are given are cut to
// the sprite's box (a part outside the box draws nothing, and the destination and the mask
// position move with a cut start). Coordinates of a sprite are relative to its box unless they
// speak of the full image.
//
// Mask planes: rows of `maskStride` bytes, most significant bit leftmost; mask position (mx, my)
// lets its pixel through when row my, byte mx >> 3, has bit 0x80 >> (mx & 7) set. The first pixel
// drawn sits at mask position (maskX, maskY); both are at least 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"

// Whole rows of `width` pixels (the box width) from the row tokens, 8-bit, no table.
void rleDraw8(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens, int32_t width,
              int32_t rows);
// The same from column `startCol` of rows `boxWidth` wide, for `width` columns.
void rleDraw8Clip(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens, int32_t boxWidth,
                  int32_t startCol, int32_t width, int32_t rows);
// The general 8-bit drawer: any part of the box, an optional translation table and an optional
// mask plane.
void rleDrawEx8(uint8_t* dst, ptrdiff_t pitch, const RleSprite* s, int32_t startCol,
                int32_t startRow, int32_t width, int32_t rows, const uint8_t* xlat,
                const uint8_t* mask, ptrdiff_t maskStride, int32_t maskX, int32_t maskY);
// Full-width rows (the box width) under a mask without a table; rows whose mask bytes are all
// 0xAA or all 0x55 (the 50 % checkerboards) take a dedicated path. Same pixels as rleDrawEx8.
void rleDrawMasked8(uint8_t* dst, ptrdiff_t pitch, const unsigned char* tokens, int32_t width,
                    int32_t rows, const uint8_t* mask, ptrdiff_t maskStride, int32_t maskX,
                    int32_t maskY);
// 16-bit: each pixel written as table[index] (little-endian).
void rleDrawEx16(uint8_t* dst, ptrdiff_t pitch, const RleSprite* s, int32_t startCol,
                 int32_t startRow, int32_t width, int32_t rows, const uint16_t* table,
                 const uint8_t* mask, ptrdiff_t maskStride, int32_t maskX, int32_t maskY);
// 8-bit with cluster colours. With a cluster table: a sprite of cluster mode 1 writes a pixel v in
// [first, first + count) as clusterTable[(v - first) * 256 + the destination pixel] (count rows of
// 256 bytes); other sprites write a pixel equal to `first` as clusterTable[the destination pixel].
// Every other pixel, and every pixel when the cluster table is null, goes through the translation
// table (null: unchanged). All under the mask.
void rleDrawCluster(uint8_t* dst, ptrdiff_t pitch, const RleSprite* s, int32_t startCol,
                    int32_t startRow, int32_t width, int32_t rows, const uint8_t* clusterTable,
                    int32_t first, int32_t count, const uint8_t* xlat, const uint8_t* mask,
                    ptrdiff_t maskStride, int32_t maskX, int32_t maskY);
// Displacement noise: `scratch` holds a copy of the destination area (at its first pixel, rows
// `scratchPitch` apart). Inside margins of (span - 1) / 2 pixels, every opaque sprite pixel is
// written as the scratch pixel at its own place plus one of 31 offsets of at most the margin each
// way, taken in turn from the noise generator. Span = 2 x strength + 1 (strengths below 0 count as
// 0), or 3 when that is not below the width or the rows. Nothing below 3 x 3.
void rleDrawNoise(uint8_t* dst, ptrdiff_t pitch, const uint8_t* scratch, ptrdiff_t scratchPitch,
                  const RleSprite* s, int32_t startCol, int32_t startRow, int32_t width,
                  int32_t rows, int32_t strength);
// Seeds the calling thread's noise generator (seed 1 until set): the same seed gives the same
// offsets.
void rleNoiseSeed(uint32_t seed);

// The tokens of box row `row`: through the row index (one entry every 16 rows), then token by
// token. A row below 1 gives the first row; a row at or beyond the box height gives the end of
// the sprite's tokens.
const unsigned char* rleRowPtr(const RleSprite* s, int32_t row);
// 1 when box pixel (x, row) is opaque; 0 for a transparent pixel or one outside the box.
int rleHitTest(const RleSprite* s, int32_t x, int32_t row);

// Draws the full-image rectangle (srcX, srcY, width, height) of the sprite into the display's work
// surface with full-image pixel (srcX, srcY) at (x, y) plus the origin; only what lies inside the
// box and the clip rectangle. 8-bit work surfaces take the indices, 16-bit ones the pixel table;
// deeper ones draw nothing. Nothing while suspended; busy surfaces are success. 0, or raises.
int ddDrawSprite(DdDisplay* d, int32_t x, int32_t y, const RleSprite* s, int32_t srcX,
                 int32_t srcY, int32_t width, int32_t height);
// Draws the sprite's box into an 8-bit Dib, clipped to it; (x, y) is where the full image's
// top-left corner lands, counted from the Dib's top row whatever its row order. 0; other depths
// raise -48.
int rleDrawToDib(Dib* dib, void* bits, int32_t x, int32_t y, const RleSprite* s);

// Writes `colour` at every pixel of a width x rows block whose mask bit is set. Mask rows are
// (maskWidth + 7) / 8 bytes apart; each row is read from bit 0x80 >> (startBit & 7) of its first
// byte.
void maskFill8(uint8_t* dst, ptrdiff_t pitch, const uint8_t* mask, int32_t maskWidth,
               int32_t startBit, int32_t width, int32_t rows, uint8_t colour);

// A block of tile-layer cells, written at `dst` (the first cell's top-left pixel). Index maps A
// and B (at the block's first cell, rows of `tilesAcross` bytes) pick tile masks from the mask
// tables; the empty codes are held as code + 1 (0: none). The optional picture (8-bit bottom-up
// bits at its top row with `pictureStep` = the negated row size, `pictureWidth` x
// `pictureHeight`) repeats over the grid by whole tiles; the optional bit maps (whole grid, one bit
// a cell) switch cells off. Nothing is clipped: the caller keeps the block inside the grid and the
// surface.
struct TileCells {
  uint8_t* dst;
  ptrdiff_t pitch;
  const uint8_t* mapA;
  const uint8_t* mapB;
  int32_t tilesAcross;
  int32_t firstCol, firstRow, cols, rows;
  const uint8_t* const* masksA;
  int32_t emptyA;
  const uint8_t* const* masksB;
  int32_t emptyB;
  int32_t tileWidth, tileHeight;
  const uint8_t* picture;
  ptrdiff_t pictureStep;
  int32_t pictureWidth, pictureHeight;
  const uint8_t* bitsA;
  const uint8_t* bitsB;
};
void tileDrawCells(const TileCells& c);
