// cScene3D: creation, buffers, views, projection and picking.
#include "scene3d/scene3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "display/ddblit.h"
#include "display/dibdraw.h"
#include "lib/ddx/ddx.h"
#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "media/dib/dib.h"
#include "platform/bytes.h"

// NaN gives 0, out-of-range values saturate, and others truncate toward zero. Example: 1e10 gives
// INT32_MAX and -3.7 gives -3.
int32_t s3dSatI32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Saturates at +-2^62, not at the type's ends, so that callers can add a 32-bit offset to the
// result before they saturate to 32 bits.
int64_t s3dSatI64(double v) {
  // lim is 2^62. Project adds the viewport origin times 65536 to this result before narrowing.
  constexpr double lim = 4611686018427387904.0;
  if (!(v == v)) return 0;
  if (v >= lim) return int64_t{1} << 62;
  if (v <= -lim) return -(int64_t{1} << 62);
  return static_cast<int64_t>(v);
}

namespace {

int32_t satFrom64(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

// Sine of whole degrees 0 to 90 in 16.16, rounded. Example: 30 gives 32768 and 90 gives 65536.
struct SinTable {
  int32_t v[91];
  SinTable() {
    for (int d = 0; d <= 90; ++d)
      v[d] = static_cast<int32_t>(std::floor(std::sin(d * (3.14159265358979323846 / 180.0)) *
                                                 65536.0 +
                                             0.5));
  }
};

// Fills depth values with "nothing drawn", 16 bytes a store.
void fillFar(uint16_t* p, size_t n) {
  // Eight uint16 values make one 16-byte vector. may_alias lets the vector stores write uint16_t
  // storage.
  typedef uint16_t V8 __attribute__((vector_size(16), may_alias));
  const V8 far = {S3D_FAR_DEPTH, S3D_FAR_DEPTH, S3D_FAR_DEPTH, S3D_FAR_DEPTH,
                  S3D_FAR_DEPTH, S3D_FAR_DEPTH, S3D_FAR_DEPTH, S3D_FAR_DEPTH};
  size_t i = 0;
  // Values are written one at a time until 16-byte aligned, then 32 per step, then 8, then the
  // rest. Example: 45 values from an aligned start are 32, then 8, then 5.
  for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 15) != 0; ++i) p[i] = S3D_FAR_DEPTH;
  for (; i + 32 <= n; i += 32) {
    V8* v = reinterpret_cast<V8*>(p + i);
    v[0] = far;
    v[1] = far;
    v[2] = far;
    v[3] = far;
  }
  for (; i + 8 <= n; i += 8) *reinterpret_cast<V8*>(p + i) = far;
  for (; i < n; ++i) p[i] = S3D_FAR_DEPTH;
}

// floor(v / u + 0.0001) x u: a coordinate snapped to the pixel grid.
double snap(double v, double u) {
  if (!(u > 0)) return v;  // no view yet; the next apply snaps
  // The 0.0001 nudge keeps a value just below a grid line, from rounding, on that line. Example:
  // 2.9999999 with u 1 snaps to 3.
  return std::floor(v / u + 0.0001) * u;
}

}  // namespace

// 16.16 quotient, saturated. Division by zero gives INT32_MAX, or INT32_MIN for a negative a.
// Example: FxDiv(3, 2) is 98304, which is 1.5.
int32_t FxDiv(int32_t a, int32_t b) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  return satFrom64((int64_t{a} * 65536) / b);
}

// Brings the angle into [0, 360) and folds it into the quarter table. Example: -30 becomes 330 and
// gives -32768; 400 becomes 40; -360 becomes 360 and gives -table.v[0], which is 0.
int32_t SinDeg(int64_t a) {
  static const SinTable table;
  if (a < 0) {
    a = a >= -359 ? a + 360 : 360 - ((-a) % 360);
  } else if (a >= 360) {
    a %= 360;
  }
  if (a <= 90) return table.v[a];
  if (a <= 180) return table.v[180 - a];
  if (a <= 270) return -table.v[a - 180];
  return -table.v[360 - a];
}

// Each vertex is three 4-byte floats, read through kv::getU32 and reinterpreted bit for bit.
// Example: vertex 2, axis 1 is at byte 28.
float s3dVertex(const SceneMeshNode* node, int vertex, int axis) {
  const uint32_t bits = kv::getU32(node->vertices + 12 * vertex + 4 * axis);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Frees everything, resets all plain fields, then sets the default depth range and tick rate.
cScene3D* cScene3D::Init() {
  Free();
  static_cast<cScene3DFields&>(*this) = cScene3DFields{};
  nearZ = 100.0;
  farZ = 400.0;
  maskScale = S3D_MASK_SCALE;
  tickStep = 1;
  tickPeriod = 1;
  return this;
}

void cScene3D::Free() {
  FreeObjects();
  // The hooks are removed only if the scene still has ours installed.
  if (scene && hooks && scene->hooks == hooks.get()) ddSceneSetHooks(scene, nullptr);
  scene = nullptr;
  memFreeNull(colourBlock);
  memFreeNull(depthBlock);
  memFreeNull(grid);
  colour = nullptr;
  depth = nullptr;
  gridCapacity = gridCols = gridRows = 0;
  borderNodes.clear();
  borderNodes.shrink_to_fit();
  drawn.clear();
  dirtyStore.reset();
  copiedStore.reset();
  dirty = copied = nullptr;
  display = nullptr;
  map = nullptr;
  nodes = nullptr;
  nodeCount = 0;
}

// Validates the arguments and replaces the buffers only when there are none or the pixel count
// changed. It stores the geometry, aligns the colour start to the destination column, and
// reapplies the viewport, world rectangle and a mode 0 view about the current centre. The next
// Update repaints whole.
void cScene3D::Setup(DdDisplay* d, int32_t dx, int32_t dy, int32_t w, int32_t h, double x0,
                     double x1, double y0, double y1) {
  if (w <= 0 || h <= 0 || !(x0 < x1) || !(y0 < y1)) EXC_THROW(ERR_PARAM);
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  if (pixels > (size_t{1} << 40)) EXC_THROW(ERR_NOMEM);
  if (!colourBlock || static_cast<size_t>(width) * static_cast<size_t>(height) != pixels) {
    // New blocks first, so a failure keeps the old ones.
    auto* c = static_cast<uint8_t*>(memAlloc(pixels + 24));
    // If the depth block fails, the colour block is freed before throwing.
    auto* z = static_cast<uint16_t*>(memTryAlloc(2 * pixels + 16));
    if (!z) {
      memFree(c);
      EXC_THROW(ERR_NOMEM);
    }
    memFree(colourBlock);
    memFree(depthBlock);
    colourBlock = c;
    depthBlock = z;
  }
  display = d;
  destX = dx;
  destY = dy;
  width = w;
  height = h;
  // The buffer start shares the destination column's alignment, so row copies keep it.
  const auto addr = reinterpret_cast<uintptr_t>(colourBlock);
  const auto want = static_cast<uintptr_t>(((dx % 8) + 8) % 8);
  // Example: dx 13 wants 5; a block at 2 mod 8 gets offset 3, so colour lies at 5 mod 8. The 24
  // spare bytes cover the offset.
  colour = colourBlock + ((want - addr % 8) + 8) % 8;
  depth = depthBlock + 4;
  zoomX = zoomY = 100;
  // The setup scale is recorded only by the first Setup; RecalcView measures zoom against it.
  if (upSetupX == 0 && upSetupY == 0) {
    upSetupX = (x1 - x0) / w;
    upSetupY = (y1 - y0) / h;
  }
  upX = (x1 - x0) / w;
  upY = (y1 - y0) / h;
  // depthScale maps the far plane to S3D_FAR_DEPTH, and is kept unchanged when the range is empty.
  if (farZ > nearZ) depthScale = S3D_FAR_DEPTH / (farZ - nearZ);
  RecalcDepthPerPixel();
  SetViewport(0, 0, w, h);
  SetWorldRect(x0, x1, y0, y1);
  SetView(0, cx, cy);
  if (renderKind == S3D_KIND_TEXTURE) {
    const float o[3] = {0, 0, 0};
    SceneProj a, b;
    Project(&a, o, 0, 0, 1.0, 0);
    Project(&b, o, 0, 0, 0, 0);
    // For texture scenes, heightStep is the 16.16 screen y offset of one height unit.
    heightStep = satFrom64(int64_t{a.y} - b.y);
  }
  invalidated = 1;
  tint = 0;
  ClearNodes();
}

// Creates the dirty and copied lists once and clears them each time, then sets up a texture scene.
void cScene3D::SetupEx(DdDisplay* d, int32_t dx, int32_t dy, int32_t w, int32_t h, double x0,
                       double x1, double y0, double y1, double cell, double levelH) {
  if (!dirtyStore) dirtyStore = std::make_unique<DdRectListOf<S3D_RECTS>>();
  if (!copiedStore) copiedStore = std::make_unique<DdRectListOf<S3D_RECTS>>();
  ddRectListClear(dirtyStore.get());
  ddRectListClear(copiedStore.get());
  dirty = dirtyStore.get();
  copied = copiedStore.get();
  cellSize = cell;
  levelHeight = levelH;
  background = 0;
  renderKind = S3D_KIND_TEXTURE;
  Setup(d, dx, dy, w, h, x0, x1, y0, y1);
}

void cScene3D::RecalcDepthPerPixel() {
  // Depth units per setup pixel in 16.16, rounded.
  depthPerPixel = s3dSatI32(std::floor(upSetupX * depthScale * 10.0 * 65536.0 + 0.5));
}

void cScene3D::SetViewport(int32_t x, int32_t y, int32_t w, int32_t h) {
  // The whole viewport must lie in the buffers: everything is clipped to it alone.
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t{x} + w > width || int64_t{y} + h > height)
    EXC_THROW(ERR_PARAM);
  vpX0 = x;
  vpY0 = y;
  vpX1 = x + w;
  vpY1 = y + h;
  // The view is reapplied with the requested centre, so snapping follows the new scale.
  ApplyView(mode, reqCx, reqCy);
}

void cScene3D::SetWorldRect(double x0, double x1, double y0, double y1) {
  if (!(x0 < x1) || !(y0 < y1)) EXC_THROW(ERR_PARAM);
  worldX0 = x0;
  worldX1 = x1;
  worldY0 = y0;
  worldY1 = y1;
  ApplyView(mode, reqCx, reqCy);
}

void cScene3D::SetView(int32_t m, double x, double y) {
  if (m < 0 || m > 12) EXC_THROW(ERR_PARAM);
  reqCx = x;
  reqCy = y;
  ApplyView(m, x, y);
}

// Mode 4 is stored as 12, and modes 8 to 12 are the top views. The requested centre is snapped to
// the pixel grid in rotated screen axes, then turned back to world axes. The eye position follows
// from the centre. Modes 5 to 7 leave the eye as it was.
void cScene3D::ApplyView(int32_t m, double x, double y) {
  if (m < 0 || m > 12) EXC_THROW(ERR_PARAM);
  if (m == 4) m = 12;
  const bool top = (m & 8) != 0;
  const int32_t vw = vpX1 - vpX0, vh = vpY1 - vpY0;
  // World units per pixel. Oblique views scale y by S3D_R2.
  upX = vw > 0 ? (worldX1 - worldX0) / vw : 0;
  upY = vh > 0 ? (worldY1 - worldY0) * (top ? 1.0 : S3D_R2) / vh : 0;
  mode = m;
  viewBit = top ? 16 : 1 << m;
  const double s = S3D_S;
  double P, Q;
  switch (m & ~8) {
    case 0:
      P = snap((x - y) * s, upX);
      Q = snap((x + y) * s, upY);
      cx = (Q + P) * s;
      cy = Q * s - P * s;
      break;
    case 1:
      P = snap((x + y) * s, upX);
      Q = snap((y - x) * s, upY);
      cx = P * s - Q * s;
      cy = (Q + P) * s;
      break;
    case 2:
      P = snap((y - x) * s, upX);
      Q = snap(-(x + y) * s, upY);
      cx = -P * s - Q * s;
      cy = P * s - Q * s;
      break;
    case 3:
      P = snap(-(x + y) * s, upX);
      Q = snap((x - y) * s, upY);
      cx = Q * s - P * s;
      cy = -P * s - Q * s;
      break;
    case 4:
      cx = snap(x, upX);
      cy = snap(y, upY);
      break;
    default:  // modes 5 to 7 keep their centre as given; they project nothing
      cx = x;
      cy = y;
      break;
  }
  eyeDistance = S3D_EYE;
  if (top) {
    ex = -cx;
    ey = -cy;
    ez = -S3D_EYE;
  } else {
    switch (m) {
      case 0:
        ex = (cy - cx) * s;
        ey = (cx + cy) / 2;
        break;
      case 1:
        ex = -(cx + cy) * s;
        ey = (cy - cx) / 2;
        break;
      case 2:
        ex = (cx - cy) * s;
        ey = -(cx + cy) / 2;
        break;
      case 3:
        ex = (cx + cy) * s;
        ey = (cx - cy) / 2;
        break;
      default:
        break;
    }
    if (m <= 3) ez = ey + S3D_OBLIQUE_DEPTH;
  }
  RecalcView();
}

// Does nothing while the world rectangle or the viewport is empty. Otherwise it sets pixels per
// unit, the zoom class and the depth change per world unit along each axis.
void cScene3D::RecalcView() {
  if (!(worldX0 < worldX1) || !(worldY0 < worldY1) || vpX1 <= vpX0 || vpY1 <= vpY0) return;
  ppuX = (vpX1 - vpX0) / (worldX1 - worldX0);
  ppuY = (vpY1 - vpY0) / (worldY1 - worldY0);
  auto zoomClass = [](double upSetup, double ppu) {
    const int32_t p = s3dSatI32(upSetup * ppu * 100 + 0.5);
    // Ratio of the setup unit to the current unit, in percent: up to 53 gives 40, up to 83 gives
    // 67, otherwise 100. Example: upSetup 2 and ppu 0.4 give 80, which is class 67.
    return p <= 53 ? 40 : p <= 83 ? 67 : 100;
  };
  zoomX = zoomClass(upSetupX, ppuX);
  zoomY = zoomClass(upSetupY, ppuY);
  double sx = 0, sy = 0;
  switch (mode) {
    case 0: sx = -1; sy = -1; break;
    case 1: sx = 1; sy = -1; break;
    case 2: sx = 1; sy = 1; break;
    case 3: sx = -1; sy = 1; break;
    default: break;
  }
  // Top views leave sx and sy at 0, so their x and y depth rates come out 0.
  if (mode >= 5 && mode <= 7) return;  // nothing projects
  const float o[3] = {0, 0, 0};
  SceneProj p0, px, py, pz;
  Project(&p0, o, 0, 0, 0, 1);
  Project(&px, o, sx, 0, 0, 1);
  Project(&py, o, 0, sy, 0, 1);
  Project(&pz, o, 0, 0, 1.0, 1);
  depthPerUnitX = (static_cast<double>(px.depth) - p0.depth) / 65536;
  depthPerUnitY = (static_cast<double>(py.depth) - p0.depth) / 65536;
  depthPerUnitZ = (static_cast<double>(pz.depth) - p0.depth) / 65536;
}

// The scale is updated only while near stays below far; otherwise the old scale stays.
void cScene3D::SetNear(float v) {
  nearZ = v;
  if (nearZ < farZ) {
    depthScale = S3D_FAR_DEPTH / (farZ - nearZ);
    RecalcDepthPerPixel();
  }
}

void cScene3D::SetFar(float v) {
  farZ = v;
  if (farZ > nearZ) {
    depthScale = S3D_FAR_DEPTH / (farZ - nearZ);
    RecalcDepthPerPixel();
  }
}

// The eye lies diagonally from the centre at eyeDistance times S3D_S, in a direction set by the
// mode; other modes return the centre itself. Null outputs are skipped.
void cScene3D::GetEyePos(float* x, float* y, float* z) const {
  const double b = eyeDistance * S3D_S;
  double px = cx, py = cy;
  switch (mode) {
    case 0: case 8: px = cx + b; py = cy + b; break;
    case 1: case 9: px = cx - b; py = cy + b; break;
    case 2: case 10: px = cx - b; py = cy - b; break;
    case 3: case 11: px = cx + b; py = cy - b; break;
    default: break;
  }
  if (x) *x = static_cast<float>(px);
  if (y) *y = static_cast<float>(py);
  if (z) *z = static_cast<float>(eyeDistance);
}

// Maps a world point plus offsets to 16.16 screen coordinates, either 16.16 or integer depth, and
// a flag telling whether it lies in the viewport. Modes 4 to 7 set only inside, to 0. Example:
// worldX0 0, ppuX 2, u 10.25 and vpX0 0 give about 20.5 in 16.16.
int cScene3D::Project(SceneProj* out, const float p[3], double dx, double dy, double dz,
                      int depth16) const {
  const double s = S3D_S;
  const double px = p[0] + dx, py = p[1] + dy;
  double pz = p[2] + dz;
  // A height within 0.01 of zero counts as zero.
  if (std::fabs(pz) < 0.01) pz = 0;
  double u, t, v;
  if (mode <= 3) {
    double A, w;
    switch (mode) {
      case 0: u = ex + s * px - s * py; A = -px / 2; w = -py / 2; break;
      case 1: u = ex + s * (px + py); A = px / 2; w = -py / 2; break;
      case 2: u = ex + s * py - s * px; A = px / 2; w = py / 2; break;
      default: u = ex - s * (px + py); A = -px / 2; w = py / 2; break;
    }
    const double h = s * pz;
    t = A + w + h + ey;
    v = A + w - h + ez;
  } else if (mode >= 8 && mode <= 11) {
    const double B = s * (px + ex), o = s * (py + ey);
    switch (mode) {
      case 8: u = B - o; t = -B - o; break;
      case 9: u = B + o; t = B - o; break;
      case 10: u = o - B; t = B + o; break;
      default: u = -B - o; t = o - B; break;
    }
    v = -(pz + ez);
  } else if (mode == 12) {
    u = px + ex;
    t = -(py + ey);
    v = eyeDistance - pz;
  } else {
    out->inside = 0;
    return 0;
  }
  const int64_t x =
      s3dSatI64(((u - worldX0) * ppuX + 0.0001) * 65536 + 0.5) + int64_t{vpX0} * 65536;
  const int64_t y =
      s3dSatI64(((worldY1 - t) * ppuY + 0.0001) * 65536 + 0.5) + int64_t{vpY0} * 65536;
  const double d = (v - nearZ) * depthScale;
  out->x = satFrom64(x);
  out->y = satFrom64(y);
  // Integer depth is truncated, 16.16 depth is rounded, and both saturate.
  out->depth = depth16 ? s3dSatI32(d * 65536 + 0.5) : s3dSatI32(d);
  out->inside = int64_t{vpX0} * 65536 <= x && x < int64_t{vpX1} * 65536 &&
                int64_t{vpY0} * 65536 <= y && y < int64_t{vpY1} * 65536;
  return out->inside;
}

// Inverts the oblique projection from a pixel and an integer depth value. Other modes throw
// ERR_PARAM.
void cScene3D::Unproject(float out[3], int32_t px, int32_t py, double depthValue) const {
  if (mode < 0 || mode > 3) EXC_THROW(ERR_PARAM);
  const double s = S3D_S;
  const double b = (px - vpX0) / ppuX + worldX0 - ex;
  const double c = worldY1 - (py - vpY0) / ppuY - ey;
  const double d = depthValue / depthScale + nearZ - ez;
  const double e = -b * s - c / 2 - d / 2, f = b * s - c / 2 - d / 2;
  const double g = (c + d) / 2 + b * s, k = (c + d) / 2 - b * s;
  double x, y;
  switch (mode) {
    case 0: x = f; y = e; break;
    case 1: x = g; y = f; break;
    case 2: x = k; y = g; break;
    default: x = e; y = k; break;
  }
  out[0] = static_cast<float>(x);
  out[1] = static_cast<float>(y);
  out[2] = static_cast<float>(c * s - d * s);
}

// For oblique modes, the pixel's offset from the projected centre is turned into world units and
// shifted diagonally by height, which gives the point at that height. Modes 5 to 7 throw
// ERR_PARAM.
int cScene3D::ScreenToWorld(int32_t px, int32_t py, float height, float* wx, float* wy) const {
  const double s = S3D_S;
  double x, y;
  if (mode <= 3) {
    const float o[3] = {0, 0, 0};
    SceneProj c;
    Project(&c, o, cx, cy, 0, 0);
    const double f = (static_cast<double>(px) * 65536 - c.x) / 65536, g = (static_cast<double>(py) * 65536 - c.y) / 65536;
    const double e = height * s, U = f * upX, V = g * upY;
    switch (mode) {
      case 0: x = cx + e + (U + V) * s; y = cy + e + (V - U) * s; break;
      case 1: x = cx - e + (U - V) * s; y = cy + e + (U + V) * s; break;
      case 2: x = cx - e - (U + V) * s; y = cy - e + (U - V) * s; break;
      default: x = cx + e + (V - U) * s; y = cy - e - (U + V) * s; break;
    }
  } else if (mode >= 8) {
    // The exact inverse of Project at any height: top views do not shift with height.
    const double u = (px - vpX0) / ppuX + worldX0, t = worldY1 - (py - vpY0) / ppuY;
    if (mode == 12) {
      x = u - ex;
      y = -t - ey;
    } else {
      double B, o;
      switch (mode) {
        case 8: B = (u - t) / 2; o = -(u + t) / 2; break;
        case 9: B = (u + t) / 2; o = (u - t) / 2; break;
        case 10: B = (t - u) / 2; o = (u + t) / 2; break;
        default: B = -(u + t) / 2; o = (t - u) / 2; break;
      }
      x = B / s - ex;
      y = o / s - ey;
    }
  } else {
    EXC_THROW(ERR_PARAM);
  }
  if (wx) *wx = static_cast<float>(x);
  if (wy) *wy = static_cast<float>(y);
  return 0;
}

uint16_t cScene3D::DepthAt(int32_t x, int32_t y) const {
  // Points outside the buffer, or a scene without one, read 0xFFFF.
  if (!depth || x < 0 || y < 0 || x >= width || y >= height) return 0xFFFF;
  return depth[static_cast<size_t>(y) * width + x];
}

// Returns 1 with the world point when the pixel's depth unprojects inside the map. A pixel beyond
// the far depth returns 0 and leaves the outputs alone. A point outside the map returns 0 with a
// point one cell outside and one level down.
int cScene3D::PickGround(int32_t x, int32_t y, float* wx, float* wy, float* wz) const {
  if (!map) return 0;
  const uint16_t d = DepthAt(x, y);
  if (d > S3D_FAR_DEPTH) return 0;
  float w[3];
  Unproject(w, x, y, d);
  if (w[0] >= 0 && w[0] < cellSize * (map->width - 0.01) && w[1] >= 0 &&
      w[1] < cellSize * (map->height - 0.01)) {
    if (wx) *wx = w[0];
    if (wy) *wy = w[1];
    if (wz) *wz = w[2];
    return 1;
  }
  if (wx) *wx = static_cast<float>(-cellSize);
  if (wy) *wy = static_cast<float>(-cellSize);
  if (wz) *wz = static_cast<float>(-levelHeight);
  return 0;
}

bool cScene3D::Suspended() const { return display && ddSuspended(display); }

// Matches the early returns in Update, which skip drawing while suspended or while a tint waits on
// a valid screen.
bool cScene3D::Skipped() const { return Suspended() || (tint && !invalidated); }

void cScene3D::Clear() {
  if (Skipped() || !colour) return;
  // When the viewport spans whole rows, the region is one contiguous run.
  if (vpX0 == 0 && vpX1 == width) {  // whole rows: one run each
    const size_t at = static_cast<size_t>(vpY0) * width;
    const size_t n = static_cast<size_t>(vpY1 - vpY0) * width;
    std::memset(colour + at, background, n);
    fillFar(depth + at, n);
    return;
  }
  dibFill8(colour, width, vpX0, vpY0, vpX1 - vpX0, vpY1 - vpY0,
           static_cast<uint8_t>(background));
  for (int32_t y = vpY0; y < vpY1; ++y)
    fillFar(depth + static_cast<size_t>(y) * width + vpX0, static_cast<size_t>(vpX1 - vpX0));
}

// Prepends to the list. The list does not own its nodes, and ClearNodes only forgets them.
void cScene3D::PushNode(SceneMeshNode* node) {
  node->next = nodes;
  nodes = node;
  ++nodeCount;
}

void cScene3D::ClearNodes() {
  nodes = nullptr;
  nodeCount = 0;
}

namespace {

// The background copy the display scene's render pass runs: the work surface (the 3D picture
// with its objects) into the spare surface the scene composes its items on.
class SceneHooks final : public DdSceneHooks {
 public:
  explicit SceneHooks(cScene3D* s) : s_(s) {}
  // Locks the display, then the spare surface. If the spare lock fails, the display lock is
  // released and the error is returned.
  int lock(DdDisplay* d) override {
    const int r = ddLock(d);
    if (r != 0) return r;
    const kv::HResult res = ddLockRestoring(
        d, [d] { return d->spare.get(); }, &s_->lockedBits, &s_->lockedPitch, 0x20, [] {});
    if (res != kv::DD_OK || !s_->lockedBits) {
      ddUnlock(d);
      s_->lockedBits = nullptr;
      return res != kv::DD_OK ? res : kv::DDERR_SURFACELOST;
    }
    d_ = d;
    return 0;
  }
  // Copies a rectangle of the locked work surface, or all of it for null, to the same place on the
  // spare surface, clipped to the work size. It does nothing unless both surfaces are locked.
  int blit(const DibRect* rect) override {
    DdDisplay* d = d_;
    if (!d || !d->lockedBits || !s_->lockedBits) return 0;
    const DibRect all{0, 0, d->workWidth, d->workHeight};
    DibRect r = rect ? *rect : all;
    if (!ddRectIsect(&r, &r, &all) || r.w <= 0 || r.h <= 0) return 0;
    const size_t bpp = static_cast<size_t>(std::max(1, d->workPixelBytes));
    for (int32_t y = 0; y < r.h; ++y)
      std::memcpy(s_->lockedBits + static_cast<ptrdiff_t>(s_->lockedPitch) * (r.y + y) +
                      bpp * r.x,
                  d->lockedBits + static_cast<ptrdiff_t>(d->lockedPitch) * (r.y + y) + bpp * r.x,
                  bpp * static_cast<size_t>(r.w));
    return 0;
  }
  // Releases in reverse order of lock.
  void unlock() override {
    if (!d_) return;
    if (d_->spare && s_->lockedBits) d_->spare->unlock();
    s_->lockedBits = nullptr;
    s_->lockedPitch = 0;
    ddUnlock(d_);
    d_ = nullptr;
  }

 private:
  cScene3D* s_;
  DdDisplay* d_ = nullptr;
};

}  // namespace

// Takes the hooks off the old scene if they are still ours, and installs them on the new one. The
// hooks object is made once and kept.
void cScene3D::Attach(DdScene* s) {
  if (scene && hooks && scene->hooks == hooks.get()) ddSceneSetHooks(scene, nullptr);
  scene = s;
  if (!s) return;
  if (!hooks) hooks = std::make_unique<SceneHooks>(this);
  ddSceneSetHooks(s, hooks.get());
}

int cScene3D::Update() {
  surfaceRestored = false;
  // The animation tick.
  tickAcc -= tickStep;
  const int32_t period = std::max(tickPeriod, 1);
  while (tickAcc < 0) {
    tickAcc += period;
    tickCount += 1;
  }
  if (Suspended()) {
    // Nothing reaches the screen: what changed meanwhile is repainted whole after the resume.
    invalidated = 1;
    // Removed slots are still recycled while drawing is skipped.
    EndOfPass();
    return 0;
  }
  if (tint && !invalidated) {
    EndOfPass();
    return 0;
  }
  const int listError = ObjectPass();
  if (listError != 0) {
    // ObjectPass fails only on memory; the screen is left unknown, so it is marked for a full
    // repaint.
    invalidated = 1;
    EXC_THROW(listError);
  }
  int error = passError;
  // The first error wins, counting passError from the object pass.
  auto note = [&](int e) {
    if (e != 0 && error == 0) error = e;
  };
  note(Present());
  if (display && colour) {
    note(DrawRegions());
    note(DrawObjects());
  }
  ReleaseLinks();
  // A pass that failed, or a surface that lost its pixels, left the screen unknown: the next
  // update repaints it whole.
  invalidated = error != 0 || surfaceRestored ? 1 : 0;
  // A throw here skips the tint reapply and EndOfPass.
  if (error != 0) EXC_THROW(error);
  if (tint) {
    tint = 0;
    SetTint(1, tintTable);
  }
  EndOfPass();
  return 0;
}
