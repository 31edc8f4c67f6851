// 3D line objects: depth-tested segments with a width, outline and dash pattern.
#include <algorithm>
#include <new>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "scene3d/scene3d.h"

namespace {

// Mirrors a 32-bit word so that bit i lands at bit 31 - i. DrawLine3D uses it to read a dash
// pattern from the other end once it has swapped the endpoints.
uint32_t reverseBits(uint32_t v) {
  uint32_t r = 0;
  for (int i = 0; i < 32; ++i) r |= ((v >> i) & 1u) << (31 - i);
  return r;
}

// Rounds a 16.16 value to the nearest whole pixel, with halves going up. For example, 0x18000
// (1.5) becomes 0x20000, and -0x8000 (-0.5) becomes 0. A value that is already whole comes back
// unchanged, so rounding twice does no harm.
int32_t roundPixel(int32_t v) {
  return static_cast<int32_t>((int64_t{v} + 0x8000) & ~int64_t{0xFFFF});
}

}  // namespace

// *out holds ObjAdd's index as soon as ObjAdd returns, and ObjAdd's error code is passed back as
// is. If the line record cannot be allocated, the new slot is deleted, *out goes back to -1 and
// ERR_NOMEM is thrown.
int cScene3D::ObjAddLine(int32_t* out, float x0, float y0, float z0, float x1, float y1, float z1,
                         int32_t width, uint8_t colour, int32_t outlineWidth,
                         const uint8_t* const* outlineTables, uint32_t pattern) {
  int32_t index = -1;
  const int r = ObjAdd(&index, 0, nullptr, 0, 0, 0, 0, nullptr);
  *out = index;
  if (r != 0) return r;
  auto* line = static_cast<SceneLine*>(memTryAlloc(sizeof(SceneLine)));
  if (!line) {
    ObjDel(index);
    *out = -1;
    EXC_THROW(ERR_NOMEM);
  }
  // memTryAlloc returns raw memory, so the record is value-initialised in place before its fields
  // are set.
  new (line) SceneLine{};
  line->x0 = x0;
  line->y0 = y0;
  line->z0 = z0;
  line->x1 = x1;
  line->y1 = y1;
  line->z1 = z1;
  line->width = width;
  line->colour = colour;
  line->outlineWidth = outlineWidth;
  line->outlineTables = outlineTables;
  line->pattern = pattern;
  SceneObj& o = objs[index];
  o.line = line;
  // OWNED makes ObjDel free the line record. NOZOOM keeps ObjsAt from scaling hit offsets by the
  // zoom for this object.
  o.flags2 |= S3D_OF2_LINE | S3D_OF2_NOZOOM | S3D_OF2_OWNED;
  return 0;
}

// Both endpoints are rounded in place, so the caller sees the rounded values even when nothing is
// drawn. The line is then walked one pixel per step along its major axis, drawing lineWidth +
// 2*outlineWidth parallel strokes. The depth buffer is only read here: a pixel is written only
// where it lies nearer than the stored depth.
int cScene3D::DrawLine3D(uint8_t* bits, int32_t pitch, SceneProj* a, SceneProj* b,
                         const DdRect& clipIn, int32_t lineWidth, uint8_t colourIndex,
                         int32_t outlineWidth, const uint8_t* const* outlineTables,
                         uint32_t pattern) {
  a->x = roundPixel(a->x);
  a->y = roundPixel(a->y);
  b->x = roundPixel(b->x);
  b->y = roundPixel(b->y);
  if (!bits || !depth) return 0;
  // The clip, kept inside the buffers.
  const int32_t cx0 = std::max(clipIn.left, 0), cy0 = std::max(clipIn.top, 0);
  const int32_t cx1 = std::min(clipIn.right, width), cy1 = std::min(clipIn.bottom, height);
  if (cx0 >= cx1 || cy0 >= cy1) return 0;

  const SceneProj* s = a;
  const SceneProj* e = b;
  // The endpoints are ordered so that x never falls from s to e. Because of this, an x-major walk
  // always steps +1.
  const int64_t sx = a->x >> 16, ex0 = b->x >> 16;
  const bool swap = ex0 < sx;
  if (swap) std::swap(s, e);
  const int64_t x0 = s->x >> 16, y0 = s->y >> 16, x1 = e->x >> 16, y1 = e->y >> 16;
  const int64_t dx = x1 - x0, dy = y1 - y0;
  const int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const bool yMajor = adx < ady;
  const int64_t L = yMajor ? ady : adx;  // steps; L + 1 pixels
  uint32_t pat = pattern;
  int startBit = 31;
  // After a swap, the reversed pattern and a start bit of L % 32 keep the dashes anchored at a.
  // For example, with L = 40 the start bit is 8, and step 40 (which is a) reads bit (8 - 40) & 31
  // = 0 of pat. That is bit 31 of pattern, the same bit an unswapped walk reads at its first step.
  if (swap) {
    pat = reverseBits(pattern);
    startBit = static_cast<int>(L % 32);
  }
  // Per-step advances (16.16); ends that meet draw one pixel.
  const int64_t minorDiff = yMajor ? dx : dy;
  // The minor axis advances in 16.16 per major step; for example, dx = 10 and dy = 4 give
  // 4*65536/10 = 26214. When L = 0, both this step and the depth step are 0, so a single pixel is
  // drawn.
  const int64_t minorStep = L > 0 ? (minorDiff * 65536) / L : 0;
  const int64_t depthStep = L > 0 ? (int64_t{e->depth} - s->depth) / L : 0;
  // Adding half a pixel here makes the later >> 16 round the minor coordinate to the nearest
  // pixel.
  const int64_t minor0 = (yMajor ? x0 : y0) * 65536 + 0x8000;
  const int64_t dirMajor = yMajor ? (dy < 0 ? -1 : 1) : 1;
  const int64_t major0 = yMajor ? y0 : x0;

  // The steps whose major coordinate lies in the clip.
  const int64_t lo = yMajor ? cy0 : cx0, hi = yMajor ? cy1 - 1 : cx1 - 1;
  int64_t i0, i1;
  if (dirMajor > 0) {
    i0 = std::max<int64_t>(0, lo - major0);
    i1 = std::min<int64_t>(L, hi - major0);
  } else {
    i0 = std::max<int64_t>(0, major0 - hi);
    i1 = std::min<int64_t>(L, major0 - lo);
  }
  if (i0 > i1) return 0;

  // Stroke offsets run from -h to total - 1 - h: total = 5 gives -2..2, and total = 4 gives -1..2,
  // so the extra stroke goes on the positive side. The outer outlineWidth strokes on each side
  // remap the pixel already there through the table at their distance from the edge, and are
  // skipped when that table is null. The middle strokes write colourIndex.
  const int64_t total = int64_t{lineWidth} + 2 * int64_t{outlineWidth};
  if (total <= 0) return 0;
  const int64_t h = (total - 1) / 2;
  for (int64_t k = 0; k < total; ++k) {
    const int64_t off = -h + k;
    const uint8_t* table = nullptr;
    if (k < outlineWidth) {
      table = outlineTables ? outlineTables[k] : nullptr;
      if (!table) continue;
    } else if (k >= outlineWidth + lineWidth) {
      table = outlineTables ? outlineTables[total - 1 - k] : nullptr;
      if (!table) continue;
    }
    for (int64_t i = i0; i <= i1; ++i) {
      const int bit = static_cast<int>((startBit - i) & 31);
      if (((pat >> bit) & 1u) == 0) continue;
      const int64_t major = major0 + dirMajor * i;
      const int64_t minor = ((minor0 + minorStep * i) >> 16) + off;
      const int64_t px = yMajor ? minor : major, py = yMajor ? major : minor;
      // The stroke offset can push a pixel past the clip on the minor axis, so each pixel is
      // tested again.
      if (px < cx0 || px >= cx1 || py < cy0 || py >= cy1) continue;
      // A pixel whose depth equals the stored depth is not drawn.
      const int64_t d = s3dClampDepth((int64_t{s->depth} + depthStep * i) >> 16);
      const size_t at = static_cast<size_t>(py) * width + static_cast<size_t>(px);
      if (d >= depth[at]) continue;
      // The colour pixel is offset by destX/destY and uses pitch, while the depth index uses width
      // as its stride with no offset.
      uint8_t* t = bits + static_cast<ptrdiff_t>(pitch) * (destY + py) + destX + px;
      *t = table ? table[*t] : colourIndex;
    }
  }
  return 0;
}

// Draws consecutive pairs of points as separate lines. A null point array or a count below 2 draws
// nothing. Each segment starts the dash pattern afresh, and the first non-zero result stops the
// walk.
int cScene3D::DrawPolyline3D(uint8_t* bits, int32_t pitch, SceneProj* points, int32_t count,
                             const DdRect& clip, int32_t lineWidth, uint8_t colourIndex,
                             int32_t outlineWidth, const uint8_t* const* outlineTables,
                             uint32_t pattern) {
  for (int32_t k = 0; points && k + 1 < count; ++k) {
    const int r = DrawLine3D(bits, pitch, &points[k], &points[k + 1], clip, lineWidth,
                             colourIndex, outlineWidth, outlineTables, pattern);
    if (r != 0) return r;
  }
  return 0;
}
