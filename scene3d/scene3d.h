// The software renderer of the terrain map: one cScene3D serves one 3D picture (the editor's
// oblique map view, or an offscreen top view for thumbnails, depth images and cover masks). It
// owns an 8-bit colour buffer and a 16-bit depth buffer of one size (30000 = nothing drawn,
// smaller = nearer), a view (mode, centre, world rectangle, viewport) and the list of terrain
// nodes to draw. The projection is parallel; every screen coordinate is 16.16 fixed point.
//
// The projection is done in doubles in a fixed order with fixed constants, and this library is
// built with -ffp-contract=off and without fast-math, so pictures do not depend on the compiler.
// Conversions from double to integer saturate.
#pragma once

#include <cstdint>
#include <vector>

#include <memory>

#include "mediacache/tmap.h"
#include "scene/ddrect.h"

struct DdDisplay;
struct DdScene;

constexpr int S3D_RECTS = 100;  // rectangles of each of the scene's two lists

// 45-degree turns use this value, not an exact square root.
constexpr double S3D_S = 0.7071067811865;
constexpr double S3D_R2 = 1.414213562373;
constexpr int32_t S3D_FAR_DEPTH = 30000;  // depth buffer value where nothing was drawn
constexpr double S3D_EYE = 200.0;
constexpr double S3D_OBLIQUE_DEPTH = 282.84271247460003;  // 200 x sqrt(2)
constexpr int32_t S3D_ONE = 65536;
constexpr double S3D_LEVEL_HEIGHT = static_cast<double>(9.966f);
constexpr double S3D_MASK_SCALE = static_cast<double>(1.1f);

// Render kinds: how DrawNodes paints faces.
enum : int32_t {
  S3D_KIND_TEXTURE = 0,   // node textures (the 3D view)
  S3D_KIND_THUMB = 2,     // level colours, then height banding (top-view thumbnails)
  S3D_KIND_MASK1 = 3,     // colour 254, enlarged by the mask scale (cover masks, first pass)
  S3D_KIND_MASK2 = 4,     // colour 255 (cover masks, second pass)
  S3D_KIND_DEPTH = 5,     // colour 255, then the depth image
};

// Face record flag: the face is solid for the coarse depth grid.
constexpr uint8_t S3D_FACE_SOLID = 0x20;

// 16.16 helpers shared by the renderer.
inline int32_t FxMul(int32_t a, int32_t b) {
  return static_cast<int32_t>((int64_t{a} * b + 0x8000) >> 16);
}
// (a << 16) / b truncated toward zero; b must not be 0. The result saturates.
int32_t FxDiv(int32_t a, int32_t b);
// 16.16 sine and cosine of whole degrees, from a table of 91 rounded entries.
int32_t SinDeg(int64_t degrees);
inline int32_t CosDeg(int64_t degrees) { return SinDeg(degrees + 90); }

// Saturating conversions (NaN is 0).
int32_t s3dSatI32(double v);
int64_t s3dSatI64(double v);

// The result of a projection.
struct SceneProj {
  int32_t x = 0;       // 16.16 screen x
  int32_t y = 0;       // 16.16 screen y
  int32_t depth = 0;   // 16.16 or whole scaled depth
  int32_t inside = 0;  // 1 when (x, y) lies in the viewport
};

// What one triangle's drawing needs: the buffers, their pitch, the viewport (whole pixels) and
// the texture (square, `side` texels a row) or the flat colour.
struct SceneRaster {
  uint8_t* colour = nullptr;
  uint16_t* depth = nullptr;
  int32_t pitch = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  const uint8_t* texture = nullptr;
  int32_t side = 0;
  uint8_t flat = 0;
};

// A textured triangle: vertices v (16.16 x, y, depth), texture coordinates s, t as 16.16
// fractions of the side (above 0xFFF6 taken as 0xFFF6). Rows [top, bottom), pixels [left,
// right); colour and depth are written without a depth test; reversed winding draws nothing.
void s3dDrawTextured(const SceneRaster& r, const SceneProj* const v[3], const uint32_t s[3],
                     const uint32_t t[3]);
// The same triangle filled with r.flat, by the edge-walking filler.
void s3dDrawFlat(const SceneRaster& r, const SceneProj* const v[3]);

// The scene's plain fields, zero as a fresh scene has them before Init.
struct cScene3DFields {
  DdScene* scene = nullptr;      // attached display scene
  DdDisplay* display = nullptr;  // null for offscreen scenes
  uint8_t* colourBlock = nullptr;
  uint8_t* colour = nullptr;
  uint16_t* depthBlock = nullptr;
  uint16_t* depth = nullptr;
  int32_t destX = 0, destY = 0;
  int32_t width = 0, height = 0;
  int32_t vpX0 = 0, vpY0 = 0, vpX1 = 0, vpY1 = 0;
  double worldX0 = 0, worldX1 = 0, worldY0 = 0, worldY1 = 0;
  double eyeDistance = 0;
  double reqCx = 0, reqCy = 0;
  double cx = 0, cy = 0;
  int32_t mode = 0;
  int32_t viewBit = 0;
  double ex = 0, ey = 0, ez = 0;
  double cellSize = 0, levelHeight = 0;
  double ppuX = 0, ppuY = 0;
  double upX = 0, upY = 0;
  double upSetupX = 0, upSetupY = 0;
  int32_t heightStep = 0;
  double depthScale = 0, nearZ = 0, farZ = 0;
  int32_t renderKind = 0;
  int32_t background = 0;
  double maskScale = 0;
  int32_t fogOn = 0;
  const uint8_t* fogTable = nullptr;
  int32_t fogStart = 0, fogEnd = 0;
  DdRectList* dirty = nullptr;
  DdRectList* copied = nullptr;
  int32_t nodeCount = 0;
  SceneMeshNode* nodes = nullptr;
  int32_t shadeRows = 0;
  const uint8_t* shade = nullptr;
  TMap* map = nullptr;
  uint8_t levelColour[6] = {};
  const uint8_t* translation = nullptr;
  int32_t tickStep = 0, tickPeriod = 0, tickCount = 0, tickAcc = 0;
  int32_t invalidated = 0;
  int32_t tint = 0;
  const uint8_t* tintTable = nullptr;
  int32_t depthPerPixel = 0;
  int32_t zoomX = 0, zoomY = 0;
  double depthPerUnitX = 0, depthPerUnitY = 0, depthPerUnitZ = 0;
  // Coarse depth grid: a lower bound of the terrain depth per tile.
  int32_t gridTileW = 0, gridTileH = 0, gridCols = 0, gridRows = 0, gridCapacity = 0;
  int32_t gridX = 0, gridY = 0;  // origin, in (-tile, 0]
  uint16_t* grid = nullptr;
  uint8_t* lockedBits = nullptr;
  int32_t lockedPitch = 0;
};

struct cScene3D : cScene3DFields {
  // The border ring of the last RenderMap (kept until the next one) and the nodes of the last
  // DrawNodes in drawing order.
  std::vector<SceneMeshNode> borderNodes;
  std::vector<const SceneMeshNode*> drawn;
  // What `dirty` and `copied` point at once SetupEx made them.
  std::unique_ptr<DdRectListOf<S3D_RECTS>> dirtyStore, copiedStore;
  SceneRaster raster;                      // set per node by DrawNodes

  cScene3D() = default;
  cScene3D(const cScene3D&) = delete;
  cScene3D& operator=(const cScene3D&) = delete;
  ~cScene3D() { Free(); }

  cScene3D* Init();
  void Setup(DdDisplay* display, int32_t dx, int32_t dy, int32_t w, int32_t h, double x0,
             double x1, double y0, double y1);
  void SetupEx(DdDisplay* display, int32_t dx, int32_t dy, int32_t w, int32_t h, double x0,
               double x1, double y0, double y1, double cell, double levelH);
  void Free();

  void SetViewport(int32_t x, int32_t y, int32_t w, int32_t h);
  void SetWorldRect(double x0, double x1, double y0, double y1);
  void SetView(int32_t mode, double cx, double cy);
  void SetNear(float nearZ);
  void SetFar(float farZ);
  void GetEyePos(float* x, float* y, float* z) const;
  void Invalidate() { invalidated = 1; }

  int Project(SceneProj* out, const float p[3], double dx, double dy, double dz,
              int depth16) const;
  void Unproject(float out[3], int32_t px, int32_t py, double depthValue) const;
  int ScreenToWorld(int32_t px, int32_t py, float height, float* wx, float* wy) const;
  uint16_t DepthAt(int32_t x, int32_t y) const;
  int PickGround(int32_t x, int32_t y, float* wx, float* wy, float* wz) const;

  void Clear();
  void DrawNodes();
  void Render();

  // Parts of the drawing, open for tests.
  void RenderMap();
  int CellVisible(int32_t sx, int32_t sy, double zTop, double zBottom) const;
  int ProjectNodeFaces(const SceneMeshNode* node, SceneProj* cache, uint8_t* faces,
                       int32_t* count);
  int ProjectNodeFacesTop(const SceneMeshNode* node, SceneProj* cache, uint8_t* faces,
                          int32_t* count) const;
  void DrawTexturedFace(const SceneMeshNode* node, int face, const SceneProj* cache);
  void DrawFlatFace(const SceneMeshNode* node, int face, const SceneProj* cache);
  void PrepareGrid();
  // The rasteriser state DrawNodes uses for the node by the render kind.
  void SetRaster(const SceneMeshNode* node, SceneRaster* r) const;
  // The node list: pushed at the head; emptied.
  void PushNode(SceneMeshNode* node);
  void ClearNodes();
  bool Suspended() const;  // display suspended; null is never suspended
  bool Skipped() const;    // the drawing skip test of Clear and DrawNodes

 private:
  void ApplyView(int32_t mode, double cx, double cy);
  void RecalcView();
  void RecalcDepthPerPixel();
  void AfterPass();
  void Translate();
};

// Byte forms of a mesh for the renderer: vertices are three little-endian f32, faces 28 bytes.
float s3dVertex(const SceneMeshNode* node, int vertex, int axis);
// The border mesh every border node draws.
extern const unsigned char* const S3D_BORDER_VERTICES;  // 4 vertices
extern const unsigned char* const S3D_BORDER_FACES;     // 2 faces
