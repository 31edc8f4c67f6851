/*
 * Holds a top-down 2D view of the editor map's layered grid of squares, each two cells on a side.
 * Zoom sets the square's pixel size, and scroll state is kept as a first visible square plus a
 * pixel offset per axis; every view, cell and world conversion derives from these. Squares are
 * drawn from the document's contour library, either straight to the display or, on 8-bit surfaces,
 * via a cache of composed pixel blocks keyed by what each square shows. A per-square height image,
 * built from the library's height copies, answers height queries. Attach must build the grid
 * before drawing or querying, and terrain tools record undo data and rebuild the height image
 * around the edited square.
 */
#include "editor/map/auxmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "display/ddblit.h"
#include "display/ddline.h"
#include "display/dibdraw.h"
#include "display/rledraw.h"
#include "editor/map/cntlib.h"
#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/map/smallmap.h"
#include "editor/map/undo.h"
#include "editor/seams/mapdoc.h"
#include "lib/exc/exc.h"
#include "media/rle/rle.h"
#include "platform/memdev.h"
#include "scene/ddscene.h"
#include "scene3d/scene3d.h"

namespace {

// The contour images of the square's level-0 textures, by the low nibble of the texture word.
constexpr int kTextureContour[16] = {1, 2, 4, 5, 3, 10, 13, 11, 12, 6, 8, 9, 7, 14, 15, 0};
// Contour numbers run across sets: number n is image (n − 1) % 15 + 1 of set (n − 1) / 15 + 1, so
// 17 is image 2 of set 2.
constexpr int kContoursPerSet = 15;
constexpr int kLookSets = 9;  // looks 1..9 number contour images, 10..15 crack blocks

// Cell size in pixels for zooms 0..2; a square is twice this (40, 20, 10). Any other zoom yields
// 0, which SetZoom ignores.
int pixelsPerCell(int zoom) { return zoom == 0 ? 20 : zoom == 1 ? 10 : zoom == 2 ? 5 : 0; }

// A contour image numbered across both sets (1..30); anything else, or a level below 0, is no
// image (the library gives its bottom image for level -1).
const RleSprite* contourImage(const CCntLib& lib, int number, int zoom, int level, int span) {
  if (number < 1 || number > CCntLib::kSets * kContoursPerSet || level < 0) return nullptr;
  return lib.ContourImage((number - 1) % kContoursPerSet + 1, zoom, level, span,
                          (number - 1) / kContoursPerSet + 1);
}

// The contour number of an edge piece's look k and configuration c: set k, image c + 1.
int lookContour(uint16_t cont) {
  // Low byte 0x23 gives look 2, configuration 3: 30 + 3 − 14 = 19, which is image 4 of set 2. Look
  // 0 with configuration below 14 gives a number under 1, which is no image.
  const int k = (cont >> 4) & 0xF, c = cont & 0xF;
  return k * kContoursPerSet + c - 14;
}
bool crackBlock(uint16_t cont) { return ((cont >> 4) & 0xF) > kLookSets; }

// The image of a level's piece at zoom z as the 2D map draws it, u being the level and m, n the
// piece's first level and span; null for none. Level 0 shows only its textures (several images:
// see drawSquare).
const RleSprite* pieceImage(const CCntLib& lib, uint16_t cont, int u, int m, int n, int z) {
  // Checked in this order: crack lines use a fixed first level and span. Edge pieces above level 0
  // are either crack blocks or contour images, other pieces above level 0 are stones indexed by
  // low byte − 1, and level 0 gets nothing.
  if (cont & CNT_CRACK) return lib.CrackImage(cont & 0xF, 0, 1, z);
  if ((cont & CNT_EDGE) && u > 0) {
    // The library holds one crack-block image per configuration.
    if (crackBlock(cont)) return m >= 0 ? lib.CrackImage(cont & 0xF, m, n, z) : nullptr;
    return contourImage(lib, lookContour(cont), z, m, n);
  }
  if (u > 0) return lib.StoneImage((cont & 0xFF) - 1, m, n, z);
  return nullptr;
}

// The 40 x 40 height image of a piece (zoom 0), numbered as pieceImage does.
const uint8_t* pieceCopy(const CCntLib& lib, uint16_t cont, int m, int n) {
  // Unlike pieceImage this has no level test; Rebuild calls it for every level, 0 included.
  if (cont & CNT_EDGE) {
    if (crackBlock(cont)) return lib.CrackCopy(cont & 0xF, m, n);
    const int number = lookContour(cont);
    return number >= 1 ? lib.ContourCopy(number, m, n) : nullptr;
  }
  return lib.StoneCopy((cont & 0xFF) - 1, m, n);
}

// Where squares go on a bitmap (the export).
struct DibTarget {
  Dib* dib;
  void sprite(int x, int y, const RleSprite* s) { rleDrawToDib(dib, nullptr, x, y, s); }
  void hline(int x0, int x1, int y, uint8_t c) { dibLine(dib, nullptr, x0, y, x1, y, c, 13); }
  void vline(int x, int y0, int y1, uint8_t c) { dibLine(dib, nullptr, x, y0, x, y1, c, 13); }
};

// 8-bit pixels in memory (a locked work surface, or a composed square) cut to a clip rectangle;
// (ox, oy) is added to every coordinate (the display's drawing origin).
struct RawTarget {
  // Coordinates are widened to 64 bits before the origin is added, and ddCut clips to the
  // surface's clip rectangle. The clipped-off amount (to.left − dx, to.top − dy) tells rleDrawEx8
  // where to start inside the sprite.
  uint8_t* bits = nullptr;
  ptrdiff_t pitch = 0;
  DdRect clip{};
  int32_t ox = 0, oy = 0;

  void sprite(int x, int y, const RleSprite* s) {
    const RleHeader h = rleReadHeader(s);
    DdRect to;
    const int64_t dx = int64_t{x} + ox + h.x, dy = int64_t{y} + oy + h.y;
    if (!ddCut(&to, dx, dy, h.width, h.height, clip)) return;
    rleDrawEx8(bits + to.top * pitch + to.left, pitch, s, static_cast<int32_t>(to.left - dx),
               static_cast<int32_t>(to.top - dy), to.width(), to.height(), nullptr, nullptr, 0, 0,
               0);
  }
  // Both ends are inclusive: x0..x1 covers x1 − x0 + 1 pixels.
  void hline(int x0, int x1, int y, uint8_t c) {
    DdRect to;
    if (ddCut(&to, int64_t{x0} + ox, int64_t{y} + oy, int64_t{x1} - x0 + 1, 1, clip))
      std::memset(bits + to.top * pitch + to.left, c, static_cast<size_t>(to.width()));
  }
  void vline(int x, int y0, int y1, uint8_t c) {
    DdRect to;
    if (!ddCut(&to, int64_t{x} + ox, int64_t{y0} + oy, 1, int64_t{y1} - y0 + 1, clip)) return;
    for (int32_t row = to.top; row < to.bottom; ++row) bits[row * pitch + to.left] = c;
  }
  // Fills with colour 0, the same value composed blocks start from.
  void fill(const DdRect& r) {
    DdRect to;
    if (ddCut(&to, int64_t{r.left} + ox, int64_t{r.top} + oy, r.width(), r.height(), clip))
      dibFill8(bits, pitch, to.left, to.top, to.width(), to.height(), 0);
  }
};

// The display's own calls, for work surfaces of other depths.
struct DisplayTarget {
  DdDisplay* d;
  // Passes the sprite's full size; clipping and origin are left to the display's own call.
  void sprite(int x, int y, const RleSprite* s) {
    const RleHeader h = rleReadHeader(s);
    ddDrawSprite(d, x, y, s, 0, 0, static_cast<int32_t>(h.fullWidth),
                 static_cast<int32_t>(h.fullHeight));
  }
  void hline(int x0, int x1, int y, uint8_t c) { ddLine(d, x0, y, x1, y, c); }
  void vline(int x, int y0, int y1, uint8_t c) { ddLine(d, x, y0, x, y1, c); }
};

// The locked 8-bit work surface of a display for a run of drawing (one lock for many squares);
// raw() is null for other depths, and while the surface is busy (nothing is drawn then: the next
// frame repaints).
class Locked {
 public:
  // Only a display with an 8-bit work surface is locked. A lock failure other than busy is thrown,
  // while busy leaves raw() null and busy() true so callers skip drawing. The lock object lives as
  // long as this Locked, so one Locked spans a whole batch of squares.
  explicit Locked(DdDisplay* d) {
    if (d == nullptr || d->workDepth != 8) return;
    lock_.emplace(d);
    if (lock_->result() != 0) {
      if (!ddBusy(lock_->result())) EXC_THROW(lock_->result());
      busy_ = true;
      return;
    }
    raw_.bits = lock_->bits();
    raw_.pitch = lock_->pitch();
    raw_.clip = d->clip;
    raw_.ox = d->originX;
    raw_.oy = d->originY;
  }
  RawTarget* raw() { return raw_.bits != nullptr ? &raw_ : nullptr; }
  bool busy() const { return busy_; }

 private:
  std::optional<DdLocked> lock_;
  RawTarget raw_;
  bool busy_ = false;
};

}  // namespace

// Composed squares: the final picture of a square drawn over a cleared background, by what it
// shows (its words on the levels drawn, the zoom, the grid mode). A batch of squares is then one
// block copy each. Each grid square remembers its last block, which is taken again only while
// the square's words still match it, so any change of the grid shows at once.
struct CAuxMap::SquareCache {
  // Limit on the pixel store (64 MiB). A block that would pass it clears the whole cache first,
  // including every square's last block.
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  // Three words (background, texture, piece) per level, then zoom and grid mode.
  static constexpr size_t kWords = 3 * CAuxMap::kLevels + 2;
  using Key = std::array<uint16_t, kWords>;
  struct Hash {
    size_t operator()(const Key& k) const {
      uint64_t h = 1469598103934665603ull;
      // Folds each word in by xor then multiply, so both the order and the value of the words
      // matter.
      for (uint16_t w : k) h = (h ^ w) * 1099511628211ull;
      return static_cast<size_t>(h);
    }
  };
  struct Block {
    Key key;
    // Start of this block's pps × pps bytes in `pixels`.
    size_t offset;
  };

  // With `library`, identifies the library the blocks were drawn with; paintRegion clears the
  // cache when either changes.
  uint32_t generation = 0;
  const CCntLib* library = nullptr;
  std::unordered_map<Key, int32_t, Hash> index;
  std::vector<Block> blocks;
  std::vector<uint8_t> pixels;
  // Per grid square, the block last used for it, or −1. It is sized to width × height, so a grid
  // of another size resets the cache.
  std::vector<int32_t> bySquare;

  void clear() {
    index.clear();
    blocks.clear();
    pixels.clear();
    std::fill(bySquare.begin(), bySquare.end(), -1);
  }
};

CAuxMap::CAuxMap() : cache_(std::make_unique<SquareCache>()) {}
CAuxMap::~CAuxMap() = default;

// ---- Life --------------------------------------------------------------------------------------

int CAuxMap::Attach(CEditMap* owner) {
  // Returns 1 once the grid is built and a full, unfiltered height image made. It returns 0 with
  // no owner, map or grid, or when an exception is caught and reported here.
  owner_ = owner;
  return excGuardWith(
      [&] {
        if (owner_ == nullptr || owner_->Map() == nullptr) return 0;
        grid_ = tmapGridBuild(owner_->Map());
        if (!grid_) return 0;
        Rebuild(-1, nullptr);
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CAuxMap::Attach");
        return 0;
      });
}

// Unlike Attach, this throws when there is no map. The new grid gets its floor texture fill and a
// full height-image rebuild under the current filter.
void CAuxMap::Reattach() {
  if (owner_ == nullptr || owner_->Map() == nullptr) EXC_THROW(ERR_PARAM);
  TMapGridPtr grid = tmapGridBuild(owner_->Map());
  grid_ = std::move(grid);
  InitFill(CNT_FLOOR_TEXTURE);
  Rebuild(filter_, nullptr);
}

void CAuxMap::InitFill(uint16_t value) { cntFillLevel(value, grid_.get()); }

// Null unless the document has a loaded library; drawing then shows only grid lines, and height
// images stay zero.
const CCntLib* CAuxMap::library() const {
  const IMapDoc* doc = owner_ != nullptr ? owner_->Doc() : nullptr;
  const CCntLib* lib = doc != nullptr ? doc->CellLibrary() : nullptr;
  return lib != nullptr && lib->Loaded() ? lib : nullptr;
}

// When the document's drawing flag is off, DrawVisible and DrawRect do nothing and ScrollBy only
// moves the scroll state and the scene layer.
bool CAuxMap::drawing() const {
  const IMapDoc* doc = owner_ != nullptr ? owner_->Doc() : nullptr;
  return doc != nullptr && doc->MapDrawing() != 0;
}

// ---- Geometry ----------------------------------------------------------------------------------

void CAuxMap::SetZoom(DdScene* scene, int zoom) {
  if (const int p = pixelsPerCell(zoom); p != 0) {
    ppc_ = p;
    pps_ = 2 * p;
  }
  // Any zoom change, valid or not, returns to a whole-square offset before the view is recomputed.
  offX_ = offY_ = 0;
  SetViewSize(viewW_, viewH_, scene, zoom);
}

void CAuxMap::SetViewSize(int w, int h, DdScene* scene, int) {
  const int P = pps_;
  viewW_ = std::max(w, 0);
  viewH_ = std::max(h, 0);
  visX_ = mapCeilDiv(viewW_, P);
  visY_ = mapCeilDiv(viewH_, P);
  // Pulls the view back when it runs past the map's end, and centres a map smaller than the view
  // with a negative offset. Example with P = 40, 50 squares, view 300: visible = 8, so first 45
  // becomes 42 with offset 20, and the view ends at 2000, the map's edge. A 5-square map (200) in
  // that view gets offset −50.
  auto axis = [P](int view, int squares, int visible, int& first, int& off) {
    off = std::max(off, 0);
    if (int64_t{P} * first + off + view >= int64_t{P} * squares) {
      first = squares - visible;
      off = P * visible - view;
    }
    if (int64_t{P} * squares < view) {
      first = 0;
      off = -(view - P * squares) / 2;
    }
  };
  axis(viewW_, width(), visX_, firstX_, offX_);
  axis(viewH_, height(), visY_, firstY_, offY_);
  scrollLayer(scene);
}

// Scene layer 1 follows the map origin, shifted the opposite way.
void CAuxMap::scrollLayer(DdScene* scene) const {
  if (scene == nullptr) return;
  const DdPoint o = GetOrigin();
  ddSceneLayerScroll(scene, 1, -o.x, -o.y, nullptr);
  ddSceneLayerShow(scene, 1, 1);
}

// Floor division keeps pixels before the map on negative squares. With pps 40, first 3, offset 10,
// pixel 35 falls in square 3 + floor(45 / 40) = 4.
int CAuxMap::squareAt(int pixel, int first, int offset) const {
  return first + mapFloorDiv(offset + pixel, pps_);
}

void CAuxMap::ScrollBy(DdPoint delta, const MapView& view) {
  const int P = pps_;
  // No scroll on an axis whose map is narrower than the view. Otherwise the offset is normalised
  // into 0..P − 1 by carrying whole squares into `first`: offset 30 plus 25 gives square +1,
  // offset 15. No clamp to the map's end is applied here.
  auto axis = [P](int d, int view, int squares, int& first, int& off) {
    if (d == 0 || int64_t{P} * squares < view) return 0;
    off += d;
    const int k = mapFloorDiv(off, P);
    first += k;
    off -= k * P;
    return d;
  };
  const int dx = axis(delta.x, view.width, width(), firstX_, offX_);
  const int dy = axis(delta.y, view.height, height(), firstY_, offY_);
  DdDisplay* d = view.display;
  const int w = view.width, h = view.height;
  if (d != nullptr && drawing() && (dx != 0 || dy != 0)) {
    // A move of a full view or more repaints everything. Otherwise the old pixels are shifted by
    // the move and only the exposed strips are painted; where the strips cross, the corner is
    // painted twice.
    if (std::abs(dx) >= w || std::abs(dy) >= h) {
      DrawVisible(d, view.scene, DibRect{0, 0, w, h}, view.zoom, view.levelFilter);
    } else {
      if (view.scene != nullptr) ddSceneInvalidate(view.scene, 0, 0, w, h);
      ddCopyRect(d, std::max(0, -dx), std::max(0, -dy), std::max(0, dx), std::max(0, dy),
                 w - std::abs(dx), h - std::abs(dy));
      // The exposed rows over the whole width, then the exposed columns over the whole height.
      if (dy != 0) {
        // Moving down by 20 in a view 300 high exposes rows 280..300; moving up exposes rows
        // 0..−dy.
        const int from = dy > 0 ? h - dy : 0, to = dy > 0 ? h : -dy;
        paintRegion(d, DdRect{0, from, w, to}, view.zoom, view.levelFilter);
      }
      if (dx != 0) {
        const int from = dx > 0 ? w - dx : 0, to = dx > 0 ? w : -dx;
        paintRegion(d, DdRect{from, 0, to, h}, view.zoom, view.levelFilter);
      }
    }
  }
  scrollLayer(view.scene);
}

// Only when the map covers the view on both axes. x and y are cells, and visX_ squares span 2 ×
// visX_ cells, so the square of cell x − visX_ puts x near the middle. SetViewSize then clamps at
// the map's end.
void CAuxMap::CenterOn(const MapView& view, int x, int y) {
  const DdPoint e = GetExtent();
  if (e.x < view.width || e.y < view.height) return;
  offX_ = offY_ = 0;
  firstX_ = std::max(0, mapCeilDiv(x - visX_, 2));
  firstY_ = std::max(0, mapCeilDiv(y - visY_, 2));
  SetViewSize(view.width, view.height, view.scene, view.zoom);
}

DdPoint CAuxMap::GetExtent() const { return {width() * pps_, height() * pps_}; }

DdPoint CAuxMap::GetGridCells() const { return {2 * width(), 2 * height()}; }

DdPoint CAuxMap::GetOrigin() const { return {offX_ + firstX_ * pps_, offY_ + firstY_ * pps_}; }

// In cells: first 3, offset 10 at 20 pixels per cell gives 6 + 0.5 = 6.5.
MapPointF CAuxMap::GetTopLeft() const {
  return {static_cast<float>(offX_) / ppc_ + 2.0f * firstX_,
          static_cast<float>(offY_) / ppc_ + 2.0f * firstY_};
}

MapPointF CAuxMap::GetViewCentre() const {
  const MapPointF t = GetTopLeft();
  return {t.x + visX_, t.y + visY_};
}

// Scales the top-left cell into a scrollbar of the given range, rounding half down. For range
// 1000, 20 pixels per cell, top 6.5 and extent 2000: 65 after ceil(64.5). A zero extent gives 0.
DdPoint CAuxMap::GetScrollPos(int rangeX, int rangeY) const {
  const MapPointF t = GetTopLeft();
  const DdPoint e = GetExtent();
  auto pos = [this](int range, float top, int extent) {
    if (extent <= 0) return 0;
    return static_cast<int>(std::ceil(static_cast<double>(range) * ppc_ * top / extent - 0.5));
  };
  return {pos(rangeX, t.x, e.x), pos(rangeY, t.y, e.y)};
}

// ---- Conversions -------------------------------------------------------------------------------

int CAuxMap::IsOnMap(int x, int y, int level) const {
  if (level < 0 || level >= kLevels) return 0;
  // The map pixel under the point lies inside the map image.
  const DdPoint o = GetOrigin();
  const int64_t mx = int64_t{o.x} + x, my = int64_t{o.y} + y;
  return mx >= 0 && my >= 0 && mx < int64_t{pps_} * width() && my < int64_t{pps_} * height();
}

// True only away from the outermost ring of squares. With first 0, offset 0, P 40 and 50 squares,
// x must lie in 40..1919.
int CAuxMap::CanPaint(int x, int y, int level) const {
  if (level < 0 || level >= kLevels) return 0;
  const int64_t P = pps_;
  return x >= (1 - int64_t{firstX_}) * P - offX_ && x < (width() - int64_t{firstX_} - 1) * P - offX_ &&
         y >= (1 - int64_t{firstY_}) * P - offY_ && y < (height() - int64_t{firstY_} - 1) * P - offY_;
}

// Returns (−1, −1) for a −1 coordinate or a point off the map. Cells step by the cell size from 2
// × first, squares by the square size from first. With 20 pixels per cell, first 3 and offset 10,
// x 35 is cell 6 + floor(45 / 20) = 8.
DdPoint CAuxMap::ScreenToCell(DdPoint p, int unit) const {
  if (p.x == -1 || p.y == -1 || !IsOnMap(p.x, p.y, 0)) return {-1, -1};
  const int u = unit == MAP_UNIT_CELL ? 1 : 2;
  const int step = u * ppc_;
  const int bx = u == 1 ? 2 * firstX_ : firstX_, by = u == 1 ? 2 * firstY_ : firstY_;
  return {bx + mapFloorDiv(p.x + offX_, step), by + mapFloorDiv(p.y + offY_, step)};
}

// Inverse of ScreenToCell: the view pixel of the unit's top-left corner, negative when it lies
// before the view.
DdPoint CAuxMap::CellToView(DdPoint cell, int unit) const {
  const int u = unit == MAP_UNIT_CELL ? 1 : 2;
  const int bx = u == 1 ? 2 * firstX_ : firstX_, by = u == 1 ? 2 * firstY_ : firstY_;
  return {(cell.x - bx) * u * ppc_ - offX_, (cell.y - by) * u * ppc_ - offY_};
}

DdRect CAuxMap::ViewToScreenRect(const DdRect& r) const {
  const DdPoint o = GetOrigin();
  return {r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

DdRect CAuxMap::ScreenToViewRect(const DdRect& r) const {
  const DdPoint o = GetOrigin();
  return {r.left - o.x, r.top - o.y, r.right - o.x, r.bottom - o.y};
}

void CAuxMap::ViewToWorld(DdPoint p, float out[3]) const {
  if (!IsOnMap(p.x, p.y, 0)) {
    out[0] = out[1] = out[2] = -1;
    return;
  }
  const DdPoint o = GetOrigin();
  const int mx = o.x + p.x, my = o.y + p.y;
  out[0] = static_cast<float>(mx);
  out[1] = static_cast<float>(my);
  // Map pixels are scaled to height-image pixels by 20 / ppc_: 1:1 at 20 pixels per cell, while at
  // 10 map pixel 15 reads height pixel 30.
  out[2] = static_cast<float>(HeightAt(mx * 20 / ppc_, my * 20 / ppc_));
}

// In cells; off the map the −1 coordinates come back divided by the cell size.
MapPointF CAuxMap::GetContextPoint(DdPoint p) const {
  float w[3];
  ViewToWorld(p, w);
  return {w[0] / ppc_, w[1] / ppc_};
}

int CAuxMap::HoverChanged(DdPoint p, DdPoint* out, int unit) {
  const DdPoint c = ScreenToCell(p, unit);
  if (out != nullptr) *out = c;
  // Returns 1 whenever the cell differs, including moves onto or off the map as (−1, −1), and
  // keeps the previous cell.
  if (c.x == hover_.x && c.y == hover_.y) return 0;
  hoverPrev_ = hover_;
  hover_ = c;
  return 1;
}

// ---- Grid queries ------------------------------------------------------------------------------

MapCell CAuxMap::GetMapCell(int x, int y, int level) const {
  MapCell c;
  cntGetRaw(grid_.get(), x, y, level, &c);
  return c;
}

uint16_t CAuxMap::GetCellInfo(int x, int y, int level, MapCell* out) const {
  MapCell c;
  cntGetCell(grid_.get(), x, y, level, &c);
  if (out != nullptr) *out = c;
  return c.cont;
}

// Cells are halved with floor division first, so cell −1 is square −1, not 0.
int CAuxMap::IsFree(int x, int y, int level, int unit) const {
  if (unit == MAP_UNIT_CELL) {
    x = mapFloorDiv(x, 2);
    y = mapFloorDiv(y, 2);
  }
  return GetMapCell(x, y, level).cont == 0;
}

int CAuxMap::IsSupported(int x, int y, int level) const {
  const int sx = mapFloorDiv(x, 2), sy = mapFloorDiv(y, 2);
  if (IsFree(sx, sy, level, MAP_UNIT_SQUARE)) return 0;
  const CCntLib* lib = library();
  if (lib == nullptr) return 0;
  // Quarter 0..3 is left/right plus two for top/bottom: cell (7, 4) is square (3, 2), quarter 1.
  const int quarter = (x - 2 * sx) + 2 * (y - 2 * sy);
  return lib->CoverBit(GetCellInfo(sx, sy, level), quarter);
}

int CAuxMap::TopLevelAt(DdPoint p, int unit) const {
  int x = p.x, y = p.y;
  if (unit == MAP_UNIT_CELL) {
    // Negatives are rejected before halving, since / 2 would fold cell −1 onto square 0.
    if (x < 0 || y < 0) return -1;
    x /= 2;
    y /= 2;
  }
  if (x < 0 || y < 0 || x >= width() || y >= height()) return -1;
  for (int level = kLevels - 1; level >= 1; --level)
    if (GetMapCell(x, y, level).cont != 0) return level;
  return 0;
}

int CAuxMap::GroundLevel(int x, int y, int level, int* height) const {
  level = std::clamp(level, 0, kLevels - 1);
  // Walks down while the level holds a word with no span, stopping at an empty level, a piece with
  // a span, or level 0. The height is that level times S3D_LEVEL_HEIGHT.
  while (level > 0) {
    const uint16_t cont = GetMapCell(x, y, level).cont;
    if (cont == 0 || cntSpan(cont) != 0) break;
    --level;
  }
  if (height != nullptr) *height = static_cast<int>(level * S3D_LEVEL_HEIGHT);
  // The level above the one found is clamped, so at the top level it tests that level itself.
  return GetMapCell(x, y, std::min(level + 1, kLevels - 1)).cont != 0;
}

int CAuxMap::HeightAt(int x, int y) const {
  if (x < 0 || x >= imageW_ || y < 0 || y >= imageH_) return 0;
  // Maps bytes 0..255 to 0..500: 128 gives 250.
  return image_[static_cast<size_t>(y) * static_cast<size_t>(imageW_) + static_cast<size_t>(x)] *
         500 / 255;
}

// ---- Drawing -----------------------------------------------------------------------------------

template <class Target>
void CAuxMap::drawSquare(Target& t, int X, int Y, int i, int j, int f, int z, uint8_t gridColour) {
  // Draws the library's bottom image, then levels from 0 upward, so higher levels paint over lower
  // ones. Then comes the grid. With filter f, levels above f are skipped while level 0 always
  // shows. Any exception is reported with the level reached and raised again.
  if (i < 0 || j < 0 || i >= width() || j >= height()) return;
  const CCntLib* lib = library();
  int u = 0;
  excGuardWith(
      [&] {
        if (lib != nullptr) {
          if (const RleSprite* s = lib->ContourImage(1, z, -1, 0, 0)) t.sprite(X, Y, s);
          for (u = 0; u < kLevels; ++u) {
            if (f != -1 && u > f && u != 0) continue;
            const MapCell& c = grid_->at(i, j, u);
            const int n = cntSpan(c.cont);
            // A non-crack word with no span is not drawn on its own level.
            if (c.cont == 0 || (n == 0 && !(c.cont & CNT_CRACK))) continue;
            const int m = u - n + 1;
            // Level 0 shows its background texture (unless it is the floor texture) and then its
            // texture word, instead of a piece image.
            if (u == 0 && !(c.cont & CNT_CRACK)) {
              if (c.bkg != 0 && c.bkg != CNT_FLOOR_TEXTURE)
                if (const RleSprite* s = contourImage(*lib, kTextureContour[c.bkg & 0xF], z, 1 - n, n))
                  t.sprite(X, Y, s);
              if (c.txtr != 0) {
                const RleSprite* s =
                    (c.txtr & CNT_EDGE)
                        ? (1 - n >= 0 ? lib->ContourImage(kTextureContour[c.txtr & 0xF], z, 1 - n, n, 2)
                                      : nullptr)
                        : lib->StoneImage(0, 1 - n, n, z);
                if (s != nullptr) t.sprite(X, Y, s);
              }
              continue;
            }
            if (const RleSprite* s = pieceImage(*lib, c.cont, u, m, n, z)) t.sprite(X, Y, s);
          }
        }
        const int P = pps_, mode = owner_->Doc()->GridMode();
        // Mode 1 adds the lines between the cells inside a square; modes 1 and 2 draw the square's
        // right and bottom edges. At P = 40 these fall on pixels 19 and 39.
        if (mode == 1) {
          t.vline(X + P / 2 - 1, Y, Y + P - 1, gridColour);
          t.hline(X, X + P - 1, Y + P / 2 - 1, gridColour);
        }
        if (mode == 1 || mode == 2) {
          t.vline(X + P - 1, Y, Y + P - 1, gridColour);
          t.hline(X, X + P - 1, Y + P - 1, gridColour);
        }
        return 0;
      },
      [&](int code) {
        // After the loop u equals kLevels, hence the clamp.
        const MapCell c = GetMapCell(i, j, std::min(u, kLevels - 1));
        ExcReport(EXC_HERE, 0, code,
                  "Error draw cell x=%u , y=%u, lev=%u, cell.bkg=%x, cell.txtr=%x, cell.cont=%x",
                  static_cast<unsigned>(i), static_cast<unsigned>(j), static_cast<unsigned>(u),
                  c.bkg, c.txtr, c.cont);
        return ExcRaiseCode(code);
      });
}

void CAuxMap::DrawCell(DdDisplay* display, int x0, int y0, int i, int j, int filter, int zoom) {
  if (display == nullptr) return;
  // No pixel offset is applied; the caller's x0, y0 must already hold it.
  const int X = x0 + pps_ * (i - firstX_), Y = y0 + pps_ * (j - firstY_);
  Locked locked(display);
  if (RawTarget* raw = locked.raw()) {
    drawSquare(*raw, X, Y, i, j, filter, zoom, 0);
  } else if (!locked.busy()) {
    DisplayTarget t{display};
    drawSquare(t, X, Y, i, j, filter, zoom, 0);
  }
}

// Returns the index of a block showing square (i, j). It tries, in order, the square's last block,
// a block of any square with the same key, and a newly drawn one. Hidden levels add zero words, so
// squares that look alike under the filter share a block.
int32_t CAuxMap::composed(int i, int j, int filter, int zoom, int gridMode) {
  SquareCache& c = *cache_;
  const size_t square = static_cast<size_t>(j) * static_cast<size_t>(width()) + static_cast<size_t>(i);
  SquareCache::Key key;
  size_t k = 0;
  for (int u = 0; u < kLevels; ++u) {
    const bool drawn = filter == -1 || u <= filter || u == 0;
    const MapCell& m = grid_->at(i, j, u);
    key[k++] = drawn ? m.bkg : 0;
    key[k++] = drawn ? m.txtr : 0;
    key[k++] = drawn ? m.cont : 0;
  }
  key[k++] = static_cast<uint16_t>(zoom);
  key[k++] = static_cast<uint16_t>(gridMode);
  const int32_t last = c.bySquare[square];
  // Constant-size compares are inlined; this runs for every square of every redraw.
  if (last >= 0 && static_cast<size_t>(last) < c.blocks.size() &&
      std::memcmp(c.blocks[static_cast<size_t>(last)].key.data(), key.data(), sizeof key) == 0)
    return last;
  int32_t b;
  if (auto it = c.index.find(key); it != c.index.end()) {
    b = it->second;
  } else {
    const size_t side = static_cast<size_t>(pps_);
    // Clearing drops every block and bySquare entry, so no stale offset survives; the new block
    // becomes index 0.
    if (c.pixels.size() + side * side > SquareCache::kMaxBytes) c.clear();
    const size_t offset = c.pixels.size();
    c.pixels.resize(offset + side * side, 0);
    RawTarget t;
    t.bits = c.pixels.data() + offset;
    t.pitch = static_cast<ptrdiff_t>(side);
    t.clip = DdRect{0, 0, pps_, pps_};
    // Drawn at (0, 0) into a zeroed P × P block with no origin, grid colour 0.
    drawSquare(t, 0, 0, i, j, filter, zoom, 0);
    b = static_cast<int32_t>(c.blocks.size());
    c.blocks.push_back({key, offset});
    c.index.emplace(key, b);
  }
  c.bySquare[square] = b;
  return b;
}

namespace {

// A square's block into the locked surface, cut to `clip` (surface coordinates).
template <int P>
void copyWhole(uint8_t* dst, ptrdiff_t pitch, const uint8_t* src) {
  for (int r = 0; r < P; ++r) std::memcpy(dst + r * pitch, src + r * P, P);
}

// Copies the clipped part of a P × P block. When x is 10 left of the clip, 30 columns are copied,
// starting 10 bytes into each source row.
void copyBlock(const RawTarget& t, const DdRect& clip, int x, int y, int P, const uint8_t* src) {
  DdRect to;
  if (!ddCut(&to, x, y, P, P, clip)) return;
  uint8_t* dst = t.bits + to.top * t.pitch + to.left;
  if (to.width() == P && to.height() == P) {
    switch (P) {
      case 40: return copyWhole<40>(dst, t.pitch, src);
      case 20: return copyWhole<20>(dst, t.pitch, src);
      case 10: return copyWhole<10>(dst, t.pitch, src);
      default: break;
    }
  }
  src += static_cast<ptrdiff_t>(to.top - y) * P + (to.left - x);
  for (int32_t r = 0; r < to.height(); ++r)
    std::memcpy(dst + r * t.pitch, src + r * P, static_cast<size_t>(to.width()));
}

}  // namespace

// Repaints a region given in view coordinates. On 8-bit surfaces it clears the parts no grid
// square covers and copies each square's composed block. Other depths are cleared with
// kClearColour and drawn square by square under a clip that is restored afterwards. A busy surface
// is left untouched.
void CAuxMap::paintRegion(DdDisplay* display, const DdRect& region, int zoom, int filter) {
  if (display == nullptr || region.empty()) return;
  const int P = pps_;
  // The squares that meet the region, on the grid.
  const int i0 = std::max(squareAt(region.left, firstX_, offX_), 0);
  const int j0 = std::max(squareAt(region.top, firstY_, offY_), 0);
  const int i1 = std::min(squareAt(region.right - 1, firstX_, offX_), width() - 1);
  const int j1 = std::min(squareAt(region.bottom - 1, firstY_, offY_), height() - 1);
  // Negative when scrolled: the view x where square 0 would start.
  const int x0 = -offX_ - P * firstX_, y0 = -offY_ - P * firstY_;  // client x of square 0
  Locked locked(display);
  RawTarget* raw = locked.raw();
  if (raw == nullptr) {
    if (locked.busy()) return;
    // Other depths: cleared, then drawn with the display's calls inside the region.
    ddFillRect(display, region.left, region.top, region.width(), region.height(), kClearColour);
    DibRect previous;
    // The clip is in surface coordinates, so the display origin is added.
    ddSetClip(display, region.left + display->originX, region.top + display->originY,
              region.width(), region.height(), &previous);
    DisplayTarget t{display};
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) drawSquare(t, x0 + P * i, y0 + P * j, i, j, filter, zoom, 0);
    ddSetClip(display, previous.x, previous.y, previous.w, previous.h, nullptr);
    return;
  }
  // What no square covers is cleared; the squares are copied whole from their composed blocks.
  std::vector<DdRect> bare;
  if (i0 <= i1 && j0 <= j1)
    kv::devSubtract(&bare, region, DdRect{x0 + P * i0, y0 + P * j0, x0 + P * (i1 + 1), y0 + P * (j1 + 1)});
  else
    bare.push_back(region);
  for (const DdRect& r : bare) raw->fill(r);
  DdRect clip;
  // The region in surface coordinates, cut to the surface clip; every block copy is cut to it.
  if (!ddCut(&clip, int64_t{region.left} + raw->ox, int64_t{region.top} + raw->oy, region.width(),
             region.height(), raw->clip))
    return;
  const CCntLib* lib = library();
  SquareCache& c = *cache_;
  const uint32_t generation = lib != nullptr ? lib->Generation() : 0;
  if (c.library != lib || c.generation != generation ||
      c.bySquare.size() != static_cast<size_t>(width()) * static_cast<size_t>(height())) {
    c.clear();
    c.bySquare.assign(static_cast<size_t>(width()) * static_cast<size_t>(height()), -1);
    c.library = lib;
    c.generation = generation;
  }
  // The grid mode is read once per batch and becomes part of every key.
  const int gridMode = owner_->Doc()->GridMode();
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      const int32_t b = composed(i, j, filter, zoom, gridMode);
      copyBlock(*raw, clip, x0 + P * i + raw->ox, y0 + P * j + raw->oy, P,
                c.pixels.data() + c.blocks[static_cast<size_t>(b)].offset);
    }
}

void CAuxMap::DrawVisible(DdDisplay* display, DdScene* scene, const DibRect& area, int zoom,
                          int filter) {
  if (display == nullptr || !drawing()) return;
  if (scene != nullptr) ddSceneInvalidate(scene, area.x, area.y, area.w, area.h);
  paintRegion(display, DdRect{area.x, area.y, area.x + area.w, area.y + area.h}, zoom, filter);
}

// Repaints squares x0..x1, y0..y1, limited to the grid and to squares first..first + visX_, which
// includes one square past the view. With first 10 and visX_ 8, a request for 0..30 paints squares
// 10..18.
void CAuxMap::DrawRect(DdDisplay* display, DdScene* scene, int x0, int y0, int x1, int y1,
                       int zoom, int filter) {
  if (display == nullptr || !drawing()) return;
  if (scene != nullptr) ddSceneInvalidate(scene, 0, 0, viewW_, viewH_);
  const int i0 = std::max({x0, 0, firstX_}), j0 = std::max({y0, 0, firstY_});
  const int i1 = std::min({x1, width() - 1, firstX_ + visX_});
  const int j1 = std::min({y1, height() - 1, firstY_ + visY_});
  if (i0 > i1 || j0 > j1) return;
  const int P = pps_;
  const int left = P * (i0 - firstX_) - offX_, top = P * (j0 - firstY_) - offY_;
  paintRegion(display, DdRect{left, top, left + P * (i1 - i0 + 1), top + P * (j1 - j0 + 1)}, zoom,
              filter);
}

// Without a rectangle, reallocates a zeroed image of kHeightSide pixels per square and draws every
// square. With one, zeros and redraws only the clamped squares, and does nothing before a full
// build. Filtered levels, empty words, words with no span and the plain floor add no height.
void CAuxMap::Rebuild(int filter, const MapSquares* rect) {
  filter_ = filter;
  const int S = kHeightSide;
  MapSquares r{0, 0, width() - 1, height() - 1};
  if (rect == nullptr) {
    imageW_ = S * width();
    imageH_ = S * height();
    image_.assign(static_cast<size_t>(imageW_) * static_cast<size_t>(imageH_), 0);
  } else {
    r = {std::max(rect->x0, 0), std::max(rect->y0, 0), std::min(rect->x1, width() - 1),
         std::min(rect->y1, height() - 1)};
    if (r.x0 > r.x1 || r.y0 > r.y1 || image_.empty()) return;
    for (int y = S * r.y0; y < S * (r.y1 + 1); ++y)
      std::memset(image_.data() + static_cast<size_t>(y) * imageW_ + S * r.x0, 0,
                  static_cast<size_t>(S) * (r.x1 - r.x0 + 1));
  }
  const CCntLib* lib = library();
  if (lib == nullptr || image_.empty()) return;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x)
      for (int u = 0; u < kLevels; ++u) {
        if (filter != -1 && u > filter) continue;
        const uint16_t cont = grid_->at(x, y, u).cont;
        const int n = cntSpan(cont);
        if (cont == 0 || n == 0 || cont == CNT_FLOOR) continue;
        if (const uint8_t* copy = pieceCopy(*lib, cont, u - n + 1, n))
          cntBlit(image_.data(), S * x, S * y, imageW_, imageH_, copy, S, S);
      }
}

DibPtr CAuxMap::ExportBitmap(int zoom, const MapExportOptions& options) {
  IMapDoc* doc = owner_->Doc();
  const int P = pps_;
  // Every square is drawn with all levels and grid colour 255, at the current square size whatever
  // `zoom` says.
  DibPtr dib = MapPaletteDib(doc->TextureDb(), "PALETTE", P * width(), P * height());
  DibTarget t{dib.get()};
  for (int j = 0; j < height(); ++j)
    for (int i = 0; i < width(); ++i) drawSquare(t, P * i, P * j, i, j, -1, zoom, 255);
  MapExportParam param;
  param.bitmap = dib.get();
  static constexpr struct {
    int code, switchIndex;
  } kSends[4] = {{MAP_MSG_EXPORT_A, 1}, {MAP_MSG_EXPORT_B, 0}, {MAP_MSG_EXPORT_C, 3},
                 {MAP_MSG_EXPORT_D, 2}};
  // Each set switch sends its message, in the table's order.
  for (const auto& s : kSends)
    if (options.switches[s.switchIndex] != 0) doc->BroadcastObjMsg(s.code, &param);
  return dib;
}

// ---- Terrain tools -----------------------------------------------------------------------------

void CAuxMap::ApplyContour(int x, int y, int level, int flag, int layer, int kind, int image) {
  IMapDoc* doc = owner_->Doc();
  UndoCellRecorder rec{grid_.get(), doc->UndoBuffer()};
  MapCell cell;
  // A contour takes its image as the set, the other kinds as the variant.
  const bool set = kind == CNT_CONTOUR || kind == CNT_CRACK_BLOCK;
  // Contours and crack blocks take the image as their set, and other kinds as their variant.
  cell.cont = cntContWord(kind, level, layer, set ? image : 0, set ? 0 : image);
  // The texture goes to txtr for flag 1 and to bkg otherwise; its form is 1 for flag 1, or for
  // flag 255 on level 0.
  const int form = flag == 1 || (flag == 255 && level == 0) ? 1 : 0;
  const uint16_t texture = cntBkgWord(level, layer, image, kind, form);
  if (flag == 1)
    cell.txtr = texture;
  else
    cell.bkg = texture;
  // The piece's top level: level 2 with layer 3 gives 4.
  const int top = level + layer - 1;
  // Kinds other than these three change no cells, but the rebuild still runs.
  if (kind == CNT_STONE || kind == CNT_CONTOUR) {
    cntSetCell(grid_.get(), x, y, top, x, y, cell, UndoRecordCell, &rec);
  } else if (kind == CNT_CRACK_BLOCK) {
    cntStamp(grid_.get(), x, y, top, cell, UndoRecordCell, &rec);
    doc->CreateSiteObject(x, y, level);
  }
  // Only the height image within 3 squares of the edit is redrawn.
  const MapSquares r{x - 3, y - 3, x + 3, y + 3};
  Rebuild(filter_, &r);
}

void CAuxMap::ApplyCrack(int startX, int startY, int x, int y, int level, int crack) {
  UndoCellRecorder rec{grid_.get(), owner_->Doc()->UndoBuffer()};
  MapCell cell;
  cell.cont = cntContWord(CNT_CRACK_LINE, level, 1, crack, crack);
  cell.bkg = cntBkgWord(level, 1, crack, CNT_CRACK_LINE, 0);
  cntSetCell(grid_.get(), startX, startY, level, x, y, cell, UndoRecordCell, &rec);
  // The rebuild is centred on the line's end point only.
  const MapSquares r{x - 3, y - 3, x + 3, y + 3};
  Rebuild(filter_, &r);
}

void CAuxMap::Erase(int x, int y, int level, int layer) {
  UndoCellRecorder rec{grid_.get(), owner_->Doc()->UndoBuffer()};
  // Layer 0 erases just `level`; otherwise levels level + 1..level + layer, so level 1 with layer
  // 2 erases 2 and 3.
  const int from = layer == 0 ? level : level + 1, to = layer == 0 ? level : level + layer;
  for (int l = std::max(from, 0); l <= to && l < kLevels; ++l) {
    MapCell c;
    cntGetCell(grid_.get(), x, y, l, &c);
    // A solid texture word is removed first, then a solid background when there is no texture,
    // else the piece.
    const int side = (c.txtr & CNT_SOLID) ? CNT_SIDE_TXTR
                     : (c.txtr == 0 && (c.bkg & CNT_SOLID)) ? CNT_SIDE_BKG
                                                             : CNT_SIDE_PIECE;
    cntRemove(grid_.get(), x, y, l, side, UndoRecordCell, &rec);
  }
  const MapSquares r{x - 3, y - 3, x + 3, y + 3};
  Rebuild(filter_, &r);
}

void CAuxMap::RestoreCell(int x, int y, int level, const MapCell& cell, int redo) {
  IMapDoc* doc = owner_->Doc();
  // The state being replaced is recorded into the redo buffer when redo is 1, otherwise into the
  // undo buffer.
  UndoCellRecorder rec{grid_.get(), redo == 1 ? doc->RedoBuffer() : doc->UndoBuffer()};
  cntRestore(grid_.get(), x, y, level, cell, UndoRecordCell, &rec);
}

MapToolPick CAuxMap::ClassifyCell(const MapCell& c) {
  MapToolPick p;
  const uint16_t cont = c.cont;
  const int span = cntSpan(cont);
  // Branches are tried in this order, and a cell that fits none keeps the default pick. Crack
  // images use ((low byte / 16) + 1) / 2 − 1, so 0x35 gives 1. Taller solid pieces with look 9 or
  // more use look − 10, so look 12 gives 2.
  if (!(cont & CNT_EDGE) && cont != CNT_FLOOR) {
    p.cls = 3004;
    p.kind = (cont & CNT_SOLID) ? 1041 : 1040;
    p.image = (cont & 0xFF) - 1;
  } else if (cont & CNT_CRACK) {
    p.cls = 3006;
    p.kind = 1042;
    p.image = ((((cont & 0xFF) / 16) + 1) >> 1) - 1;
  } else if ((cont & CNT_SOLID) && span == 1) {
    if (c.txtr != 0) {
      if (c.txtr & CNT_EDGE) {
        p.cls = 3001;
        p.kind = 1047;
        p.image = ((c.txtr >> 8) & 0xF) - 1;
      } else {
        p.cls = 3007;
        p.kind = 1043;
        p.image = (c.txtr & 0xFF) - 1;
      }
    } else if (c.bkg != CNT_FLOOR_TEXTURE) {
      p.cls = 3001;
      p.kind = 1048;
      p.image = ((c.bkg >> 8) & 0xF) - 1;
    }
  } else if ((cont & CNT_SOLID) && span > 1) {
    if ((cont & 0xF0) < 0x90) {
      p.cls = 3001;
      p.kind = 1046;
    } else {
      p.cls = 3008;
      p.kind = 1049;
      p.image = (cont & 0xFF) / 16 - 10;
    }
  } else if (!(cont & CNT_SOLID)) {
    p.cls = 3001;
    p.kind = 1045;
  }
  return p;
}

MapToolPick CAuxMap::PickTool(int x, int y, int level) const {
  MapCell first;
  const int d = cntGetCell(grid_.get(), x, y, level, &first);
  int n = cntSpan(first.cont);
  MapToolPick p = ClassifyCell(first);
  // When cntGetCell returns 0 for a piece one level tall, the level-1 word is classified instead
  // if it has a span, with the span counted one higher.
  if (d == 0 && n == 1) {
    const MapCell above = GetMapCell(x, y, 1);
    if (const int e = cntSpan(above.cont); e != 0) {
      n = e + 1;
      p = ClassifyCell(above);
    }
  }
  p.level = d - n;
  // Solid pieces report level 0 and one layer fewer; cracks report no layers.
  if (first.cont & CNT_SOLID) {
    p.level = 0;
    n -= 1;
  }
  if (p.cls == 3006) n = 0;
  p.layer = n;
  return p;
}
