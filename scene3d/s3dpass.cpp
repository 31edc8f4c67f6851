// The draw-list passes, sprites into scene buffers, number labels and the view tint.
#include <algorithm>

#include "display/ddblit.h"
#include "display/rledraw.h"
#include "lib/exc/exc.h"
#include "scene/ddscene.h"
#include "scene3d/s3dint.h"
#include "scene3d/scene3d.h"

// Digits 0 to 9, 7 rows of 6 pixels each ('#' 255, '.' 0).
static const char* const GLYPHS[10][7] = {
    {".###..", "#...#.", "#..##.", "#.#.#.", "##..#.", "#...#.", ".###.."},
    {"..#...", ".##...", "#.#...", "..#...", "..#...", "..#...", ".###.."},
    {".###..", "#...#.", "....#.", "...#..", "..#...", ".#....", "#####."},
    {".###..", "#...#.", "....#.", "..##..", "....#.", "#...#.", ".###.."},
    {"...#..", "..##..", ".#.#..", "#..#..", "####..", "...#..", ".####."},
    {"#####.", "#.....", "####..", "....#.", "....#.", "#...#.", ".###.."},
    {"..###.", ".#....", "#.....", "####..", "#...#.", "#...#.", ".###.."},
    {"#####.", "#...#.", "....#.", "...#..", "..#...", ".#....", ".#...."},
    {".###..", "#...#.", "#...#.", ".###..", "#...#.", "#...#.", ".###.."},
    {".###..", "#...#.", "#...#.", ".####.", "....#.", "....#.", ".###.."},
};

namespace {
// Builds a 10×7×6 byte mask from GLYPHS during static initialisation, '#' becoming 255 and
// anything else 0, stored at index (d * 7 + r) * 6 + c; for example digit 1, row 0, column 2 lands
// at (7 + 0) * 6 + 2 = 44 and holds 255.
struct DigitTable {
  uint8_t v[10 * 7 * 6];
  DigitTable() {
    for (int d = 0; d < 10; ++d)
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 6; ++c) v[(d * 7 + r) * 6 + c] = GLYPHS[d][r][c] == '#' ? 255 : 0;
  }
};
const DigitTable DIGITS;
}  // namespace

// Exposes the digit mask as a flat 420-byte table whose rows are 6 bytes apart and whose glyphs
// are 42 bytes apart.
const uint8_t* const S3D_DIGITS = DIGITS.v;

// Copies every source byte that differs from key onto dst where the constant depth is not greater
// than the depth word under it; the depth buffer is read but never written, and both pitches are
// in bytes.
void RectBlitZKey(uint8_t* dst, int32_t dstPitch, const uint16_t* depthBuf, int32_t depthPitch,
                  uint32_t depthValue, const uint8_t* src, int32_t srcPitch, uint8_t key,
                  int32_t w, int32_t h) {
  // Only the low 16 bits of depthValue are compared, so callers pass a value already clamped to
  // the depth range.
  const uint16_t z = static_cast<uint16_t>(depthValue);
  for (int32_t y = 0; y < h; ++y) {
    // depthPitch counts bytes, so the row is stepped through a byte pointer before being viewed as
    // 16-bit words.
    const uint16_t* d = reinterpret_cast<const uint16_t*>(
        reinterpret_cast<const uint8_t*>(depthBuf) + static_cast<ptrdiff_t>(depthPitch) * y);
    uint8_t* o = dst + static_cast<ptrdiff_t>(dstPitch) * y;
    const uint8_t* s = src + static_cast<ptrdiff_t>(srcPitch) * y;
    for (int32_t x = 0; x < w; ++x)
      if (s[x] != key && z <= d[x]) o[x] = s[x];
  }
}

// Only zoomX picks the decimation: 67 gives step 2 and divisor 3, 40 gives step 2 and divisor 5,
// anything else 1 and 1. After the last line, zoomed is 1 exactly when zoomX is 67 or 40.
void cScene3D::SetZoomState() {
  SceneDrawState& st = drawState;
  st.zoomed = (zoomX == 100 && zoomY == 100) ? 0 : 1;
  st.divisor = 1;
  st.step = 1;
  if (zoomX == 67) {
    st.step = 2;
    st.divisor = 3;
  } else if (zoomX == 40) {
    st.step = 2;
    st.divisor = 5;
  }
  if (st.zoomed && st.divisor == 1) st.zoomed = 0;  // a class without decimation draws at 100 %
}

// Draws o.noiseRadius in decimal, one 6×7 glyph per digit stepping 6 pixels right from the
// object's origin, clipped to area and to the work surface, with glyph zeros left transparent and
// each pixel depth-tested at the object's clamped depth.
void cScene3D::DrawLabel(SceneObj& o, const DibRect& area) {
  SceneDrawState& st = drawState;
  uint32_t value = static_cast<uint32_t>(o.noiseRadius);
  uint32_t f = 1;
  // Finds the largest power of ten not above the value, so no leading zeros are drawn: 407 stops
  // at d = 100 and gives the digits 4, 0, 7; any value below 10 keeps f = 1 and draws one digit.
  for (uint32_t d = 1000000000u; d >= 10; d /= 10)
    if (value / d != 0) {
      f = d;
      break;
    }
  int32_t gx = o.originX;
  const int32_t gy = o.originY;
  // The surface expressed in scene coordinates: its origin lies at -destX, -destY, so adding destX
  // and destY to a clipped rectangle yields surface pixels.
  const DibRect surf{-destX, -destY, display->workWidth, display->workHeight};
  for (;;) {
    const uint32_t digit = value / f;
    value %= f;
    DibRect g{gx, gy, 6, 7}, clip;
    if (ddRectIsect(&clip, &g, &area) && clip.w > 0 && clip.h > 0 &&
        ddRectIsect(&clip, &clip, &surf) && clip.w > 0 && clip.h > 0) {
      // The glyph source is offset by the rows and columns clipped away at the top and left, and
      // the depth buffer is width words wide, hence a pitch of 2 * width bytes.
      RectBlitZKey(st.bits + st.pitch * (destY + clip.y) + destX + clip.x,
                   static_cast<int32_t>(st.pitch),
                   depth + static_cast<size_t>(width) * clip.y + clip.x, 2 * width,
                   static_cast<uint32_t>(s3dClampDepth(o.depth)),
                   S3D_DIGITS + (digit * 7 + (clip.y - gy)) * 6 + (clip.x - gx), 6, 0, clip.w,
                   clip.h);
    }
    // The units digit is always the last one drawn, since f reaches 1 only after every higher
    // place has been consumed.
    if (f == 1) break;
    f /= 10;
    gx += 6;
  }
}

// Locks the work surface, keeps its bits and pitch in drawState while the passes run, and maps any
// exception raised inside them to ERR_INVDATA; a failed lock is returned unchanged and nothing is
// drawn.
int cScene3D::DrawObjects() {
  SceneDrawState& st = drawState;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  const int lr = LockWork(&bits, &pitch, 0x20);
  if (lr != 0) return lr;
  st.bits = bits;
  st.pitch = pitch;
  // Zoom state must be set before any DrawObject call, because the drawing reads divisor and step
  // from drawState.
  SetZoomState();
  // Objects with no channel states are skipped; otherwise every channel loses its changed bit.
  auto clearChanged = [](SceneObj& o) {
    for (int32_t c = 0; o.states && c < o.chanCount; ++c) o.states[c].bits &= ~S3D_CH_CHANGED;
  };
  // Spanned objects are drawn as a top part at the near bias and a bottom part at the far bias.
  auto drawParts = [&](int32_t k, int pass) {
    if (drawItems[k].flags2 & S3D_OF2_SPAN) {
      DrawObject(k, 0, -1, pass);
      DrawObject(k, 1, -1, pass);
    } else {
      DrawObject(k, -1, -1, pass);
    }
  };
  const int r = excGuardWith(
      [&] {
        // Marked channels first: their shades lie under every object.
        for (int32_t k = sortedCount + markedCount; k-- > sortedCount;) {
          SceneDrawItem& it = drawItems[k];
          SceneObj& o = *it.obj;
          if ((it.flags2 & S3D_OF2_PROCSET) || !(it.flags & (S3D_OF_REDRAW | S3D_OF_DRAW)) ||
              o.marked == 0)
            continue;
          drawParts(k, 1);
          o.flags &= ~S3D_OF_REDRAW;
        }
        for (int32_t k = sortedCount; k-- > 0;) {
          SceneDrawItem& it = drawItems[k];
          SceneObj& o = *it.obj;
          bool common = false;
          // More than four repaint rectangles collapse into the object's whole drawn rectangle: a
          // count of 6 yields the single rectangle o.drawn, a count of 3 yields the three listed
          // ones.
          const DibRect* rects = it.repaintCount > 4 ? &o.drawn : it.repaint;
          const int32_t nRects = it.repaintCount > 4 ? 1 : it.repaintCount;
          if (it.flags2 & (S3D_OF2_LINE | S3D_OF2_POLYLINE)) {
            if ((it.flags & S3D_OF_DRAW) &&
                ((it.flags2 & S3D_OF2_LINE) ? o.line != nullptr : o.polyline != nullptr)) {
              o.old = o.drawn;
              for (int32_t j = 0; j < nRects; ++j) {
                const DibRect& q = rects[j];
                // DibRect stores width and height, DdRect stores edges: {10, 20, 30, 5} becomes
                // {10, 20, 40, 25}.
                const DdRect clip{q.x, q.y, q.x + q.w, q.y + q.h};
                if (it.flags2 & S3D_OF2_LINE) {
                  SceneLine& l = *o.line;
                  DrawLine3D(bits, pitch, &l.p0, &l.p1, clip, l.width, l.colour, l.outlineWidth,
                             l.outlineTables, l.pattern);
                } else {
                  ScenePolyline& l = *o.polyline;
                  DrawPolyline3D(bits, pitch, l.points, l.count, clip, l.width, l.colour, 0,
                                 nullptr, 0xFFFFFFFFu);
                }
              }
              common = true;
            }
          } else if (it.flags2 & S3D_OF2_LABEL) {
            if (it.flags & S3D_OF_DRAW) {
              o.old = o.drawn;
              // Only the parts being repainted: nearer objects are not redrawn elsewhere.
              for (int32_t j = 0; j < nRects; ++j) {
                DibRect q;
                if (ddRectIsect(&q, &rects[j], &o.drawn) && q.w > 0 && q.h > 0) DrawLabel(o, q);
              }
              common = true;
            }
          } else if ((it.flags & (S3D_OF_DRAW | S3D_OF_CHANNELS)) &&
                     !(it.flags2 & S3D_OF2_PROCSET)) {
            bool byParent = false;
            // An attached object is not drawn here while its parent occupies its own seq slot in
            // the sorted list and is flagged for drawing; in that case the object's draw and
            // redraw flags stay set.
            if (it.flags2 & S3D_OF2_ATTACHED) {
              const SceneObj* p = Obj(o.parent);
              // The slot must point back at the parent, so a stale or out-of-range seq does not
              // count as a listed parent.
              byParent = p && p->seq >= 0 && p->seq < sortedCount &&
                         drawItems[p->seq].obj == p && (drawItems[p->seq].flags & S3D_OF_DRAW);
            }
            if (!byParent) {
              drawParts(k, 0);
              o.flags = (o.flags & ~(S3D_OF_DRAW | S3D_OF_REDRAW)) | S3D_OF_DRAWN;
            }
          }
          // Only lines, polylines and labels invalidate the scene here, in surface coordinates
          // obtained by adding destX and destY.
          if (common) {
            o.flags = (o.flags & ~(S3D_OF_DRAW | S3D_OF_REDRAW)) | S3D_OF_DRAWN;
            if (scene && o.drawn.w > 0 && o.drawn.h > 0)
              ddSceneInvalidate(scene, o.drawn.x + destX, o.drawn.y + destY, o.drawn.w,
                                o.drawn.h);
          }
          // Changed bits are cleared for every sorted item, including those skipped or left to a
          // parent; the loop below then clears them for all drawCount items.
          clearChanged(o);
        }
        for (int32_t k = 0; k < drawCount; ++k) clearChanged(*drawItems[k].obj);
        return 0;
      },
      [](int) { return static_cast<int>(ERR_INVDATA); });
  // Unlocks whatever the guarded passes returned and drops the stale bits pointer.
  display->work->unlock();
  st.bits = nullptr;
  return r;
}

// Draws an RLE sprite into a caller's 8-bit buffer at the zoom chosen by zoomX, optionally as two
// halves with the lower one at depth z + step. Each half is clipped to the viewport, then drawn
// without a depth test when s3dGridSeen returns nonzero and against the depth buffer otherwise,
// shaded through a ShadeRow table when shadeFlag is set.
void cScene3D::DrawSpriteToBuffer(uint8_t* buffer, int32_t pitch, const RleSprite* sprite,
                                  int32_t x, int32_t y, int32_t z, int32_t step, int shadeFlag) {
  if (!buffer || !sprite || !depth) return;
  SceneDrawState& st = drawState;
  // Without a fog range the first row serves.
  const uint8_t* shadeTable = shadeFlag ? ShadeRow(z, true) : nullptr;
  // Shading was requested but no table row exists, so nothing is drawn.
  if (shadeFlag && !shadeTable) return;
  const int32_t t = zoomX == 40 ? 5 : zoomX == 67 ? 3 : 1;
  st.divisor = t;
  st.step = t > 1 ? 2 : 1;
  const RleHeader hd = rleReadHeader(sprite);
  const int32_t bx = hd.x, by = hd.y, bw = hd.width, bh = hd.height;
  auto Sf = [t](int32_t p) { return s3dZoomS(p, t); };
  auto phf = [t](int32_t q) { return s3dZoomPh(q, t); };
  auto Uf = [t](int32_t q) { return s3dZoomU(q, t); };
  auto Vf = [t](int32_t q) { return s3dZoomV(q, t); };
  struct Half {
    int32_t r0, v;
    int32_t z;
  } halves[2];
  int nh = 1;
  if (step != 0) {
    // The upper half takes the odd row: a height of 7 gives 4 rows at z and 3 rows at the clamped
    // z + step.
    const int32_t top = (bh + 1) / 2;
    halves[0] = {0, top, z};
    halves[1] = {top, bh - top, s3dClampDepth(int64_t{z} + step)};
    nh = 2;
  } else {
    halves[0] = {0, bh, z};
  }
  const DibRect vp = s3dViewport(*this);
  for (int hIdx = 0; hIdx < nh; ++hIdx) {
    const Half& h = halves[hIdx];
    if (h.v <= 0) continue;
    DibRect R;
    if (t == 1)
      R = {x + bx, y + by + h.r0, bw, h.v};
    else
      R = {x + Sf(bx), y + Sf(by + h.r0), Sf(bx + bw) - Sf(bx), Sf(by + h.r0 + h.v) - Sf(by + h.r0)};
    DibRect clip;
    if (!ddRectIsect(&clip, &R, &vp) || clip.w <= 0 || clip.h <= 0) continue;
    const int seen = s3dGridSeen(*this, clip, h.z);
    const int32_t zz = s3dClampDepth(h.z);
    uint8_t* dst = buffer + static_cast<ptrdiff_t>(pitch) * clip.y + clip.x;
    const uint16_t* dep = depth + static_cast<size_t>(width) * clip.y + clip.x;
    const ptrdiff_t DP = 2 * static_cast<ptrdiff_t>(width);
    if (t == 1) {
      // Counted from the sprite's first row, so for the lower half it starts at h.r0 or later and
      // the token pointer skips the upper rows.
      const int32_t first = clip.y - y - by;
      const int32_t start = clip.x - R.x;
      if (first < 0 || start < 0) continue;
      const unsigned char* tok = rleRowPtr(sprite, first);
      // A fully visible width uses the unclipped decoders; otherwise the clipped ones skip start
      // columns and draw clip.w of them.
      if (clip.w == bw) {
        if (shadeTable)
          seen ? RleShade(st, dst, pitch, dst, pitch, tok, bw, clip.h, shadeTable)
               : RleShadeZ(st, dst, pitch, dst, pitch, dep, DP, zz, tok, bw, clip.h, shadeTable);
        else
          seen ? rleDraw8(dst, pitch, tok, bw, clip.h)
               : RleBlitZ(st, dst, pitch, dep, DP, zz, tok, bw, clip.h);
      } else {
        if (shadeTable)
          seen ? RleShadeClip(st, dst, pitch, dst, pitch, tok, bw, start, clip.w, clip.h,
                              shadeTable)
               : RleShadeZClip(st, dst, pitch, dst, pitch, dep, DP, zz, tok, bw, start, clip.w,
                               clip.h, shadeTable);
        else
          seen ? rleDraw8Clip(dst, pitch, tok, bw, start, clip.w, clip.h)
               : RleBlitZClip(st, dst, pitch, dep, DP, zz, tok, bw, start, clip.w, clip.h);
      }
    } else {
      // Maps the clipped screen rectangle back to sprite columns and rows through Uf and Vf,
      // measured from the sprite's own origin, then trims the counts to what the sprite holds.
      const int32_t xl = clip.x - x, yt = clip.y - y;
      const int32_t start = Uf(xl) - bx;
      int32_t cols = Vf(xl + clip.w) - Uf(xl);
      const int32_t first = Uf(yt) - by;
      int32_t rows = Vf(yt + clip.h) - Uf(yt);
      if (start < 0 || first < 0 || start >= bw || first >= bh) continue;
      cols = std::min(cols, bw - start);
      rows = std::min(rows, bh - first);
      if (cols <= 0 || rows <= 0) continue;
      const unsigned char* tok = rleRowPtr(sprite, first);
      const int32_t px = phf(xl), py = phf(yt);
      // Only t values 3 and 5 reach this branch, so anything that is not 3 uses the 40 % decoders.
      const bool z67 = t == 3;
      if (shadeTable) {
        if (seen)
          (z67 ? RleShade67 : RleShade40)(st, dst, pitch, dst, pitch, tok, bw, start, cols, rows,
                                          px, py, shadeTable);
        else
          (z67 ? RleShadeZ67 : RleShadeZ40)(st, dst, pitch, dst, pitch, dep, DP, zz, tok, bw,
                                            start, cols, rows, px, py, shadeTable);
      } else {
        if (seen)
          (z67 ? RleBlit67 : RleBlit40)(st, dst, pitch, tok, bw, start, cols, rows, px, py);
        else
          (z67 ? RleBlitZ67 : RleBlitZ40)(st, dst, pitch, dep, DP, zz, tok, bw, start, cols, rows,
                                          px, py);
      }
    }
  }
}

// Turning the tint on when it is already on does nothing. With a display that is not suspended and
// a table, the viewport is remapped at once under ddLock, and tint and table are recorded even
// when the remapping fails; a failed lock raises before anything is recorded.
int cScene3D::SetTint(int on, const uint8_t* table) {
  if (on) {
    if (tint) return 0;
    if (display && !Suspended() && table) {
      const int r = ddLock(display);
      if (r != 0) return ExcRaiseCode(r);
      const DibRect surf{0, 0, display->workWidth, display->workHeight};
      // The viewport in surface coordinates, intersected with the surface before any pixel is
      // touched.
      DibRect area{destX + vpX0, destY + vpY0, vpX1 - vpX0, vpY1 - vpY0};
      const int res = excGuardWith(
          [&] {
            // Only surfaces of at most one byte per pixel are remapped; other depths are left
            // untouched but still count as tinted.
            if (display->workPixelBytes <= 1 && ddRectIsect(&area, &area, &surf) && area.w > 0 &&
                area.h > 0) {
              for (int32_t yy = 0; yy < area.h; ++yy) {
                uint8_t* row = display->lockedBits +
                               static_cast<ptrdiff_t>(display->lockedPitch) * (area.y + yy) +
                               area.x;
                // Every pixel value indexes the table, so it must have entries for all 256 byte
                // values: a pixel 12 becomes table[12].
                for (int32_t xx = 0; xx < area.w; ++xx) row[xx] = table[row[xx]];
              }
            }
            return 0;
          },
          [](int) { return static_cast<int>(ERR_INVDATA); });
      // Unlocked before the error is raised so that a failure never leaves the display locked.
      ddUnlock(display);
      tint = 1;
      tintTable = table;
      if (res != 0) return ExcRaiseCode(res);
      if (scene) ddSceneInvalidate(scene, destX + vpX0, destY + vpY0, vpX1 - vpX0, vpY1 - vpY0);
      return 0;
    }
    tint = 1;
    tintTable = table;
    return 0;
  }
  // Turning off sets invalidated only when the tint had been on; the table argument is ignored.
  if (tint) {
    tint = 0;
    invalidated = 1;
  }
  return 0;
}
