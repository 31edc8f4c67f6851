// The cell library of a texture set: for every terrain piece the editor can write (contours,
// stones, crack blocks; see map_cnt.h), the small images that the 2D map draws for it at each of
// its three zooms, the 40 x 40 height images that the 2D map's height image and the generator's
// contour image are made of, and the cover flags of its mesh. The mission document keeps one
// with images for drawing; the generator loads one without.
//
// Tables are addressed by a piece's bottom level (0..5) and span: at level 0 the spans 1..6,
// above it the spans 0..5 (a span outside gives nothing). Images are run-length sprites (index 0
// transparent) of 40, 20 and 10 pixels for zooms 0, 1 and 2. Every accessor gives null for an
// index outside its table or an image that is missing.
//
// Records read: from the mesh database (the texture set) "2D_CLT" (M_ANY: 15 colour indexes,
// one i32 per height band), "CLR_COVER" (M_ANY: five i32, the colours that replace 43, 41, 42,
// 62 and 64 in the loaded contour and stone images) and the meshes "MAPMESH" + cont word
// (M_3DX); from the image database "PAL_APP" (M_BMP: the palette of the rendered images) and the
// sprite sequences (M_SSPR) "DOWN" + zoom (the square's bottom image), "CONTUR" + zoom + "00" +
// set index 0 or 1 and "STONE" + zoom + "00" (the level-0 contour and stone images) and
// "CRACK" + zoom (the crack-line images, one per connection pattern).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lib/rdb/rdb.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"

// Called after each level of each zoom while the library loads.
using CntProgress = std::function<void()>;

class CCntLib {
 public:
  static constexpr int kZooms = 3;
  static constexpr int kLevels = 6;
  static constexpr int kSpans = 6;
  static constexpr int kSets = 2;
  static constexpr int kConfigs = 15;
  static constexpr int kStones = 10;
  static constexpr int kCracks = 5;
  static constexpr int kBands = 15;
  static constexpr int kCopySide = 40;
  static constexpr int kCopyBytes = kCopySide * kCopySide;
  // The colours of loaded images that "CLR_COVER" replaces, in its order.
  static constexpr int kCoverColours[5] = {43, 41, 42, 62, 64};

  CCntLib();
  ~CCntLib();
  CCntLib(const CCntLib&) = delete;
  CCntLib& operator=(const CCntLib&) = delete;

  // Loads the library of a texture set (what it held before is freed first). With `render` the
  // images are made too, which needs the image database. Missing meshes and images leave their
  // entries empty. A null mesh database, or `render` without an image database, raises -52; a
  // "2D_CLT" shorter than 60 bytes, a "CLR_COVER" shorter than 20 or a bad mesh, sprite or
  // palette -5; a missing "PAL_APP" with `render` -4; memory -2. After a raise the library is
  // empty.
  void Load(cRdb32* meshDb, cRdb32* imageDb, int render, const CntProgress& progress = {});
  void Free();
  bool Loaded() const { return t_ != nullptr; }
  // A number that changes whenever the library is loaded or freed, so that pictures made from
  // its images can tell they are out of date.
  uint32_t Generation() const { return generation_; }

  // An 8-bit bitmap, rows stored bottom-up, with the colours of the image database's "PAL_APP"
  // of a height image (width x height bytes, rows top first): with `remap` each height p becomes
  // the colour of band p x 15 / 256 of "2D_CLT", otherwise it is copied. Raises -4 without
  // "PAL_APP", -52 for a null database or image or a size below 1.
  DibPtr RenderCell(cRdb32* imageDb, const uint8_t* heights, int width, int height,
                    int remap) const;

  // Images. ContourImage takes configuration + 1 (1..15) and the set 1..2; with level -1 it gives
  // frame number - 1 of the zoom's bottom image. Stones take variant 0..9 (the stone of cont
  // variant v is v - 1), crack blocks variant 0..4; at level 0 span 1 the crack entry is the
  // "CRACK" sequence, one image per crack pattern 0..15.
  const RleSprite* ContourImage(int number, int zoom, int level, int span, int set) const;
  const RleSprite* StoneImage(int variant, int level, int span, int zoom) const;
  const RleSprite* CrackImage(int variant, int level, int span, int zoom) const;

  // The 40 x 40 height images of zoom 0 (rows top first), for contours by
  // (set - 1) x 15 + configuration + 1 (1..30), for stones and cracks by variant.
  const uint8_t* ContourCopy(int number, int level, int span) const;
  const uint8_t* StoneCopy(int variant, int level, int span) const;
  const uint8_t* CrackCopy(int variant, int level, int span) const;

  // Bit 7 of the cover byte of a piece's mesh for corner 0..3 (corner c is the square's cell
  // (x + c % 2, y + c / 2)), for the pieces of levels 0 and 1; 0 for other
  // pieces and corners.
  int CoverBit(uint16_t cont, int corner) const;

  // The 15 colours of the height bands ("2D_CLT"), zero when it is missing.
  const uint8_t* Bands() const;

  struct Tables;  // the library's contents (cntlib.cpp)

 private:
  std::unique_ptr<Tables> t_;
  uint32_t generation_ = 0;
};
