// Retained 2D scenes: a background that the caller paints with the display primitives, and over
// it items (sprites, multi-part sprites, groups, DIB and surface strips, items the caller draws)
// sorted by depth on eleven layers. The caller says what changed; ddSceneRender restores and
// presents only the dirty parts, so that after each pass the window equals a full repaint.
//
// Attaching exchanges the display's surfaces: the work surface becomes the background (every
// primitive draws into it) and the old work surface, the spare, becomes the composition surface
// that the pass draws the items into and presents from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "display/dddisplay.h"
#include "lib/ddx/ddx.h"
#include "media/dib/dib.h"
#include "media/rle/rle.h"
#include "media/rle/rlepart.h"
#include "scene/ddrect.h"

constexpr int DD_LAYERS = 11;
constexpr int DD_SCENE_RECTS = 100;
constexpr int DD_ITEM_RECTS = 4;

// Item flags.
constexpr uint32_t DD_ITEM_DRAWN = 0x1;
constexpr uint32_t DD_ITEM_DRAW = 0x2;
constexpr uint32_t DD_ITEM_ERASE = 0x4;
constexpr uint32_t DD_ITEM_NEW = 0x10;
constexpr uint32_t DD_ITEM_SHOWN = 0x20;
constexpr uint32_t DD_ITEM_LISTED = 0x40;
constexpr uint32_t DD_ITEM_CLUSTERTABLE = 0x100;
constexpr uint32_t DD_ITEM_CREATED = 0x200;
constexpr uint32_t DD_ITEM_MIRRORX = 0x400;
constexpr uint32_t DD_ITEM_MIRRORY = 0x800;
constexpr uint32_t DD_ITEM_NOISE = 0x1000;
constexpr uint32_t DD_ITEM_CLUSTER = 0x2000;
constexpr uint32_t DD_ITEM_CALLBACK = 0x4000;
constexpr uint32_t DD_ITEM_USED = 0x8000;
// Source kinds (the top byte).
constexpr uint32_t DD_SRC_PARTS = 0x1000000;    // RlePart table, partCount parts a frame
constexpr uint32_t DD_SRC_OWNED = 0x2000000;    // freed with the item
constexpr uint32_t DD_SRC_GROUP = 0x4000000;    // parts; negative z codes become child items
constexpr uint32_t DD_SRC_SPRITES = 0x8000000;  // const RleSprite* per frame
constexpr uint32_t DD_SRC_SURFACE = 0x20000000;  // kv::DevSurface*, frames as bands, 0 at bottom
constexpr uint32_t DD_SRC_DIB = 0x40000000;      // 8-bit Dib, frames as bands, 0 at bottom
constexpr uint32_t DD_SRC_MASK = 0xFF000000;

// Effect modes of ddItemDraw.
enum : int { DD_DRAW_PLAIN = 0, DD_DRAW_CLUSTER = 1, DD_DRAW_NOISE = 2 };

// Draw procedure of caller-drawn items: paints the item through the display primitives, placed
// at (x, y) of its layer. 0 or an error (returned or raised).
using DdItemProc = int (*)(DdDisplay* d, int32_t id, int32_t frame, int32_t x, int32_t y,
                           int32_t width, int32_t height, void* data);

// The background copy of a renderer that attaches to a scene (all three or none are used).
class DdSceneHooks {
 public:
  virtual ~DdSceneHooks() = default;
  // Prepares the copy; 0 or an error.
  virtual int lock(DdDisplay* d) = 0;
  // Copies one rectangle of the view (null: all of it) from the background into the composition
  // surface; 0 or an error.
  virtual int blit(const DibRect* rect) = 0;
  virtual void unlock() = 0;
};

// A pass meets most of the items it visits cold: what it reads of a sprite item lies in the
// first lines of the record, the rest after it.
struct alignas(64) DdItem {
  uint32_t flags = 0;
  int32_t zIndex = 0;  // place in the z order, current during a pass
  int32_t effLayer = 0;
  int32_t x = 0, y = 0;  // the caller's position, before the layer's scroll
  int32_t width = 0, height = 0;
  int32_t drawnX = 0, drawnY = 0, drawnWidth = 0, drawnHeight = 0;
  int32_t fullWidth = 0, fullHeight = 0;
  int32_t scrollX = 0, scrollY = 0;  // scroll added during a pass
  DibRect old{};  // last drawn area (view coordinates)
  int32_t frame = 0;
  int32_t lastFrame = 0;
  const void* source = nullptr;
  int32_t partCount = 0;
  int32_t maskWidth = 0;
  const uint8_t* xlat = nullptr;
  const uint8_t* mask = nullptr;
  std::unique_ptr<uint16_t[]> pixel16;  // pixel table of the translated indices (16-bit work)
  DdRectListOf<DD_ITEM_RECTS> own;
  int32_t id = 0;
  int32_t z = 0;
  int32_t layer = -2;
  int32_t colourKey = 0;
  int32_t noise = 0;
  const uint8_t* clusterTable = nullptr;
  int32_t clusterFirst = 0, clusterCount = 0;
  void* data = nullptr;  // of caller-drawn items
  int32_t frameCount = 1;
  DdItemProc proc = nullptr;
  std::vector<const RleSprite*> ownedSprites;  // the source of DD_SRC_OWNED sprite tables
  std::vector<int32_t> children;               // ids per part of a group, -1 = none
  bool pending = false;                        // listed in the scene's pending ids
};

// Where the drawn items lie: their last drawn areas in square cells of the view, so that the
// pass finds the items under a dirty rectangle without visiting the others.
struct DdItemGrid {
  static constexpr int32_t kCell = 64;
  int32_t columns = 0, rows = 0;
  struct Entry {
    int32_t x0, y0, x1, y1;  // the area filed
    int32_t id;
  };
  std::vector<std::vector<Entry>> cells;  // row by row
  std::vector<DibRect> at;                // per id: the area it is filed under (w 0: none)
  // Per id, the last pass and the last query that met it: kept from pass to pass, so that a
  // pass clears nothing in proportion to the item count.
  std::vector<uint32_t> visited, queried;
  uint32_t pass = 0, query = 0;
};

struct DdScene {
  DdDisplay* display = nullptr;
  int32_t viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
  DdRect layerRect[DD_LAYERS] = {};
  int32_t layerZ[DD_LAYERS] = {};
  int32_t layerVisible[DD_LAYERS] = {};
  DdPoint layerScroll[DD_LAYERS] = {};
  int32_t layerChanged[DD_LAYERS] = {};
  std::vector<DdItem> items;   // slots; id = index
  // Every slot below it is taken (in use, or deleted but still on the screen): where the search
  // for a free slot starts. A delete lowers it, a render pass (which frees erased slots) resets it.
  size_t freeFrom = 0;
  std::vector<int32_t> zOrder;  // slot indices by ascending z
  // The items' place numbers (zIndex) between these positions may be out of date until the next
  // pass numbers them (from > to: none): moves in the order renumber nothing.
  int32_t zStaleFrom = INT32_MAX, zStaleTo = -1;
  int32_t redraw = 0;
  int32_t redrawAll = 0;
  DdRectListOf<DD_SCENE_RECTS> invalid;
  DdRectListOf<DD_SCENE_RECTS> present;
  int32_t scratchWidth = 0, scratchHeight = 0;
  std::shared_ptr<kv::DevSurface> scratch;
  DdSceneHooks* hooks = nullptr;  // not owned
  bool rendering = false;         // a pass is running (procedures and hooks may not add items)
  // Items changed since the last pass. While `tracked` holds, every other item would come out of
  // the pass as it went in unless a dirty area reaches it, and `grid` files every drawn item:
  // the pass then visits only these and what the grid finds.
  std::vector<int32_t> pending;
  bool tracked = false;
  DdItemGrid grid;
};

int ddSceneCreate(DdScene** out, DdDisplay* d);
int ddSceneAttach(DdScene* s, DdDisplay* d);
// Deletes the items still in use, undoes the surface exchange, frees everything; null ignored.
void ddSceneDestroy(DdScene* s);
struct DdSceneDeleter {
  void operator()(DdScene* s) const { ddSceneDestroy(s); }
};
using DdScenePtr = std::unique_ptr<DdScene, DdSceneDeleter>;

void ddSceneInvalidate(DdScene* s, int32_t x, int32_t y, int32_t width, int32_t height);
int ddSceneLayerShow(DdScene* s, int layer, int on);
void ddSceneLayerScroll(DdScene* s, int layer, int32_t x, int32_t y, DdPoint* previous);
// Installs (or with null removes) the background-copy hooks.
void ddSceneSetHooks(DdScene* s, DdSceneHooks* hooks);

// Makes room for `more` items beyond those the scene holds, so that a run of that many adds
// moves the table once at most.
void ddSceneReserve(DdScene* s, size_t more);

int ddItemCreate(DdScene* s, int32_t* id, int32_t z, int32_t frameCount, const void* source,
                 uint32_t flags, int32_t width, int32_t height, int32_t colourKey);
int ddItemCreateGroup(DdScene* s, int32_t* id, int32_t z, int32_t partCount, int32_t frameCount,
                      RlePart* parts, int32_t width, int32_t height);
int ddItemCreateCallback(DdScene* s, int32_t* id, int32_t z, DdItemProc proc, int32_t width,
                         int32_t height, void* data);
int ddItemSetSource(DdScene* s, int32_t id, int32_t partCount, int32_t frameCount,
                    const void* source, uint32_t flags, int32_t width, int32_t height);
void ddItemSetZ(DdScene* s, int32_t id, int32_t z);
int32_t ddItemGetZ(const DdScene* s, int32_t id);
int ddItemSetLayer(DdScene* s, int32_t id, int layer);
void ddItemSetSize(DdScene* s, int32_t id, int32_t width, int32_t height);
int ddItemMove(DdScene* s, int32_t id, int32_t frame, int32_t x, int32_t y);
int ddItemShow(DdScene* s, int32_t id);
void ddItemHide(DdScene* s, int32_t id);
void ddItemDelete(DdScene* s, int32_t id);
int ddItemIsShown(const DdScene* s, int32_t id);
// 1 when the item is shown at (x, y) with the frame a move to `frame` would give it: such a move
// changes nothing on the screen.
int ddItemShowsAt(const DdScene* s, int32_t id, int32_t frame, int32_t x, int32_t y);
// The effective layer of an item: a layer >= 0 as it is; -1 and -2 the first of layers 0..9
// whose z value is the item's z, else 1 for -2 (-1 stays -1); other negative layers give 10.
int ddItemLayerOf(const DdScene* s, const DdItem& item);

// Per-item colour translation (8-bit) and its derived pixel table (16-bit work surfaces).
int ddItemSetXlat(DdScene* s, int32_t id, const uint8_t* table, const uint8_t** previous);
// Effects; 8-bit work surfaces only (16-bit: nothing, 0). Caller-drawn items are ignored.
int ddItemSetCluster(DdScene* s, int32_t id, int on, const uint8_t* table, int32_t first,
                     int32_t count);
int ddItemSetClusterColour(DdScene* s, int32_t id, int on, const uint8_t* table, int32_t first);
int ddItemSetNoise(DdScene* s, int32_t id, int on, int32_t strength);
void ddItemSetMask(DdScene* s, int32_t id, const uint8_t* mask, int32_t maskWidth);

// The render pass: 0, or raises the first error met after its bookkeeping is done.
int ddSceneRender(DdScene* s);
// Presents the present list (or everything) from the composition surface; busy answers set
// redraw and redraw-all. 0 or an error (returned).
int ddScenePresent(DdScene* s, int presentAll);
// Draws the part (x, y, src.w, src.h) of an item into the locked composition surface (`bits`,
// `pitch`); `src` is the rectangle of the frame relative to the item's position. 0 or an error.
int ddItemDraw(DdScene* s, uint8_t* bits, int32_t pitch, DdItem* item, const void* frameSource,
               int32_t x, int32_t y, const DibRect& src, int32_t partCount, int layer, int mode,
               int32_t value);
// Copies (x, y, w, h) of the composition surface into the scratch surface at (0, 0), growing
// it. 0 or an error (returned).
int ddSceneScratchCopy(DdScene* s, int32_t x, int32_t y, int32_t width, int32_t height);

// Frame items: a caller-drawn rectangle outline, one style per frame.
struct DdFrameStyle {
  uint32_t colour = 0;
  int32_t gapColour = -1;
  uint32_t top = 0xFFFFFFFF, right = 0xFFFFFFFF, bottom = 0xFFFFFFFF, left = 0xFFFFFFFF;
  int32_t thickness = 1;
};
struct DdLineData {
  uint32_t colour = 0;
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
int ddItemCreateFrame(DdScene* s, int32_t* id, int32_t z, int32_t styleCount,
                      const DdFrameStyle* styles);
int ddFrameItemDraw(DdDisplay* d, int32_t id, int32_t frame, int32_t x, int32_t y, int32_t width,
                    int32_t height, void* data);
int ddLineItemDraw(DdDisplay* d, int32_t id, int32_t frame, int32_t x, int32_t y, int32_t width,
                   int32_t height, void* data);
