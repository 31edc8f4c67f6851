// The depth-tested run-length sprite blitters of the 3D map view. Objects are drawn as RleSprite
// rows straight into the locked 8-bit work surface, over the terrain the scene has rendered into
// its own colour buffer and 16-bit depth buffer (smaller = nearer). Objects never write depth: a
// sprite pixel is drawn where the object's depth is not greater than the buffer word under it.
//
// One template generates the whole family; every combination of scale (100 %, 67 %, 40 %),
// geometry (whole box width, clipped columns, decimated), depth test, colour table, x-ray,
// shade, blend, noise, mask plane and shape sprite is its own function with its own loop, so the
// caller chooses once per channel and rectangle and the loops carry no per-pixel decisions.
//
// Arguments come in groups, always in this order:
//   D     dst, dstPitch                    destination at the first pixel to touch, pitch in bytes
//   I     img, imgPitch                    scene image (the terrain's colours) under dst; shade
//                                          members only, right after D
//   Z     depth, depthPitch, z             depth word under dst, its pitch in BYTES, the sprite's
//                                          depth (clamped to [0, 0xFFFF]: a depth plus a negative
//                                          bias must not wrap behind all terrain)
//   R     tokens                           tokens of the first sprite row drawn (rleRowPtr)
//   Full  width, rows                      the whole box width
//   Clip  boxWidth, startCol, width, rows  box columns [startCol, startCol + width)
//   Zoom  boxWidth, startCol, cols, rows, phaseX, phaseY
//                                          frame pixels before decimation; the phases are
//                                          position mod t of the first column and row (t = 3 at
//                                          67 %: positions 0 and 2 kept; t = 5 at 40 %: 1 and 3)
//   T     xlat                             256 bytes: a sprite pixel p is drawn as xlat[p]
//   X     img, imgPitch, xray              where the terrain hides a sprite pixel, xray[scene
//                                          pixel] is drawn instead
//   M     maskRow, maskStride, maskCol     1-bit plane, MSB first; a set bit suppresses the
//                                          pixel. Full scale: maskCol is the box's left edge
//                                          column; zoomed: the first drawn screen column
//   S     shapeTokens, shapeWidth, shapeStart
//                                          a second sprite's row, box width and start column:
//                                          only pixels where it is opaque are drawn
//   shade 256 bytes: opaque sprite pixels become shade[scene pixel]
//   blend 65536 bytes: a pixel becomes blend[p * 256 + destination pixel]
//
// The hidden-pixel flag (SceneDrawState::hidden): RleBlitZ, RleBlitZXray, RleBlitZXlat and
// RleBlitZXlatXray set it to 1 only when a pixel fails the depth test; every other member with a
// depth test sets it to 1 on entry (such a draw never counts as seen whole); members without a
// depth test leave it alone. Nothing here writes depth, allocates or fails; the caller keeps
// every column, row and pointer inside the sprite and the buffers. A row count of 0 or less
// draws nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/dib/dib.h"
#include "media/rle/rle.h"

// What the object drawing of one scene shares between the draw-list passes, the object
// dispatcher and these blitters. One per scene.
struct SceneDrawState {
  // The locked work surface.
  uint8_t* bits = nullptr;
  ptrdiff_t pitch = 0;
  // Zoom: zoomed 0 at 100 % in both axes; divisor t (1, 3 or 5) and step (1, or 2 when t > 1).
  int32_t zoomed = 0;
  int32_t divisor = 1;
  int32_t step = 1;
  // The hidden-pixel flag.
  uint32_t hidden = 0;
  // The noise members' generator (SceneNoiseSeed); the same seed gives the same shimmer.
  uint32_t noiseState = 1;
};

// Seeds the noise generator of a scene's draw state.
void SceneNoiseSeed(SceneDrawState& st, uint32_t seed);
// The next value of the noise generator, 0 to 32767.
int32_t SceneNoiseRand(SceneDrawState& st);
// A sprite depth as the blitters take it: clamped to [0, 0xFFFF], not cut to its low 16 bits, so
// that a depth plus a negative bias (or one past the far plane) never wraps round behind or in
// front of the terrain.
inline uint16_t SceneDepth16(int64_t z) {
  return static_cast<uint16_t>(z < 0 ? 0 : z > 0xFFFF ? 0xFFFF : z);
}

// ---- full scale, whole box width ----
void RleBlitZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
              ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
              int32_t rows);
void RleBlitZXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
                  int32_t rows, const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t width,
                  int32_t rows, const uint8_t* xlat);
void RleBlitZXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t width, int32_t rows,
                      const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray);
void RleBlitXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                 const unsigned char* tokens, int32_t width, int32_t rows, const uint8_t* xlat);
void RleShadeZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
               ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
               const unsigned char* tokens, int32_t width, int32_t rows, const uint8_t* shade);
void RleShade(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
              ptrdiff_t imgPitch, const unsigned char* tokens, int32_t width, int32_t rows,
              const uint8_t* shade);

// ---- full scale, clipped columns ----
void RleBlitZClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                  int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows);
void RleBlitZClipXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray);
void RleBlitZClipXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* xlat);
void RleBlitZClipXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                          const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                          const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                          int32_t width, int32_t rows, const uint8_t* xlat, const uint8_t* img,
                          ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZMask(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                  ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                  int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows,
                  const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol);
void RleBlitZMaskXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* maskRow, ptrdiff_t maskStride,
                      int32_t maskCol, const uint8_t* img, ptrdiff_t imgPitch,
                      const uint8_t* xray);
void RleBlitZMaskXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                      const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                      const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                      int32_t width, int32_t rows, const uint8_t* maskRow, ptrdiff_t maskStride,
                      int32_t maskCol, const uint8_t* xlat);
void RleBlitZMaskXlatXray(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                          const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                          const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                          int32_t width, int32_t rows, const uint8_t* maskRow,
                          ptrdiff_t maskStride, int32_t maskCol, const uint8_t* xlat,
                          const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZShape(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                   ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                   int32_t boxWidth, int32_t startCol, int32_t width, int32_t rows,
                   const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart);
void RleBlitZShapeXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                       const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                       const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                       int32_t width, int32_t rows, const unsigned char* shapeTokens,
                       int32_t shapeWidth, int32_t shapeStart, const uint8_t* xlat);
void RleShadeZClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                   ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                   int32_t width, int32_t rows, const uint8_t* shade);
void RleBlendZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
               ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
               int32_t startCol, int32_t width, int32_t rows, const uint8_t* blend);
void RleShadeZMask(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                   ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                   int32_t width, int32_t rows, const uint8_t* shade, const uint8_t* maskRow,
                   ptrdiff_t maskStride, int32_t maskCol);
void RleBlitClipXlat(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                     int32_t width, int32_t rows, const uint8_t* xlat);
void RleShadeClip(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                  ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                  int32_t startCol, int32_t width, int32_t rows, const uint8_t* shade);

// Noise: opaque pixels in front of the terrain become copies of nearby screen pixels (one of 31
// offsets of 0 to e - 1 pixels right and down, e = radius + 1, or 3 when that reaches the visible
// width or height), through the noise table when there is one. Only pixels whose source lies
// inside the visible rectangle are drawn; below 3 x 3 nothing is.
void RleNoiseZ(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
               ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
               int32_t startCol, int32_t radius, const uint8_t* noise, int32_t width,
               int32_t rows);

// ---- decimated: 67 % (t = 3) and 40 % (t = 5) ----
void RleBlitZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY);
void RleBlitZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY);
void RleBlitZXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* xlat);
void RleBlitZXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* xlat);
void RleBlitZXlatXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                        const uint8_t* xray);
void RleBlitZXlatXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                        const uint8_t* xray);
void RleBlitZMask67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol);
void RleBlitZMask40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                    ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                    int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                    const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol);
void RleBlitZMaskXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZMaskXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* img, ptrdiff_t imgPitch, const uint8_t* xray);
void RleBlitZMaskXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* xlat);
void RleBlitZMaskXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                        const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                        const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                        int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                        const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                        const uint8_t* xlat);
void RleBlitZMaskXlatXray67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                            const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                            const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                            int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                            const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                            const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                            const uint8_t* xray);
void RleBlitZMaskXlatXray40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                            const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                            const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                            int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                            const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol,
                            const uint8_t* xlat, const uint8_t* img, ptrdiff_t imgPitch,
                            const uint8_t* xray);
void RleBlitZShape67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                     ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                     int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows,
                     int32_t phaseX, int32_t phaseY, const unsigned char* shapeTokens,
                     int32_t shapeWidth, int32_t shapeStart);
void RleBlitZShape40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                     ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens,
                     int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows,
                     int32_t phaseX, int32_t phaseY, const unsigned char* shapeTokens,
                     int32_t shapeWidth, int32_t shapeStart);
void RleBlitZShapeXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                         const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                         const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                         int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                         const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart,
                         const uint8_t* xlat);
void RleBlitZShapeXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                         const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                         const unsigned char* tokens, int32_t boxWidth, int32_t startCol,
                         int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                         const unsigned char* shapeTokens, int32_t shapeWidth, int32_t shapeStart,
                         const uint8_t* xlat);
void RleShadeZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                 ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                 const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade);
void RleShadeZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                 ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                 const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade);
void RleBlendZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                 const uint8_t* blend);
void RleBlendZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                 const uint8_t* blend);
void RleShadeZMask67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                     ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                     int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade,
                     const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol);
void RleShadeZMask40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                     ptrdiff_t imgPitch, const uint16_t* depth, ptrdiff_t depthPitch, int32_t z,
                     const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                     int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* shade,
                     const uint8_t* maskRow, ptrdiff_t maskStride, int32_t maskCol);
void RleBlit67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const unsigned char* tokens,
               int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX,
               int32_t phaseY);
void RleBlit40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const unsigned char* tokens,
               int32_t boxWidth, int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX,
               int32_t phaseY);
void RleBlitXlat67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                   int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* xlat);
void RleBlitXlat40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch,
                   const unsigned char* tokens, int32_t boxWidth, int32_t startCol, int32_t cols,
                   int32_t rows, int32_t phaseX, int32_t phaseY, const uint8_t* xlat);
void RleShade67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                const uint8_t* shade);
void RleShade40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint8_t* img,
                ptrdiff_t imgPitch, const unsigned char* tokens, int32_t boxWidth,
                int32_t startCol, int32_t cols, int32_t rows, int32_t phaseX, int32_t phaseY,
                const uint8_t* shade);
// Noise, decimated: the zoom group, then the visible width and height on screen.
void RleNoiseZ67(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t radius, const uint8_t* noise, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, int32_t visWidth,
                 int32_t visHeight);
void RleNoiseZ40(SceneDrawState& st, uint8_t* dst, ptrdiff_t dstPitch, const uint16_t* depth,
                 ptrdiff_t depthPitch, int32_t z, const unsigned char* tokens, int32_t boxWidth,
                 int32_t startCol, int32_t radius, const uint8_t* noise, int32_t cols,
                 int32_t rows, int32_t phaseX, int32_t phaseY, int32_t visWidth,
                 int32_t visHeight);
