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
#include "scene/ddscene.h"
#include "scene3d/s3dblit.h"

struct DdDisplay;
struct DdScene;
struct RleSprite;
struct cScene3D;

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


// ---- Scene objects -------------------------------------------------------------------------

// Object flags.
constexpr uint32_t S3D_OF_DRAWN = 0x1;        // drawn in the last pass
constexpr uint32_t S3D_OF_DRAW = 0x2;         // to be drawn in this pass
constexpr uint32_t S3D_OF_ERASE = 0x4;        // its old place must be repainted
constexpr uint32_t S3D_OF_CHANGED = 0x8;      // moved or changed
constexpr uint32_t S3D_OF_OUTDRAWN = 0x10;    // its output polygons were drawn
constexpr uint32_t S3D_OF_OUTDRAW = 0x20;     // its output polygons are to be drawn
constexpr uint32_t S3D_OF_PROC = 0x40;        // its draw procedure must run
constexpr uint32_t S3D_OF_REDRAW = 0x80;      // set with S3D_OF_DRAW when (re)drawn
constexpr uint32_t S3D_OF_CHANNELS = 0x800;   // only changed channels need repainting
constexpr uint32_t S3D_OF_FIXED = 0x1000;     // width and height given at creation
constexpr uint32_t S3D_OF_PROCGONE = 0x2000;  // its draw procedure was removed
constexpr uint32_t S3D_OF_REMOVED = 0x4000;
constexpr uint32_t S3D_OF_ACTIVE = 0x8000;
constexpr uint32_t S3D_OF_INSCENE = 0x10000;
constexpr uint32_t S3D_OF_BIAS = 0x40000;     // has a height depth bias
constexpr uint32_t S3D_OF_SEEN_N0 = 0x80000;  // seen whole: normal pass, whole or top part
constexpr uint32_t S3D_OF_SEEN_N1 = 0x100000; // normal pass, bottom part
constexpr uint32_t S3D_OF_SEEN_M0 = 0x200000; // marked pass, whole or top part
constexpr uint32_t S3D_OF_SEEN_M1 = 0x400000; // marked pass, bottom part
constexpr uint32_t S3D_OF_SEEN = 0x780000;
constexpr uint32_t S3D_OF_MOVEDXY = 0x800000; // moved horizontally

// Second object flags.
constexpr uint32_t S3D_OF2_OWNED = 0x1;       // the scene owns the channel table or line record
constexpr uint32_t S3D_OF2_SPAN = 0x2;        // has a depth span
constexpr uint32_t S3D_OF2_NOZOOM = 0x4;      // always drawn at 100 percent
constexpr uint32_t S3D_OF2_FRONT = 0x10;      // kept in front of its parent
constexpr uint32_t S3D_OF2_PROBEROOT = 0x20;  // probe-point test while the parent is -1
constexpr uint32_t S3D_OF2_ATTACHED = 0x40;   // drawn by its parent through a link channel
constexpr uint32_t S3D_OF2_PROBE = 0x80;      // probe-point test
constexpr uint32_t S3D_OF2_LABEL = 0x1000;    // number label (the value is noiseRadius)
constexpr uint32_t S3D_OF2_POLYLINE = 0x2000;
constexpr uint32_t S3D_OF2_LINE = 0x4000;
constexpr uint32_t S3D_OF2_PROCSET = 0x8000;  // has a draw procedure
constexpr uint32_t S3D_OF2_XRAY = 0x10000;    // x-ray allowed

// Channel state bits.
constexpr uint16_t S3D_CH_FRAMES = 0x8000;
constexpr uint16_t S3D_CH_SHOWN = 0x4000;
constexpr uint16_t S3D_CH_SHAPE = 0x2000;    // drawn only where the mask channel is opaque
constexpr uint16_t S3D_CH_NOISE = 0x0100;
constexpr uint16_t S3D_CH_CHANGED = 0x0080;  // frame changed since the last draw
constexpr uint16_t S3D_CH_PART = 0x0040;     // a frame change repaints only changed channels
constexpr uint16_t S3D_CH_BLEND = 0x0010;
constexpr uint16_t S3D_CH_NOMASK = 0x0008;   // ignores the object's mask plane
constexpr uint16_t S3D_CH_MARKED = 0x0004;
constexpr uint16_t S3D_CH_NOSCALE = 0x0002;
constexpr uint16_t S3D_CH_LINK = 0x0001;     // frame = draw-list position of an attached item

// A channel: its frames (not owned by the scene).
struct SceneChan {
  int32_t count = 0;
  const RleSprite* const* frames = nullptr;
};
// A channel's state: current frame (or a link's item position) and state bits.
struct SceneChanState {
  int16_t frame = 0;
  uint16_t bits = 0;
};

// A 3D line object's record (owned by the object).
struct SceneLine {
  float x0 = 0, y0 = 0, z0 = 0;
  float x1 = 0, y1 = 0, z1 = 0;
  int32_t width = 1;
  uint8_t colour = 0;
  int32_t outlineWidth = 0;
  const uint8_t* const* outlineTables = nullptr;  // one 256-byte table per outline pixel
  uint32_t pattern = 0xFFFFFFFF;                  // bit 31 first
  SceneProj p0, p1;                               // projected by Update
};
// A polyline object's record: projected points, solid, no outline.
struct ScenePolyline {
  SceneProj* points = nullptr;
  int32_t count = 0;
  int32_t width = 1;
  uint8_t colour = 0;
};

// Output of a draw procedure. Each list is {a, b, owned block}; output polygon k belongs to
// list k.
struct SceneOutList {
  int32_t a = 0, b = 0;
  void* block = nullptr;
};
struct SceneDrawOut {
  int32_t originX = 0, originY = 0;
  int32_t bounds[4] = {};
  const void* image = nullptr;
  int32_t listCount = 0;
  SceneOutList* lists = nullptr;
};
struct SceneVertex;  // scene3d/s3dpoly.h
constexpr uint32_t S3D_POLY_FLAT = 0x1;
constexpr uint32_t S3D_POLY_HIDDEN = 0x2;
struct SceneOutPoly {
  uint32_t flags = 0;
  uint32_t spare = 0;
  int32_t count = 0;
  SceneVertex* vertices = nullptr;
};
// A draw procedure: 0 rebuilt, 2 unchanged, -4 nothing to draw, other negatives errors.
using SceneDrawProc = int32_t (*)(cScene3D* scene, int32_t index, SceneDrawOut* out,
                                  void* procObject);

// One entry of the object table (plain data; the scene frees what it owns).
struct SceneObj {
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  int32_t hide = 0;  // hide count; the next free index while on the free list
  int32_t seq = 0;   // position of its item in the last sorted draw list
  int32_t depth = 0, sortDepth = 0;
  void* owner = nullptr;
  int32_t parent = 0;
  int32_t linkChan = 0;
  int32_t probeX = 0, probeY = 0;
  int32_t biasNear = 0, biasFar = 0;
  int32_t width = 0, height = 0;
  DibRect old{};
  int32_t originX = 0, originY = 0;  // frame origin: projected position minus the anchor
  DibRect screen{};                  // at the current zoom class
  DibRect drawn{};                   // the screen rectangle within the viewport
  float x = 0, y = 0, z = 0;
  int32_t anchorX = 0, anchorY = 0;
  int32_t maskChan = -1;
  int32_t marked = 0;
  int32_t chanCount = 0;
  int32_t noiseRadius = 0;  // a number label's value
  const uint8_t* noiseTable = nullptr;
  SceneChan* chans = nullptr;
  SceneLine* line = nullptr;
  ScenePolyline* polyline = nullptr;
  SceneChanState* states = nullptr;  // owned, one per channel
  const uint8_t* blendTable = nullptr;
  const uint8_t* colourTable = nullptr;
  const uint8_t* xrayTable = nullptr;
  int32_t maskStride = 0;
  const uint8_t* maskBits = nullptr;
  SceneDrawProc proc = nullptr;
  void* procObject = nullptr;
  const uint8_t* procArg = nullptr;  // when set, the 256-byte colour table of the output polygons
  SceneDrawOut out;
  SceneOutPoly* polys = nullptr;  // out.listCount polygons, or null
  int32_t lastPos = -1;           // its item's position in the previous sorted list, or -1
};

// One item of the draw list. The repaint rectangles are plain fields (the list is sorted by
// moving bytes); count 5 = the whole object.
constexpr int32_t S3D_REPAINT_WHOLE = 5;
struct SceneDrawItem {
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  DibRect rect{};  // the changed channels' boxes
  int32_t repaintCount = 0;
  int64_t repaintArea = 0;
  DibRect repaint[4] = {};
  int32_t outIndex = -1;  // -1 the object itself, else its output polygon
  SceneObj* obj = nullptr;
};

// ObjsAt entries.
struct SceneHit {
  int32_t index = 0;
  void* owner = nullptr;
  int32_t dx = 0, dy = 0;
  int32_t sortDepth = 0;
};

// Draw-list order: nearest first (no strict weak order; sort with qSort).
int SceneObjCompare(const void* a, const void* b);
// Depth plus a bias, held to what the 16-bit depth tests can take.
inline int32_t s3dClampDepth(int64_t d) { return d < 0 ? 0 : d > 0xFFFF ? 0xFFFF : static_cast<int32_t>(d); }
// The built-in digit glyphs of number labels: 10 x 7 rows of 6 bytes, 0 or 255.
extern const uint8_t* const S3D_DIGITS;
// Copies where the source is not the key and depth <= the buffer word.
void RectBlitZKey(uint8_t* dst, int32_t dstPitch, const uint16_t* depth, int32_t depthPitch,
                  uint32_t depthValue, const uint8_t* src, int32_t srcPitch, uint8_t key,
                  int32_t width, int32_t height);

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
  // Object table: entries [0, objMark) may be in use; new ones are appended at objAppended.
  int32_t objMark = 0, objAppended = 0, objCap = 0;
  SceneObj* objs = nullptr;
  int32_t freeHead = -1, freeTail = -1;  // free list, linked by index through `hide`
  // Draw list: sorted items, then marked items, then output items.
  int32_t drawCount = 0, drawCap = 0;
  SceneDrawItem* drawItems = nullptr;
  int32_t sortedCount = 0, markedCount = 0, outCount = 0;
};

struct cScene3D : cScene3DFields {
  // The border ring of the last RenderMap (kept until the next one) and the nodes of the last
  // DrawNodes in drawing order.
  std::vector<SceneMeshNode> borderNodes;
  std::vector<const SceneMeshNode*> drawn;
  // What `dirty` and `copied` point at once SetupEx made them.
  std::unique_ptr<DdRectListOf<S3D_RECTS>> dirtyStore, copiedStore;
  SceneRaster raster;                      // set per node by DrawNodes
  std::unique_ptr<DdSceneHooks> hooks;     // installed in `scene` by Attach
  SceneDrawState drawState;                // shared by the object drawing and the blitters
  bool forceDepthTest = false;             // for tests: every sprite takes the depth test
  const char* lastMember = "";             // for tests: the blitter of the last channel drawn
  bool surfaceRestored = false;            // the last update found its surface lost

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

  // Display-scene hooks: installs the background copy into `s` (null removes it).
  void Attach(DdScene* s);
  // The per-tick redraw: 0, or raises the first error of its passes.
  int Update();

  // Objects. A bad index (negative, at or above the mark) or an inactive entry does nothing.
  SceneObj* Obj(int32_t index);  // the active entry, or null
  const SceneObj* Obj(int32_t index) const;
  int ObjAdd(int32_t* out, int32_t chanCount, SceneChan* chans, int32_t w, int32_t h,
             int32_t anchorX, int32_t anchorY, void* owner);
  void ObjDel(int32_t index);
  int ObjShow(int32_t index, int force);
  void ObjHide(int32_t index);
  void ObjSetPos(int32_t index, float x, float y, float z);
  void ObjSetAnchor(int32_t index, int32_t x, int32_t y);
  void ObjSetColorTable(int32_t index, const uint8_t* table);
  void ObjSetDepthSpan(int32_t index, float a, float b, float c, float d);
  void ObjSetDepthBias(int32_t index, float height);
  void ObjSetParent(int32_t index, int32_t parent);
  int ChanSet(int32_t index, int32_t chan, int32_t count, const RleSprite* const* frames,
              int show);
  void ChanSetFrame(int32_t index, int32_t chan, int32_t frame);
  void ChanShow(int32_t index, int32_t chan);
  void ChanHide(int32_t index, int32_t chan);
  void ChanSetMark(int32_t index, int32_t chan, int on);
  // Objects under a pixel, nearest first; the list is freed with memFree. 0, or raises -2.
  int ObjsAt(int32_t x, int32_t y, SceneHit** list, int32_t* count);
  // Index + 1 of the nearest object whose channel is opaque at the pixel, or 0.
  int32_t ObjPick(int32_t x, int32_t y, int32_t chan, int depthCheck);

  // 3D lines.
  int ObjAddLine(int32_t* out, float x0, float y0, float z0, float x1, float y1, float z1,
                 int32_t width, uint8_t colour, int32_t outlineWidth,
                 const uint8_t* const* outlineTables, uint32_t pattern);
  int DrawLine3D(uint8_t* bits, int32_t pitch, SceneProj* a, SceneProj* b, const DdRect& clip,
                 int32_t width, uint8_t colour, int32_t outlineWidth,
                 const uint8_t* const* outlineTables, uint32_t pattern);
  int DrawPolyline3D(uint8_t* bits, int32_t pitch, SceneProj* points, int32_t count,
                     const DdRect& clip, int32_t width, uint8_t colour, int32_t outlineWidth,
                     const uint8_t* const* outlineTables, uint32_t pattern);

  // Drawing the draw list into the locked work surface.
  void DrawObject(int32_t item, int part, int32_t split, int pass);
  int DrawObjects();
  void DrawSpriteToBuffer(uint8_t* buffer, int32_t pitch, const RleSprite* sprite, int32_t x,
                          int32_t y, int32_t z, int32_t step, int shade);
  int SetTint(int on, const uint8_t* table);

  // Draw procedures and their output polygons.
  void ObjSetDrawProc(int32_t index, const uint8_t* arg, SceneDrawProc proc, void* procObject);
  int DrawImageAt(const void* image, float x, float y, float z, int32_t w, int32_t h,
                  SceneDrawOut* out);
  // Runs an object's procedure in the update's object pass: 0 or the error it gave or raised.
  int RunDrawProc(int32_t index);
  int DrawRegions();

  // Steps of Update, open for tests.
  int ObjectPass();         // projection, dirty rectangles, draw list and sort; 0 or -2
  int Present();            // the background copy; 0 or an error
  void EndOfPass();         // removed objects to the free list

 private:
  void ApplyView(int32_t mode, double cx, double cy);
  void RecalcView();
  void RecalcDepthPerPixel();
  void AfterPass();
  void Translate();
  void FreeObjects();
  void ProjectLine(SceneObj& o);
  void PlaceObject(SceneObj& o, bool invalidatedPass);
  int GrowDrawList();
  SceneDrawItem* NewItem(SceneObj& o);  // an object item with its flags copied; null: no room
  void ReleaseLinks();
  void ReorderRepaint();
  std::vector<int32_t> reorderScratch;
  std::vector<uint8_t> restoredScratch;
  int LockWork(uint8_t** bits, int32_t* pitch, uint32_t flags);
  void CopyToWork(uint8_t* bits, int32_t pitch, const DibRect& r);
  int passError = 0;
  int drawDepth = 0;  // attached objects drawn inside their parent's call
  struct ChannelCall;
  void DrawChannel(const SceneObj& o, const ChannelCall& call);
  // The shade row for a depth: by the fog range when the fog is on (or `anyFog`), else the first.
  const uint8_t* ShadeRow(int64_t z, bool anyFog) const;
  void SetZoomState();
  void DrawLabel(SceneObj& o, const DibRect& area);
};

// Byte forms of a mesh for the renderer: vertices are three little-endian f32, faces 28 bytes.
float s3dVertex(const SceneMeshNode* node, int vertex, int axis);
// The border mesh every border node draws.
extern const unsigned char* const S3D_BORDER_VERTICES;  // 4 vertices
extern const unsigned char* const S3D_BORDER_FACES;     // 2 faces
