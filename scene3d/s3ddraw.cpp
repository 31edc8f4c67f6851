// Drawing one draw-list item: channels, links to attached objects, the choice of blitter.
#include <algorithm>

#include "display/rledraw.h"
#include "scene/ddscene.h"
#include "scene3d/s3dint.h"
#include "scene3d/scene3d.h"

namespace {

// Names by kind and geometry (Full, Clip, 67, 40).
const char* const NAMES[][4] = {
    {"", "", "", ""},
    {"RleNoiseZ", "RleNoiseZ", "RleNoiseZ67", "RleNoiseZ40"},
    {"RleBlendZ", "RleBlendZ", "RleBlendZ67", "RleBlendZ40"},
    {"RleBlitZShape", "RleBlitZShape", "RleBlitZShape67", "RleBlitZShape40"},
    {"RleBlitZShapeXlat", "RleBlitZShapeXlat", "RleBlitZShapeXlat67", "RleBlitZShapeXlat40"},
    {"RleShade", "RleShadeClip", "RleShade67", "RleShade40"},
    {"RleShadeZ", "RleShadeZClip", "RleShadeZ67", "RleShadeZ40"},
    {"rleDraw8", "rleDraw8Clip", "RleBlit67", "RleBlit40"},
    {"RleBlitXlat", "RleBlitClipXlat", "RleBlitXlat67", "RleBlitXlat40"},
    {"RleBlitZ", "RleBlitZClip", "RleBlitZ67", "RleBlitZ40"},
    {"RleBlitZXray", "RleBlitZClipXray", "RleBlitZXray67", "RleBlitZXray40"},
    {"RleBlitZXlat", "RleBlitZClipXlat", "RleBlitZXlat67", "RleBlitZXlat40"},
    {"RleBlitZXlatXray", "RleBlitZClipXlatXray", "RleBlitZXlatXray67", "RleBlitZXlatXray40"},
    {"RleShadeZMask", "RleShadeZMask", "RleShadeZMask67", "RleShadeZMask40"},
    {"RleBlitZMask", "RleBlitZMask", "RleBlitZMask67", "RleBlitZMask40"},
    {"RleBlitZMaskXray", "RleBlitZMaskXray", "RleBlitZMaskXray67", "RleBlitZMaskXray40"},
    {"RleBlitZMaskXlat", "RleBlitZMaskXlat", "RleBlitZMaskXlat67", "RleBlitZMaskXlat40"},
    {"RleBlitZMaskXlatXray", "RleBlitZMaskXlatXray", "RleBlitZMaskXlatXray67",
     "RleBlitZMaskXlatXray40"},
};

// S, ph, U and V forward their two arguments unchanged to s3dZoomS, s3dZoomPh, s3dZoomU and
// s3dZoomV. DrawObject uses S for the scaled rectangle; DrawChannel uses U, V and ph when it maps
// a scaled clip back into the sprite.
int32_t S(int32_t p, int32_t t) { return s3dZoomS(p, t); }
int32_t ph(int32_t q, int32_t t) { return s3dZoomPh(q, t); }
int32_t U(int32_t q, int32_t t) { return s3dZoomU(q, t); }
int32_t V(int32_t q, int32_t t) { return s3dZoomV(q, t); }

// Chooses one of four flags by pass and part. Pass 0 uses the N pair and any other pass uses the M
// pair; part -1 and part 0 share the first bit and part 1 takes the second. For example, pass 1
// with part 1 gives S3D_OF_SEEN_M1.
uint32_t seenBit(int pass, int part) {
  if (pass == 0) return part <= 0 ? S3D_OF_SEEN_N0 : S3D_OF_SEEN_N1;
  return part <= 0 ? S3D_OF_SEEN_M0 : S3D_OF_SEEN_M1;
}

}  // namespace

// The checks form a priority ladder. Noise beats everything, then blend, which yields None without
// a blend table. The unmasked branch comes next; the masked branch is used only when the object
// has mask bits and the channel lacks NOMASK. For example, maskBits set, marked and a shade table
// present gives ShadeZMask.
S3dKind s3dChoose(const S3dChoice& c) {
  if (c.noise) return S3dKind::Noise;
  if (c.blend) return c.blendTable ? S3dKind::Blend : S3dKind::None;
  if (!c.maskBits || c.noMask) {
    if (c.shape) return c.xlat ? S3dKind::ShapeXlat : S3dKind::Shape;
    // Marked channels draw only through a shade table. Seen selects the kind without the Z suffix,
    // and not seen selects ShadeZ.
    if (c.marked) {
      if (!c.shade) return S3dKind::None;
      return c.seen ? S3dKind::Shade : S3dKind::ShadeZ;
    }
    // X is only set when the object is not seen, so on this branch xray is always false and only
    // xlat matters.
    if (c.seen) return c.xlat ? S3dKind::BlitXlat : S3dKind::Blit;
    if (c.xlat) return c.xray ? S3dKind::BlitZXlatXray : S3dKind::BlitZXlat;
    return c.xray ? S3dKind::BlitZXray : S3dKind::BlitZ;
  }
  // The masked branch reads neither shape nor seen, so every masked kind carries the Z suffix.
  if (c.marked) return c.shade ? S3dKind::ShadeZMask : S3dKind::None;
  if (c.xlat) return c.xray ? S3dKind::BlitZMaskXlatXray : S3dKind::BlitZMaskXlat;
  return c.xray ? S3dKind::BlitZMaskXray : S3dKind::BlitZMask;
}

// The enum values are used directly as indices. NAMES has 18 rows with the empty row for None, and
// 4 columns, so the row order must match S3dKind and the column order must match S3dGeom.
const char* s3dMemberName(S3dKind k, S3dGeom g) {
  return NAMES[static_cast<int>(k)][static_cast<int>(g)];
}

// Returns 1 only when every grid tile under the rectangle holds a value no less than z. The tile
// range uses the last pixel inclusively: with gridX 0, tile width 16, r.x 10 and w 30, c1 = 39/16
// = 2, so columns 0 to 2 are checked.
int s3dGridSeen(const cScene3DFields& s, const DibRect& r, int64_t z) {
  // An empty rectangle has nothing to hide, so it counts as seen.
  if (r.w <= 0 || r.h <= 0) return 1;
  if (!s.grid || s.gridTileW <= 0 || s.gridTileH <= 0 || s.gridCols <= 0 || s.gridRows <= 0)
    return 0;  // no grid: nothing is known to be in front
  const int64_t c0 = (int64_t{r.x} - s.gridX) / s.gridTileW;
  const int64_t c1 = (int64_t{r.x} + r.w - 1 - s.gridX) / s.gridTileW;
  const int64_t r0 = (int64_t{r.y} - s.gridY) / s.gridTileH;
  const int64_t r1 = (int64_t{r.y} + r.h - 1 - s.gridY) / s.gridTileH;
  // If any part of the rectangle falls off the grid, the answer is 0.
  if (c0 < 0 || r0 < 0 || c1 >= s.gridCols || r1 >= s.gridRows) return 0;
  for (int64_t row = r0; row <= r1; ++row)
    for (int64_t col = c0; col <= c1; ++col)
      if (s.grid[row * s.gridCols + col] < z) return 0;
  return 1;
}

// Picks one 256-byte row of the shade table by depth inside the fog range. For example, with
// fogStart 1000, fogEnd 3000, 8 rows and z 2000, row = 1000*8/2000 = 4, so the result is shade +
// 1024. Depths outside the range are clamped to row 0 or the last row.
const uint8_t* cScene3D::ShadeRow(int64_t z, bool anyFog) const {
  if (!shade) return nullptr;
  // When fogEnd equals fogStart the division would be by zero, so the first row is used instead.
  // DrawObject passes anyFog as false.
  if ((anyFog || (fogOn && fogTable)) && fogEnd != fogStart) {
    int64_t row = (z - fogStart) * shadeRows / (int64_t{fogEnd} - fogStart);
    row = std::min<int64_t>(row, int64_t{shadeRows} - 1);
    row = std::max<int64_t>(row, 0);
    return shade + 256 * row;
  }
  return shade;
}

// Draws draw item n for one pass. Part -1 covers all rows, part 0 the top rows up to split, and
// part 1 the rows from split down. It walks the channels from last to first, recursing into linked
// items, and hands each clipped rectangle to DrawChannel.
void cScene3D::DrawObject(int32_t n, int part, int32_t split, int pass) {
  // Each recursion into a linked item raises drawDepth, so links nested more than 16 deep stop
  // here, as do indices outside the list.
  if (n < 0 || n >= drawCount || drawDepth > 16) return;
  SceneDrawState& st = drawState;
  SceneDrawItem& E = drawItems[n];
  SceneObj& O = *E.obj;
  const int64_t z = O.depth;

  // 1. The place it takes now is the place to repaint next.
  O.old = O.drawn;
  // Old is recorded on every call, but only pass 0 invalidates, shifted by destX and destY into
  // scene coordinates.
  if (pass == 0 && scene && O.drawn.w > 0 && O.drawn.h > 0)
    ddSceneInvalidate(scene, O.drawn.x + destX, O.drawn.y + destY, O.drawn.w, O.drawn.h);

  // 2. In front of the terrain for certain, or maybe covered.
  int seen = 0;
  // With forceDepthTest set, seen stays 0 and every channel goes to a depth-tested kind.
  if (!forceDepthTest) {
    bool decided = false;
    // Probe objects test a single point. A negative probe coordinate counts as seen without any
    // test.
    if ((O.flags2 & S3D_OF2_PROBE) || ((O.flags2 & S3D_OF2_PROBEROOT) && O.parent == -1)) {
      if (O.probeX < 0 || O.probeY < 0) {
        seen = 1;
        decided = true;
      } else {
        // The probe offset is scaled by zoom/100. For example, probeX 20 at zoomX 150 gives 30
        // pixels right of screen.x.
        const int64_t px = O.screen.x + int64_t{O.probeX} * zoomX / 100;
        const int64_t py = O.screen.y + int64_t{O.probeY} * zoomY / 100;
        // The probe passes only when it lies on screen and z is no greater than the depth buffer
        // there. A probe that fails falls through to the grid test rather than deciding 0.
        if (px >= 0 && px < width && py >= 0 && py < height &&
            z <= depth[static_cast<size_t>(py) * width + static_cast<size_t>(px)]) {
          seen = 1;
          decided = true;
        }
      }
    }
    if (!decided) {
      seen = s3dGridSeen(*this, O.drawn, z);
      // A flag set by step 7 on an earlier complete draw of this pass and part also counts as
      // seen.
      if (!seen && (O.flags & seenBit(pass, part))) seen = 1;
    }
  }

  // 3.
  const uint8_t* X = (!seen && (O.flags2 & S3D_OF2_XRAY)) ? O.xrayTable : nullptr;

  // 4. Rows of the part and its depth.
  const int32_t H = O.height;
  // s is the first row and v the row count. When split is negative the cut falls at H - H/4. For
  // example, with H 40, part 0 draws rows 0 to 29 and part 1 draws rows 30 to 39 (s 30, v 10).
  int32_t s = 0, v = H;
  int64_t zz = z;
  if (part == 0) {
    v = split >= 0 ? split : H - (H >> 2);
    zz = z + O.biasNear;
  } else if (part == 1) {
    s = split >= 0 ? split : H - (H >> 2);
    v = H - s;
    zz = z + O.biasFar;
  }
  const int32_t zArg = s3dClampDepth(zz);

  // 5. Tables.
  const uint8_t* T = nullptr;
  const uint8_t* shadeTable = nullptr;
  // Pass 1 uses a shade row; pass 0 uses either the fog table or the object's colour table as the
  // translation T. The fog row index is bits 8 to 14 of z, and depths at or before fogStart get no
  // table, which means an untranslated blit.
  if (pass == 1) {
    shadeTable = ShadeRow(z, false);
  } else if (fogOn && fogTable) {
    T = z > fogStart ? fogTable + 256 * ((z >> 8) & 0x7F) : nullptr;
  } else {
    T = O.colourTable;
  }

  // 6. Channels, last first.
  uint32_t collected = 0;
  // lowerChanged is set once a channel with both CHANGED and PART is met. After that, every
  // channel visited later is redrawn even if it has not changed itself.
  bool lowerChanged = false;
  const RleSprite* shapeSprite = nullptr;
  DibRect shapeRect{0, 0, 0, 0};
  int32_t shapeW = 0;
  const int32_t t = st.divisor;
  // surf is the work surface expressed in clip coordinates. Intersecting with it keeps dst, which
  // adds destX and destY, inside the work area.
  const DibRect surf{-destX, -destY, display ? display->workWidth : width,
                     display ? display->workHeight : height};
  // The loop runs from the highest channel index down and stops at once if there is no states
  // array. A channel must have both FRAMES and SHOWN set.
  for (int32_t c = O.chanCount - 1; c >= 0 && O.states; --c) {
    const SceneChanState cs = O.states[c];
    if ((cs.bits & (S3D_CH_FRAMES | S3D_CH_SHOWN)) != (S3D_CH_FRAMES | S3D_CH_SHOWN)) continue;
    if (!(E.flags & S3D_OF_DRAW) && !(cs.bits & S3D_CH_CHANGED) && !lowerChanged) continue;
    if ((cs.bits & (S3D_CH_CHANGED | S3D_CH_PART)) == (S3D_CH_CHANGED | S3D_CH_PART))
      lowerChanged = true;

    // For a link channel, frame holds a draw-item index instead of a frame. The linked item is
    // drawn only when it is not hidden, is in the scene, is marked in pass 1, is attached, lacks
    // PROCSET and has DRAWN or DRAW set.
    if (cs.bits & S3D_CH_LINK) {
      const int32_t F = cs.frame;
      if (F < 0 || F >= drawCount) continue;
      SceneDrawItem& FI = drawItems[F];
      SceneObj& K = *FI.obj;
      if (K.hide != 0 || !(K.flags & S3D_OF_INSCENE) || (pass == 1 && K.marked == 0) ||
          !(FI.flags2 & S3D_OF2_ATTACHED) || (FI.flags2 & S3D_OF2_PROCSET) ||
          !(FI.flags & (S3D_OF_DRAWN | S3D_OF_DRAW)))
        continue;
      // dy places the child in this object's rows. With part 0, v 30, dy 20 and K.height 25, the
      // child straddles the cut, so it is drawn as part 0 split at 10.
      const int64_t dy = int64_t{K.originY} - O.originY;
      bool drew = true;
      ++drawDepth;
      if (part < 0) {
        DrawObject(F, -1, -1, pass);
      } else if (part == 0) {
        if (dy >= v)
          drew = false;
        else if (dy + K.height <= v)
          DrawObject(F, -1, -1, pass);
        else
          DrawObject(F, 0, static_cast<int32_t>(v - dy), pass);
      } else {
        if (dy + K.height <= s)
          drew = false;
        else if (dy >= s)
          DrawObject(F, -1, -1, pass);
        else
          DrawObject(F, 1, static_cast<int32_t>(s - dy), pass);
      }
      --drawDepth;
      if (drew) {
        if (pass == 1) K.flags &= ~S3D_OF_REDRAW;
        // A child that was drawn loses DRAW and REDRAW and gains DRAWN, which lets later frames
        // know it is already on screen.
        K.flags = (K.flags & ~(S3D_OF_DRAW | S3D_OF_REDRAW)) | S3D_OF_DRAWN;
      }
      continue;
    }

    if (!O.chans) continue;
    const SceneChan& ch = O.chans[c];
    if (!ch.frames || ch.count < 1) continue;
    // Marked channels draw only in pass 1, and unmarked channels only in pass 0.
    if (((cs.bits & S3D_CH_MARKED) != 0) != (pass == 1)) continue;
    if (E.repaintCount == 0) continue;
    const int32_t f = cs.frame;
    if (f < 0 || f >= ch.count || !ch.frames[f]) continue;
    const RleSprite* G = ch.frames[f];
    const RleHeader hd = rleReadHeader(G);
    const int32_t bx = hd.x, by = hd.y, bw = hd.width, bh = hd.height;
    // Zoom applies unless the object has NOZOOM or the channel has NOSCALE.
    const bool scaled = st.zoomed && !(O.flags2 & S3D_OF2_NOZOOM) && !(cs.bits & S3D_CH_NOSCALE);
    // Skips boxes that share no row with the part. A box that starts exactly at s+v passes this
    // test but ends up with zero height, so the clip tests drop it.
    if (int64_t{s} >= int64_t{by} + bh || int64_t{s} + v < by) continue;
    int32_t top = by, bottom = by + bh;
    // Trims the box to the part's rows. For example, with s 30, v 10, by 25 and bh 20, the rows
    // are 30 to 40.
    if (part >= 0) {
      top = std::max(s, by);
      bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{s} + v, int64_t{by} + bh));
    }
    DibRect R;
    if (!scaled) {
      R = {O.originX + bx, O.originY + top, bw, bottom - top};
    } else {
      bottom = std::max(bottom, by);
      // Width and height are differences of scaled edges, so the right edge lands exactly at
      // S(bx+bw, t).
      R = {O.screen.x + S(bx, t), O.screen.y + S(top, t), S(bx + bw, t) - S(bx, t),
           S(bottom, t) - S(top, t)};
    }

    // Channels are walked from high to low, so the mask channel is met before the shaped channels
    // below it. Those shaped channels reuse its sprite, rectangle and width.
    if (c == O.maskChan) {
      shapeSprite = G;
      shapeRect = R;
      shapeW = bw;
    }
    const bool shaped = (cs.bits & S3D_CH_SHAPE) && c < O.maskChan;
    if (shaped && !shapeSprite) continue;  // its mask channel was not drawn in this call

    const DibRect* rects;
    int32_t nRects;
    // More than 4 repaint rectangles collapse into the whole drawn area, and step 7 relies on
    // exactly this case. A changed PART channel uses the item's rect instead.
    if (E.repaintCount > 4) {
      rects = &O.drawn;
      nRects = 1;
    } else if ((cs.bits & (S3D_CH_CHANGED | S3D_CH_PART)) == (S3D_CH_CHANGED | S3D_CH_PART)) {
      rects = &E.rect;
      nRects = 1;
    } else {
      rects = E.repaint;
      nRects = E.repaintCount;
    }

    S3dChoice choice;
    choice.noise = (cs.bits & S3D_CH_NOISE) != 0;
    choice.blend = (cs.bits & S3D_CH_BLEND) != 0;
    choice.blendTable = O.blendTable != nullptr;
    choice.maskBits = O.maskBits != nullptr;
    choice.noMask = (cs.bits & S3D_CH_NOMASK) != 0;
    choice.shape = shaped;
    choice.marked = (cs.bits & S3D_CH_MARKED) != 0;
    choice.seen = seen != 0;
    choice.xlat = T != nullptr;
    choice.xray = X != nullptr;
    choice.shade = shadeTable != nullptr;
    const S3dKind kind = s3dChoose(choice);

    // Each channel's calls start st.hidden from the running total, and the value left afterwards
    // is carried on to the next channel.
    st.hidden = collected;
    for (int32_t k = 0; k < nRects; ++k) {
      DibRect clip;
      // The clip is narrowed in turn by the repaint rectangle, the mask rectangle for shaped
      // channels, and the surface. Any step that returns false or leaves an empty rectangle skips
      // that rectangle.
      if (!ddRectIsect(&clip, &R, &rects[k]) || clip.w <= 0 || clip.h <= 0) continue;
      if (shaped && (!ddRectIsect(&clip, &clip, &shapeRect) || clip.w <= 0 || clip.h <= 0))
        continue;
      if (!ddRectIsect(&clip, &clip, &surf) || clip.w <= 0 || clip.h <= 0) continue;
      ChannelCall call;
      call.kind = kind;
      call.G = G;
      call.bx = bx;
      call.by = by;
      call.bw = bw;
      call.bh = bh;
      call.clip = clip;
      call.R = R;
      // A seen object is passed depth 0 rather than its clamped part depth.
      call.z = seen ? 0 : zArg;
      call.T = T;
      call.X = X;
      call.shade = shadeTable;
      call.shape = shaped ? shapeSprite : nullptr;
      call.shapeRect = shapeRect;
      call.shapeW = shapeW;
      call.scaled = scaled;
      DrawChannel(O, call);
    }
    collected = st.hidden;
  }

  // 7. A whole draw with nothing hidden: later frames may skip the depth test.
  if (collected == 0 && E.repaintCount > 4) O.flags |= seenBit(pass, part);
}

// Turns a clip rectangle into sprite-relative columns and rows, a geometry and buffer pointers,
// then calls the blitter for the chosen kind. dst is offset by destX and destY, but the colour and
// depth pointers use clip coordinates directly.
void cScene3D::DrawChannel(const SceneObj& O, const ChannelCall& c) {
  SceneDrawState& st = drawState;
  const int32_t t = st.divisor;
  const DibRect& clip = c.clip;
  uint8_t* dst = st.bits + st.pitch * (destY + clip.y) + destX + clip.x;
  const ptrdiff_t P = st.pitch;
  const uint8_t* img = colour + static_cast<size_t>(width) * clip.y + clip.x;
  const ptrdiff_t W = width;
  const uint16_t* dep = depth + static_cast<size_t>(width) * clip.y + clip.x;
  // DP is twice width, which is the size in bytes of one row of the 16-bit depth buffer.
  const ptrdiff_t DP = 2 * static_cast<ptrdiff_t>(width);
  const int32_t z = c.z;
  const int32_t shapeBoxX = c.shape ? rleReadHeader(c.shape).x : 0;
  const int32_t shapeBoxY = c.shape ? rleReadHeader(c.shape).y : 0;

  S3dGeom g;
  int32_t startCol, cols, firstRow, rows, phx = 0, phy = 0;
  const uint8_t* maskRow = nullptr;
  int32_t maskCol = 0;
  const unsigned char* shapeTokens = nullptr;
  int32_t shapeStart = 0;
  if (!c.scaled) {
    // firstRow counts from the top of the sprite box. For example, with originY 100, by 5 and
    // clip.y 110, firstRow is 5.
    firstRow = clip.y - O.originY - c.by;
    startCol = clip.x - c.R.x;
    cols = clip.w;
    rows = clip.h;
    // Full depends only on width. A clip as wide as the box must start at its left edge, but its
    // rows may still begin mid-box.
    g = clip.w == c.bw ? S3dGeom::Full : S3dGeom::Clip;
    if (g == S3dGeom::Full) startCol = 0;
    if (O.maskBits) {
      maskRow = O.maskBits + static_cast<ptrdiff_t>(O.maskStride) * (clip.y - O.originY);
      maskCol = c.bx;
    }
    if (c.shape) {
      const int32_t srow = clip.y - shapeBoxY - O.originY;
      shapeTokens = rleRowPtr(c.shape, srow);
      // shapeStart is 0 when the clip spans the whole mask width; otherwise it is the clip's
      // offset from the mask rectangle.
      shapeStart = clip.w == c.shapeW ? 0 : clip.x - c.shapeRect.x;
    }
  } else {
    const int32_t xl = clip.x - O.screen.x, xr = xl + clip.w;
    const int32_t yt = clip.y - O.screen.y, yb = yt + clip.h;
    // U and V map the clip's screen edges back to sprite columns and rows, and ph gives the
    // starting phase for each axis. A divisor of 3 selects Z67, and any other divisor selects Z40.
    startCol = U(xl, t) - c.bx;
    cols = V(xr, t) - U(xl, t);
    firstRow = U(yt, t) - c.by;
    rows = V(yb, t) - U(yt, t);
    phx = ph(xl, t);
    phy = ph(yt, t);
    g = t == 3 ? S3dGeom::Z67 : S3dGeom::Z40;
    if (O.maskBits) {
      maskRow = O.maskBits + static_cast<ptrdiff_t>(O.maskStride) * yt;
      maskCol = xl;
    }
    if (c.shape) {
      shapeStart = c.bx + startCol - shapeBoxX;
      shapeTokens = rleRowPtr(c.shape, c.by + firstRow - shapeBoxY);
    }
  }
  // The blitters trust their caller: keep every column and row inside the box.
  if (startCol < 0 || firstRow < 0 || startCol >= c.bw || firstRow >= c.bh) return;
  // Trims the span to the box. For example, with bw 20, startCol 15 and cols 10, only 5 columns
  // are drawn.
  cols = std::min(cols, c.bw - startCol);
  rows = std::min(rows, c.bh - firstRow);
  if (cols <= 0 || rows <= 0) return;
  // The shaped span must also fit inside the mask sprite's width.
  if (c.shape && (shapeStart < 0 || shapeStart + cols > c.shapeW)) return;
  const unsigned char* tokens = rleRowPtr(c.G, firstRow);
  // The name is recorded even for None, which maps to an empty string.
  lastMember = s3dMemberName(c.kind, g);
  const int32_t bw = c.bw;
  const bool zoom = g == S3dGeom::Z67 || g == S3dGeom::Z40;
  const bool z67 = g == S3dGeom::Z67;
  const bool full = g == S3dGeom::Full;

  // The Noise, Blend, Shape and mask kinds have no Full form, so unscaled clips always pass
  // startCol and cols. The other kinds use a Full form that takes whole rows.
  switch (c.kind) {
    case S3dKind::None:
      break;
    case S3dKind::Noise:
      if (!zoom)
        RleNoiseZ(st, dst, P, dep, DP, z, tokens, bw, startCol, O.noiseRadius, O.noiseTable, cols,
                  rows);
      else
        (z67 ? RleNoiseZ67 : RleNoiseZ40)(st, dst, P, dep, DP, z, tokens, bw, startCol,
                                          O.noiseRadius, O.noiseTable, cols, rows, phx, phy,
                                          clip.w, clip.h);
      break;
    case S3dKind::Blend:
      if (!zoom)
        RleBlendZ(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, O.blendTable);
      else
        (z67 ? RleBlendZ67 : RleBlendZ40)(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows,
                                          phx, phy, O.blendTable);
      break;
    case S3dKind::Shape:
      if (!zoom)
        RleBlitZShape(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, shapeTokens,
                      c.shapeW, shapeStart);
      else
        (z67 ? RleBlitZShape67 : RleBlitZShape40)(st, dst, P, dep, DP, z, tokens, bw, startCol,
                                                  cols, rows, phx, phy, shapeTokens, c.shapeW,
                                                  shapeStart);
      break;
    case S3dKind::ShapeXlat:
      if (!zoom)
        RleBlitZShapeXlat(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, shapeTokens,
                          c.shapeW, shapeStart, c.T);
      else
        (z67 ? RleBlitZShapeXlat67 : RleBlitZShapeXlat40)(st, dst, P, dep, DP, z, tokens, bw,
                                                          startCol, cols, rows, phx, phy,
                                                          shapeTokens, c.shapeW, shapeStart, c.T);
      break;
    case S3dKind::Shade:
      if (full)
        RleShade(st, dst, P, img, W, tokens, bw, rows, c.shade);
      else if (!zoom)
        RleShadeClip(st, dst, P, img, W, tokens, bw, startCol, cols, rows, c.shade);
      else
        (z67 ? RleShade67 : RleShade40)(st, dst, P, img, W, tokens, bw, startCol, cols, rows, phx,
                                        phy, c.shade);
      break;
    case S3dKind::ShadeZ:
      if (full)
        RleShadeZ(st, dst, P, img, W, dep, DP, z, tokens, bw, rows, c.shade);
      else if (!zoom)
        RleShadeZClip(st, dst, P, img, W, dep, DP, z, tokens, bw, startCol, cols, rows, c.shade);
      else
        (z67 ? RleShadeZ67 : RleShadeZ40)(st, dst, P, img, W, dep, DP, z, tokens, bw, startCol,
                                          cols, rows, phx, phy, c.shade);
      break;
    // The plain blit needs neither depth nor tables, so rleDraw8 and rleDraw8Clip are called
    // without the draw state.
    case S3dKind::Blit:
      if (full)
        rleDraw8(dst, P, tokens, bw, rows);
      else if (!zoom)
        rleDraw8Clip(dst, P, tokens, bw, startCol, cols, rows);
      else
        (z67 ? RleBlit67 : RleBlit40)(st, dst, P, tokens, bw, startCol, cols, rows, phx, phy);
      break;
    case S3dKind::BlitXlat:
      if (full)
        RleBlitXlat(st, dst, P, tokens, bw, rows, c.T);
      else if (!zoom)
        RleBlitClipXlat(st, dst, P, tokens, bw, startCol, cols, rows, c.T);
      else
        (z67 ? RleBlitXlat67 : RleBlitXlat40)(st, dst, P, tokens, bw, startCol, cols, rows, phx,
                                              phy, c.T);
      break;
    case S3dKind::BlitZ:
      if (full)
        RleBlitZ(st, dst, P, dep, DP, z, tokens, bw, rows);
      else if (!zoom)
        RleBlitZClip(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows);
      else
        (z67 ? RleBlitZ67 : RleBlitZ40)(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows,
                                        phx, phy);
      break;
    case S3dKind::BlitZXray:
      // The xray forms also receive the colour buffer and its width along with X.
      if (full)
        RleBlitZXray(st, dst, P, dep, DP, z, tokens, bw, rows, img, W, c.X);
      else if (!zoom)
        RleBlitZClipXray(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, img, W, c.X);
      else
        (z67 ? RleBlitZXray67 : RleBlitZXray40)(st, dst, P, dep, DP, z, tokens, bw, startCol,
                                                cols, rows, phx, phy, img, W, c.X);
      break;
    case S3dKind::BlitZXlat:
      if (full)
        RleBlitZXlat(st, dst, P, dep, DP, z, tokens, bw, rows, c.T);
      else if (!zoom)
        RleBlitZClipXlat(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, c.T);
      else
        (z67 ? RleBlitZXlat67 : RleBlitZXlat40)(st, dst, P, dep, DP, z, tokens, bw, startCol,
                                                cols, rows, phx, phy, c.T);
      break;
    case S3dKind::BlitZXlatXray:
      if (full)
        RleBlitZXlatXray(st, dst, P, dep, DP, z, tokens, bw, rows, c.T, img, W, c.X);
      else if (!zoom)
        RleBlitZClipXlatXray(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, c.T, img,
                             W, c.X);
      else
        (z67 ? RleBlitZXlatXray67 : RleBlitZXlatXray40)(st, dst, P, dep, DP, z, tokens, bw,
                                                        startCol, cols, rows, phx, phy, c.T, img,
                                                        W, c.X);
      break;
    case S3dKind::ShadeZMask:
      // Mask forms take the mask row, its stride and the starting mask column computed above.
      if (!zoom)
        RleShadeZMask(st, dst, P, img, W, dep, DP, z, tokens, bw, startCol, cols, rows, c.shade,
                      maskRow, O.maskStride, maskCol);
      else
        (z67 ? RleShadeZMask67 : RleShadeZMask40)(st, dst, P, img, W, dep, DP, z, tokens, bw,
                                                  startCol, cols, rows, phx, phy, c.shade,
                                                  maskRow, O.maskStride, maskCol);
      break;
    case S3dKind::BlitZMask:
      if (!zoom)
        RleBlitZMask(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, maskRow,
                     O.maskStride, maskCol);
      else
        (z67 ? RleBlitZMask67 : RleBlitZMask40)(st, dst, P, dep, DP, z, tokens, bw, startCol,
                                                cols, rows, phx, phy, maskRow, O.maskStride,
                                                maskCol);
      break;
    case S3dKind::BlitZMaskXray:
      if (!zoom)
        RleBlitZMaskXray(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, maskRow,
                         O.maskStride, maskCol, img, W, c.X);
      else
        (z67 ? RleBlitZMaskXray67 : RleBlitZMaskXray40)(st, dst, P, dep, DP, z, tokens, bw,
                                                        startCol, cols, rows, phx, phy, maskRow,
                                                        O.maskStride, maskCol, img, W, c.X);
      break;
    case S3dKind::BlitZMaskXlat:
      if (!zoom)
        RleBlitZMaskXlat(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, maskRow,
                         O.maskStride, maskCol, c.T);
      else
        (z67 ? RleBlitZMaskXlat67 : RleBlitZMaskXlat40)(st, dst, P, dep, DP, z, tokens, bw,
                                                        startCol, cols, rows, phx, phy, maskRow,
                                                        O.maskStride, maskCol, c.T);
      break;
    case S3dKind::BlitZMaskXlatXray:
      if (!zoom)
        RleBlitZMaskXlatXray(st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, maskRow,
                             O.maskStride, maskCol, c.T, img, W, c.X);
      else
        (z67 ? RleBlitZMaskXlatXray67 : RleBlitZMaskXlatXray40)(
            st, dst, P, dep, DP, z, tokens, bw, startCol, cols, rows, phx, phy, maskRow,
            O.maskStride, maskCol, c.T, img, W, c.X);
      break;
  }
}
