// Helpers shared by the object drawing of the renderer (not part of its interface).
#pragma once

#include "scene3d/scene3d.h"

// The viewport as (x, y, w, h).
DibRect s3dViewport(const cScene3DFields& s);
// The screen box of a channel's current frame (at the zoom class unless the object is never
// scaled); empty without a frame.
DibRect s3dChanBox(const cScene3DFields& s, const SceneObj& o, int32_t chan);
// Adds a rectangle to an item's repaint list (capacity 4; an overflow repaints the object whole).
bool s3dRepaintAdd(SceneDrawItem& item, const DibRect& r, int32_t viewWidth, int32_t viewHeight);
// The grid test: 1 unless a coarse depth cell covered by `r` lies nearer than z. Without a grid
// nothing is known to be in front: 0.
int s3dGridSeen(const cScene3DFields& s, const DibRect& r, int64_t z);

// The blitter a frame channel is drawn with: the kind by the channel and its tables, the
// geometry by the clip (whole box width, clipped columns, decimated at 67 % or 40 %).
enum class S3dKind {
  None, Noise, Blend, Shape, ShapeXlat, Shade, ShadeZ, Blit, BlitXlat, BlitZ, BlitZXray,
  BlitZXlat, BlitZXlatXray, ShadeZMask, BlitZMask, BlitZMaskXray, BlitZMaskXlat,
  BlitZMaskXlatXray
};
enum class S3dGeom { Full, Clip, Z67, Z40 };
struct S3dChoice {
  bool noise = false, blend = false, blendTable = false;
  bool maskBits = false, noMask = false;  // the object has a mask plane; the channel ignores it
  bool shape = false, marked = false, seen = false;
  bool xlat = false, xray = false, shade = false;  // the tables at hand
};
S3dKind s3dChoose(const S3dChoice& c);
// The blitter's name ("" for none).
const char* s3dMemberName(S3dKind k, S3dGeom g);

// One frame channel's draw, as DrawObject chose it.
struct cScene3D::ChannelCall {
  S3dKind kind = S3dKind::None;
  const RleSprite* G = nullptr;
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  DibRect clip{}, R{};
  int32_t z = 0;
  const uint8_t* T = nullptr;
  const uint8_t* X = nullptr;
  const uint8_t* shade = nullptr;
  const RleSprite* shape = nullptr;
  DibRect shapeRect{};
  int32_t shapeW = 0;
  bool scaled = false;
};

// Decimation at the 67 % (t = 3) and 40 % (t = 5) classes: the screen offset of frame offset p,
// and for screen offset q the phase and the first (U) and end (V) frame offsets it covers.
inline int32_t s3dZoomS(int32_t p, int32_t t) {
  const int32_t r = p % t;
  return 2 * (p / t) + (t == 3 ? (r + 1) >> 1 : r >> 1);
}
inline int32_t s3dZoomPh(int32_t q, int32_t t) { return t == 3 ? 2 * (q % 2) : 2 * (q % 2) + 1; }
inline int32_t s3dZoomU(int32_t q, int32_t t) { return t * (q / 2) + s3dZoomPh(q, t); }
inline int32_t s3dZoomV(int32_t q, int32_t t) {
  return t * (q / 2) + (t == 3 ? q % 2 : (q % 2 != 0 ? 2 : -1));
}
