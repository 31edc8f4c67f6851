// Tile-layer cells and mask fills.
#include <algorithm>
#include <cstring>

#include "display/rledraw.h"

namespace {

inline bool maskBit(const uint8_t* row, int32_t bit) {
  // Bit 0 is the most significant bit of row[0]; bit 10, for example, tests row[1] & 0x20.
  return (row[bit >> 3] & (0x80 >> (bit & 7))) != 0;
}

// Whether a map draws grid cell (col, row): its bit in the bit map, or always without one.
inline bool cellOn(const uint8_t* bits, int32_t tilesAcross, int32_t col, int32_t row) {
  // Without a bit map every cell is on.
  if (bits == nullptr) return true;
  // Bit-map rows are (tilesAcross + 7) / 8 bytes apart and are indexed by grid coordinates, not by
  // block position.
  return maskBit(bits + static_cast<ptrdiff_t>(row) * ((tilesAcross + 7) / 8), col);
}

// The picture's pixel row `y` (from the top) of picture tile row `tileRow`, at tile column
// `tileCol`.
inline const uint8_t* pictureAt(const TileCells& c, int32_t tileCol, int32_t tileRow, int32_t y) {
  // pictureStep is negative for a bottom-up picture, so a larger y moves down the image.
  return c.picture + (static_cast<ptrdiff_t>(tileRow) * c.tileHeight + y) * c.pictureStep +
         static_cast<ptrdiff_t>(tileCol) * c.tileWidth;
}

}  // namespace

void maskFill8(uint8_t* dst, ptrdiff_t pitch, const uint8_t* mask, int32_t maskWidth,
               int32_t startBit, int32_t width, int32_t rows, uint8_t colour) {
  ptrdiff_t stride = (maskWidth + 7) / 8;
  // Only the bit position within the first byte counts; for example startBit 10 gives first 2, so
  // pixel 7 reads bit 9, which is mask[1] & 0x40.
  int32_t first = startBit & 7;
  for (int32_t r = 0; r < rows; ++r, dst += pitch, mask += stride)
    for (int32_t k = 0; k < width; ++k)
      if (maskBit(mask, first + k)) dst[k] = colour;
}

void tileDrawCells(const TileCells& c) {
  const int32_t tw = c.tileWidth, th = c.tileHeight;
  // These count the whole tiles the picture holds; a 100-pixel-wide picture with 32-pixel tiles
  // gives 3, and its last 4 columns are never drawn.
  const int32_t picAcross = c.picture != nullptr ? c.pictureWidth / tw : 0;
  const int32_t picDown = c.picture != nullptr ? c.pictureHeight / th : 0;
  const ptrdiff_t maskStride = (tw + 7) / 8;
  for (int32_t r = 0; r < c.rows; ++r) {
    const int32_t gridRow = c.firstRow + r;
    // Picture tile rows repeat every picDown grid rows: with picDown 3, grid row 7 uses picture
    // row 1.
    const int32_t picRow = picDown > 0 ? gridRow % picDown : 0;
    uint8_t* rowDst = c.dst + static_cast<ptrdiff_t>(r) * th * c.pitch;
    for (int32_t col = 0; col < c.cols;) {
      const int32_t gridCol = c.firstCol + col;
      uint8_t* cell = rowDst + static_cast<ptrdiff_t>(col) * tw;
      // Index maps are addressed from the block's first cell, while the bit maps use gridCol and
      // gridRow.
      const ptrdiff_t at = static_cast<ptrdiff_t>(r) * c.tilesAcross + col;
      const bool hasA = c.mapA != nullptr && c.masksA != nullptr;
      const bool hasB = c.mapB != nullptr && c.masksB != nullptr;
      const bool onA = cellOn(c.bitsA, c.tilesAcross, gridCol, gridRow);
      // Code 0 in map A is a full tile: the whole cell is replaced, and map B is not drawn under
      // it.
      if (hasA && c.mapA[at] == 0) {
        if (!onA) {  // switched off: left as it is, map B included
          ++col;
          continue;
        }
        // A run of full tiles.
        int32_t run = 1;
        // Neighbouring full tiles that are switched on join the run, so each pixel row is written
        // with a single memset or memcpy.
        while (col + run < c.cols && c.mapA[at + run] == 0 &&
               cellOn(c.bitsA, c.tilesAcross, gridCol + run, gridRow))
          ++run;
        if (c.picture == nullptr) {
          for (int32_t y = 0; y < th; ++y)
            std::memset(cell + y * c.pitch, 0, static_cast<size_t>(run) * tw);
        } else {
          // Split where the picture's right edge is reached; the next piece restarts at column 0.
          int32_t done = 0, picCol = gridCol % picAcross;
          while (done < run) {
            // With picAcross 3, gridCol 5 and a run of 4: picCol is 2, so the first chunk is 1
            // tile and the second is 3 tiles from picture column 0.
            int32_t chunk = std::min(run - done, picAcross - picCol);
            for (int32_t y = 0; y < th; ++y)
              std::memcpy(cell + y * c.pitch + static_cast<ptrdiff_t>(done) * tw,
                          pictureAt(c, picCol, picRow, y), static_cast<size_t>(chunk) * tw);
            done += chunk;
            picCol = 0;
          }
        }
        col += run;
        continue;
      }
      // Map B is drawn before map A, so map A's pixels land over it; since the stored empty code
      // is code + 1, emptyB 0 never matches.
      if (hasB) {
        uint8_t code = c.mapB[at];
        if (code + 1 != c.emptyB && cellOn(c.bitsB, c.tilesAcross, gridCol, gridRow) &&
            c.masksB[code] != nullptr)
          maskFill8(cell, c.pitch, c.masksB[code], tw, 0, tw, th, 0);
      }
      if (hasA) {
        uint8_t code = c.mapA[at];
        const uint8_t* mask = c.masksA[code];
        // Where its mask bit is set, map A writes the picture pixel, or index 0 when there is no
        // picture.
        if (code + 1 != c.emptyA && onA && mask != nullptr) {
          if (c.picture == nullptr) {
            maskFill8(cell, c.pitch, mask, tw, 0, tw, th, 0);
          } else {
            int32_t picCol = gridCol % picAcross;
            for (int32_t y = 0; y < th; ++y) {
              // Mask rows are (tw + 7) / 8 bytes, the same stride that maskFill8 derives from
              // maskWidth tw.
              const uint8_t* m = mask + y * maskStride;
              const uint8_t* src = pictureAt(c, picCol, picRow, y);
              uint8_t* d = cell + y * c.pitch;
              for (int32_t x = 0; x < tw; ++x)
                if (maskBit(m, x)) d[x] = src[x];
            }
          }
        }
      }
      ++col;
    }
  }
}
