/*
 * Keeps the terrain map and the 3D view's scroll state: sx_/sy_ is the scroll position within
 * 0..ew_ by 0..eh_ and cx_/cy_ the world point at the view's centre. ScrollBy moves the scroll
 * position and derives the centre with WorldCentre; CenterOnPoint goes the other way with
 * ScrollOf; both end in centre(), which stores the centre and sets the renderer's view. ew_ and
 * eh_ must be recomputed by extents() whenever map_ changes, as Create and ReplaceMap do. PickCell
 * maps client pixels to cells through the renderer. CBox3D draws a wire box as line objects whose
 * indexes it keeps, deleting them before each redraw.
 */
#include "editor/map/map3d.h"

#include <algorithm>
#include <cmath>

#include "display/ddblit.h"
#include "editor/map/editmap.h"
#include "editor/seams/mapdoc.h"
#include "lib/exc/exc.h"
#include "scene3d/scene3d.h"

namespace {

constexpr double kRoot2 = 1.4142135623730951;
constexpr const char* kRecord = "3D_MAP";

// Rotations 1..4 become renderer view modes 0..3 in centre().
bool rotationOk(int rotation) { return rotation >= 1 && rotation <= 4; }

}  // namespace

int CMap3D::Create(CEditMap* owner, DdPoint size, cRdb32* db) {
  owner_ = owner;
  // Without an owner or a document the map is loaded or made with no texture set.
  cRdb32* textures = owner != nullptr && owner->Doc() != nullptr ? owner->Doc()->TextureDb() : nullptr;
  return excGuardWith(
      [&] {
        map_ = db != nullptr ? tmapLoad(db, kRecord, textures, textures)
                             : tmapCreate(size.x, size.y, textures, textures, kCellSize);
        // A load or create that returns no map gives 0 and leaves the extents as they were.
        if (!map_) return 0;
        extents();
        return 1;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CMap3D::Create");
        return 0;
      });
}

int CMap3D::Save(cRdb32* db) {
  return excGuardWith(
      [&] {
        if (!map_) EXC_THROW(ERR_PARAM);
        // The record always says 32; the map in memory keeps the size its textures were read
        // with, which the renderer relies on.
        struct CellSize {
          TMap& m;
          uint8_t was;
          // Restores the in-memory cell size on every way out of the guard, including a raise from
          // tmapSave.
          ~CellSize() { m.cellSize = was; }
        } keep{*map_, map_->cellSize};
        map_->cellSize = kCellSize;
        tmapSave(map_.get(), db, kRecord, 0);
        return 0;
      },
      [](int code) {
        ExcConsume(code, EXC_HERE, "CMap3D::Save");
        // A consumed code of 0 becomes ERR_UNKNOWN so a failed save never reads as success.
        return code != 0 ? code : ERR_UNKNOWN;
      });
}

TMap* CMap3D::Recreate() {
  if (!map_) EXC_THROW(ERR_PARAM);
  cRdb32* textures = owner_ != nullptr && owner_->Doc() != nullptr ? owner_->Doc()->TextureDb() : nullptr;
  // The new map has the old width and height, so ReplaceMap's extents stay the same.
  ReplaceMap(tmapCreate(map_->width, map_->height, textures, textures, kCellSize));
  return map_.get();
}

void CMap3D::ReplaceMap(TMapPtr map) {
  map_ = std::move(map);
  extents();
}

void CMap3D::extents() {
  // A 64-cell-wide map gives ew_ = (int)(64 * 10 * 1.41421...) = 905.
  ew_ = map_ ? static_cast<int>(map_->width * kUnitsPerCell * kRoot2) : 0;
  eh_ = map_ ? static_cast<int>(map_->height * kUnitsPerCell * kRoot2) : 0;
}

int CMap3D::cellsWide() const { return map_ ? map_->width : 0; }
int CMap3D::cellsHigh() const { return map_ ? map_->height : 0; }

void CMap3D::BindScene(cScene3D* scene) const {
  if (scene != nullptr) scene->map = map_.get();
}

void CMap3D::Render(cScene3D* scene) const {
  if (scene == nullptr) return;
  scene->Clear();
  scene->Render();
  // The scene is rendered either way; only the copy to the display is skipped.
  if (scene->display == nullptr || scene->colour == nullptr) return;
  // Only the viewport rectangle is copied, to the destination point shifted by the viewport's
  // origin.
  ddPutPixels(scene->display, scene->destX + scene->vpX0, scene->destY + scene->vpY0,
              scene->colour, scene->width, scene->vpX0, scene->vpY0, scene->vpX1 - scene->vpX0,
              scene->vpY1 - scene->vpY0);
}

DdPoint CMap3D::GetExtent() const {
  // Plain world units, without the sqrt(2) factor of ew_ and eh_.
  return {cellsWide() * kUnitsPerCell, cellsHigh() * kUnitsPerCell};
}

MapPointF CMap3D::WorldCentre(int rotation, int sx, int sy) const {
  // The inverse of ScrollOf: for rotation 1, scroll (w/2, 100) gives cx = cy = 100/sqrt(2) = 70.7.
  const double s = kRoot2, x = sx, y = sy, w = ew_, h = eh_;
  double cx = 0, cy = 0;
  switch (rotation) {
    case 1:
      cx = (y + (x - w / 2)) / s;
      cy = (y - (x - w / 2)) / s;
      break;
    case 2:
      cx = x / s - (y - h / 2) / s;
      cy = x / s + (y - h / 2) / s;
      break;
    case 3:
      cx = -((x - w / 2) / s + (y - h) / s);
      cy = -((y - h) / s - (x - w / 2) / s);
      break;
    case 4:
      cx = (y - h / 2) / s - (x - w) / s;
      cy = -((y - h / 2) / s + (x - w) / s);
      break;
    // A rotation outside 1..4 gives the centre (0, 0).
    default: break;
  }
  return {static_cast<float>(cx), static_cast<float>(cy)};
}

MapPointF CMap3D::ScrollOf(int rotation, float cxIn, float cyIn) const {
  const double s = kRoot2, cx = cxIn, cy = cyIn, w = ew_, h = eh_;
  double sx = 0, sy = 0;
  switch (rotation) {
    case 1:
      sx = (cx - cy) / s + w / 2;
      sy = (cx + cy) / s;
      break;
    case 2:
      sx = (cx + cy) / s;
      sy = (cy - cx) / s + h / 2;
      break;
    case 3:
      sx = (cy - cx) / s + w / 2;
      sy = h - (cx + cy) / s;
      break;
    case 4:
      sx = w - (cx + cy) / s;
      sy = (cx - cy) / s + h / 2;
      break;
    default: break;
  }
  return {static_cast<float>(sx), static_cast<float>(sy)};
}

void CMap3D::centre(int rotation, float cx, float cy, cScene3D* scene) {
  cx_ = cx;
  cy_ = cy;
  if (scene != nullptr && rotationOk(rotation)) scene->SetView(rotation - 1, cx, cy);
}

void CMap3D::ScrollBy(DdPoint delta, int rangeX, int rangeY, int rotation, cScene3D* scene) {
  // The delta is a share of the range: ew_ 905, rangeX 100 and delta 10 move sx_ by 90.5 units; a
  // range of 0 or less leaves that axis alone.
  if (rangeX > 0) sx_ += static_cast<float>(static_cast<double>(ew_) * delta.x / rangeX);
  if (rangeY > 0) sy_ += static_cast<float>(static_cast<double>(eh_) * delta.y / rangeY);
  sy_ = std::min(sy_, static_cast<float>(eh_));
  sx_ = std::min(sx_, static_cast<float>(ew_));
  sx_ = std::max(sx_, 0.0f);
  sy_ = std::max(sy_, 0.0f);
  // The scroll position is truncated to whole units before the centre is derived.
  const MapPointF c = WorldCentre(rotation, static_cast<int>(sx_), static_cast<int>(sy_));
  centre(rotation, c.x, c.y, scene);
}

DdPoint CMap3D::GetScrollPos(int rangeX, int rangeY) const {
  DdPoint p{0, 0};
  // Rounded up: sx_ 90.5 of 905 with range 100 gives 10.
  if (ew_ > 0) p.x = static_cast<int32_t>(std::ceil(double{sx_} / ew_ * rangeX));
  if (eh_ > 0) p.y = static_cast<int32_t>(std::ceil(double{sy_} / eh_ * rangeY));
  return p;
}

void CMap3D::CenterOnCell(int rotation, int x, int y, cScene3D* scene) {
  CenterOnPoint(rotation, static_cast<float>(x * kUnitsPerCell),
                static_cast<float>(y * kUnitsPerCell), scene);
}

void CMap3D::CenterOnPoint(int rotation, float x, float y, cScene3D* scene) {
  // The scroll position comes straight from the centre and, unlike ScrollBy, is not clamped to the
  // extents.
  const MapPointF s = ScrollOf(rotation, x, y);
  sx_ = s.x;
  sy_ = s.y;
  centre(rotation, x, y, scene);
}

// The stored world centre is kept and the scroll position recomputed for the new rotation.
void CMap3D::SetRotation(int rotation, cScene3D* scene) { CenterOnPoint(rotation, cx_, cy_, scene); }

MapPointF CMap3D::GetViewCentre(int rotation) const {
  // Either coordinate being exactly 0 returns (0, 0), even when the other is not.
  if (sx_ == 0 || sy_ == 0) return {0, 0};
  return WorldCentre(rotation, static_cast<int>(sx_), static_cast<int>(sy_));
}

MapPointF CMap3D::PickCell(DdPoint point, int unit, const cScene3D* scene) const {
  const MapPointF none{-1, -1};
  if (scene == nullptr || !map_ || owner_ == nullptr || owner_->Doc() == nullptr) return none;
  const IMapDoc& doc = *owner_->Doc();
  float wx = 0, wy = 0;
  // With follow-terrain the pixel is picked on the ground itself; otherwise it meets the
  // horizontal plane at the current level's height.
  if (doc.FollowTerrain()) {
    if (!scene->PickGround(point.x, point.y, &wx, &wy, nullptr)) return none;
  } else {
    const int h = static_cast<int>(doc.CurrentLevel() * S3D_LEVEL_HEIGHT);
    if (scene->mode > 3 && scene->mode < 8) return none;  // no plane to meet in that view
    scene->ScreenToWorld(point.x, point.y, static_cast<float>(h), &wx, &wy);
  }
  // The negated tests also reject a NaN result.
  if (!(wx >= 0) || !(wy >= 0) || wx >= cellsWide() * kUnitsPerCell ||
      wy >= cellsHigh() * kUnitsPerCell)
    return none;
  // World units per cell are 10 and per square 20: wx 125 gives cell 12.5 or square 6.25.
  const float k = unit == MAP_UNIT_SQUARE ? 0.05f : 0.1f;
  return {wx * k, wy * k};
}

DdPoint CMap3D::ScreenToCell(DdPoint point, int unit, const cScene3D* scene) const {
  if (point.x < 0 || point.y < 0) return {-1, -1};
  const MapPointF c = PickCell(point, unit, scene);
  return {static_cast<int32_t>(c.x), static_cast<int32_t>(c.y)};
}

int CMap3D::HoverChanged(DdPoint point, const cScene3D* scene, DdPoint* out, int unit) {
  const DdPoint c = ScreenToCell(point, unit, scene);
  if (out != nullptr) *out = c;
  // Returns 1 only when the cell changes, moving off the map to {-1, -1} included; the cell left
  // is kept in hoverPrev_.
  if (c.x == hover_.x && c.y == hover_.y) return 0;
  hoverPrev_ = hover_;
  hover_ = c;
  return 1;
}

int CMap3D::IsInside(int x, int y, const cScene3D* scene) const {
  const DdPoint c = ScreenToCell({x, y}, MAP_UNIT_CELL, scene);
  return c.x >= 0 && c.y >= 0;
}

int CMap3D::CanPaintAt(int x, int y, const cScene3D* scene) const {
  if (!IsInside(x, y, scene)) return 0;
  const DdPoint q = ScreenToCell({x, y}, MAP_UNIT_SQUARE, scene);
  // The square must lie strictly inside the outer ring: a 64-cell-wide map allows squares 1..30.
  return q.x > 0 && q.x < cellsWide() / 2 - 1 && q.y > 0 && q.y < cellsHigh() / 2 - 1;
}

void CMap3D::ViewToWorld(DdPoint point, float out[3], const cScene3D* scene) const {
  if (scene == nullptr) return;
  float w[3];
  if (scene->PickGround(point.x, point.y, &w[0], &w[1], &w[2]))
    for (int i = 0; i < 3; ++i) out[i] = w[i];
}

MapPointF CMap3D::GetContextPoint(int, DdPoint point, const cScene3D* scene) const {
  const MapPointF c = PickCell(point, MAP_UNIT_CELL, scene);
  // Scaled back to world units; off the map this gives (-10, -10).
  return {c.x * kUnitsPerCell, c.y * kUnitsPerCell};
}

// ---- CBox3D -----------------------------------------------------------------------------------

namespace {

constexpr double kLevelStep = 0.10034116;  // 1 / 9.966
// Which ring edges and which corner posts face the viewer, by view mode 0..3.
constexpr int kFrontEdge[4][4] = {{0, 1, 1, 0}, {1, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}};
// kFrontEdge[mode][j] is ring edge j of Draw's walk, kFrontCorner[mode][j] the post at ring point
// j + 1.
constexpr int kFrontCorner[4][4] = {{1, 1, 1, 0}, {1, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}};

bool front(const int (&table)[4][4], int mode, int j) {
  // A mode outside 0..3 draws every edge and post in the back style except the top ring.
  return mode >= 0 && mode < 4 && table[mode][j] != 0;
}

}  // namespace

void CBox3D::Init() {
  std::fill(std::begin(corner_), std::end(corner_), 0.0f);
  height_ = 0;
  std::fill(std::begin(lines_), std::end(lines_), -1);
  hidden_ = 0;
}

int CBox3D::Build(cScene3D* scene, const float corner[6], float height) {
  height_ = height;
  // Draw reads only the first five values; the box's height comes from `height`.
  std::copy(corner, corner + 6, corner_);
  Draw(scene);
  return 1;
}

int CBox3D::LineCount() const {
  return static_cast<int>(std::count_if(std::begin(lines_), std::end(lines_),
                                        [](int32_t i) { return i >= 0; }));
}

void CBox3D::add(cScene3D* scene, int* used, const float a[3], const float b[3], const Style& s) {
  // Once all slots are used further lines are dropped without a trace.
  if (*used >= kSlots) return;
  int32_t index = -1;
  scene->ObjAddLine(&index, a[0], a[1], a[2], b[0], b[1], b[2], s.width, s.colour, 0, nullptr,
                    s.pattern);
  // A line the renderer did not create uses no slot.
  if (index < 0) return;
  lines_[(*used)++] = index;
  // A new line object starts hidden.
  if (!hidden_) scene->ObjShow(index, 0);
}

void CBox3D::Draw(cScene3D* scene) {
  // Each draw replaces the earlier lines instead of adding to them.
  Remove(scene);
  if (scene == nullptr) return;
  const float x0 = corner_[0], y0 = corner_[1], z0 = corner_[2], x1 = corner_[3], y1 = corner_[4];
  // The top and base become level-step counts: z0 0 and height 25 give top ceil(2.508) = 3, so
  // rings are drawn at levels 0..3.
  const double top = std::ceil((double{z0} + height_) * kLevelStep);
  const double base = std::ceil(double{z0} * kLevelStep);
  // More steps than the slots can hold draw nothing beyond them.
  const int n = static_cast<int>(std::clamp(top, -1.0, double{kSlots}));
  const int b = static_cast<int>(std::clamp(base, -1.0, double{kSlots} + 1));
  const int mode = scene->mode;
  // The ring walks (x0, y0) -> (x0, y1) -> (x1, y1) -> (x1, y0) -> (x0, y0).
  const float rx[5] = {x0, x0, x1, x1, x0}, ry[5] = {y0, y1, y1, y0, y0};
  int used = 0;
  // Rings start at level 0 even below the base; those under step b take the back style through the
  // i >= b test.
  for (int i = 0; i <= n && used < kSlots; ++i) {
    const float z = static_cast<float>(i * S3D_LEVEL_HEIGHT);
    for (int j = 0; j < 4; ++j) {
      const float a[3] = {rx[j], ry[j], z}, c[3] = {rx[j + 1], ry[j + 1], z};
      const bool f = i == n || (i >= b && front(kFrontEdge, mode, j));
      add(scene, &used, a, c, f ? kFront : kBack);
    }
    // No posts rise above the top ring.
    if (i == n) break;
    const float zu = static_cast<float>((i + 1) * S3D_LEVEL_HEIGHT);
    for (int j = 0; j < 4; ++j) {
      const float a[3] = {rx[j + 1], ry[j + 1], z}, c[3] = {rx[j + 1], ry[j + 1], zu};
      const bool f = i >= b && front(kFrontCorner, mode, j);
      add(scene, &used, a, c, f ? kFront : kBack);
    }
  }
}

void CBox3D::Move(cScene3D* scene, const float* base, float height) {
  if (base != nullptr)
    for (int k = 0; k < 3; ++k) {
      // One shift is added to both corners, so the size is kept: x 10..30 moved to base x 50
      // becomes 50..70.
      const float shift = base[k] - corner_[k];
      corner_[k] += shift;
      corner_[k + 3] += shift;
    }
  // -1 marks "keep the height", so that exact height cannot be set here.
  if (height != -1.0f) height_ = height;
  Draw(scene);
}

void CBox3D::Remove(cScene3D* scene) {
  for (int32_t& i : lines_) {
    // With no scene the slots are freed without deleting the renderer's objects.
    if (i >= 0 && scene != nullptr) scene->ObjDel(i);
    i = -1;
  }
}

void CBox3D::Hide(cScene3D* scene) {
  if (hidden_) return;
  // The flag is set even with no scene, and add reads it to decide whether new lines are shown.
  hidden_ = 1;
  if (scene != nullptr)
    for (int32_t i : lines_)
      if (i >= 0) scene->ObjHide(i);
}

void CBox3D::Show(cScene3D* scene) {
  if (!hidden_) return;
  hidden_ = 0;
  if (scene != nullptr)
    for (int32_t i : lines_)
      if (i >= 0) scene->ObjShow(i, 0);
}
