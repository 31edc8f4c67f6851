/*
 * Implements a freely placed decoration element whose record fields X and Y (hundredths of a cell)
 * and HEIGHT (hundredths of a level) drive the rest: pos_, the 2D screen rect and the 3D position
 * are recomputed from them. MoveTo and the settle message write the fields back from the map.
 * CheckPlacement judges a dragged point and CheckElement a placed element, both against the ground
 * height and other objects' start points.
 */
#include "editor/objects/entourageobj.h"

#include <algorithm>
#include <cmath>

#include "display/rledraw.h"
#include "editor/map/editmap.h"
#include "editor/objects/objview.h"
#include "editor/records/defobj.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "scene3d/scene3d.h"

namespace {

constexpr int kFirstIcon = 19;        // the groups' icons are 19..27, the picture's frames 0..8
constexpr double kUnitsPerHeight = 0.09966;   // 3D units per 1/100 level
constexpr double kHeightPerUnit = 10.034117;  // 1/100 level per 3D unit
// Equals kHeightPerUnit / 100. The two constants above are reciprocals (0.09966 × 10.034117 ≈ 1),
// so a height stored from 3D is placed back at nearly the same spot.
constexpr double kLevelPerHeight = 0.10034116;
constexpr int kNear = 5;  // how far an element may lie from the ground (1/100 level)
constexpr int kAnchorX = 90, kAnchorY = 38;
constexpr float kDepthBias = 8.0f;

}  // namespace

// Rounds halves away from zero, then clamps: 249 gives 2, 250 gives 3 and 720 gives 5.
int CEntourageObj::LevelOfHeight(double height) {
  return static_cast<int>(std::clamp<long>(std::lround(height / 100.0), 0, 5));
}

// A nonzero answer from ObjTakeRecord gives 0 early. The id packs the group key into the high 16
// bits and the class into the low 16. The cell is the integer part of X/100 and Y/100, so X 1250
// lands in cell 12.
int CEntourageObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_ENTOURAGE) != 0) return 0;
  classCode_ = params_.ClassCode();
  objectId_ = ((static_cast<uint32_t>(GroupKey()) & 0xFFFF) << 16) |
              (static_cast<uint32_t>(classCode_) & 0xFFFF);
  const int x = params_.Get(OBJ_ENT_X) / 100, y = params_.Get(OBJ_ENT_Y) / 100;
  pos_ = {x, y, x + 1, y + 1};
  level_ = 0;
  return CMapObj::Create(doc, index, record, length);
}

EntouragePos CEntourageObj::Pos() const {
  return {params_.Get(OBJ_ENT_X), params_.Get(OBJ_ENT_Y), params_.Get(OBJ_ENT_HEIGHT)};
}

// The comparison is exact: an element at height 101 is not at a key of height 100.
int CEntourageObj::IsAt(const EntouragePos& key) const {
  const EntouragePos p = Pos();
  return p.x == key.x && p.y == key.y && p.height == key.height ? 1 : 0;
}

// A frame of -1 means no fixed frame, so the group key and the sprite's name pick the variant.
int CEntourageObj::Variant() const {
  const int frame = params_.Get(OBJ_ENT_FRAME);
  return frame != -1 ? frame : DefObjFindVariant(GroupKey(), params_.GetText(OBJ_ENT_SPRITE));
}

// In 2D the rect is half-open, so a point on its right or bottom edge misses.
int CEntourageObj::HitTest(DdPoint point, DdRect* out, int) {
  if (point.x < 0 || point.y < 0) return 0;
  if (out != nullptr) *out = viewRect_;
  if (mode_ == MAP_MODE_3D) return 1;
  return point.x >= viewRect_.left && point.x < viewRect_.right && point.y >= viewRect_.top &&
                 point.y < viewRect_.bottom
             ? 1
             : 0;
}

ObjPlacement CEntourageObj::GetPlacement() const {
  const EntouragePos p = Pos();
  return {p.x, p.y, p.height, layer_};
}

double CEntourageObj::GetZ() { return params_.Get(OBJ_ENT_HEIGHT) / 100.0; }

int CEntourageObj::GetDrawOrder(int kind) {
  return CMapObj::GetDrawOrder(kind == OBJ_DRAW_NORMAL ? 0 : kind);
}

std::string CEntourageObj::GetSelectName(int mode) {
  if (mode != MAP_MODE_2D) return CMapObj::GetSelectName(mode);
  return ObjName("SEL_ANT", zoom_, SizeFlag());
}

// A frame f gives the range f..f, and a negative frame gives -1..-1.
std::optional<ObjSpriteList> CEntourageObj::GetSpriteList(int, int) {
  const int f = params_.Get(OBJ_ENT_FRAME);
  return ObjRowList({{14, params_.GetText(OBJ_ENT_SPRITE), f < 0 ? -1 : f, f < 0 ? -1 : f}});
}

void CEntourageObj::DrawToBitmap(Dib*) {}

// Clamping at 0 and taking the modulo keep a stale frame in range: current 10 with 4 frames draws
// frame 2.
void CEntourageObj::DrawIntoDib(Dib* dib) {
  const RdbSSpr* seq = sprite_.Sequence();
  if (dib == nullptr || seq == nullptr || seq->frames.empty()) return;
  const size_t n = seq->frames.size();
  const size_t f = static_cast<size_t>(std::max(sprite_.Current(), 0)) % n;
  if (seq->frames[f] != nullptr) rleDrawToDib(dib, nullptr, screen_.left, screen_.top, seq->frames[f]);
}

// Multiplies before dividing so hundredths of a cell survive the integer math: 32 pixels per cell
// and X 1250 give 400, and a 40-pixel-wide picture then starts at 380.
void CEntourageObj::UpdateScreenRect(IObjView*) {
  if (map_ == nullptr || map_->Aux() == nullptr) return;
  const int c = map_->GetPixelsPerCell();
  const int px = c * params_.Get(OBJ_ENT_X) / 100, py = c * params_.Get(OBJ_ENT_Y) / 100;
  const int left = px - sprite_.Width() / 2, top = py - sprite_.Height() / 2;
  screen_ = {left, top, left + sprite_.Width(), top + sprite_.Height()};
}

// The 2D frame is the group icon minus kFirstIcon, so icon 21 gives frame 2. In 3D, row 15 joins
// only when the second sprite's text is not empty, with the same frame range as row 14.
void CEntourageObj::UpdateImage(IObjView* view) {
  if (view == nullptr || doc_ == nullptr || params_.Empty()) return;
  if (mode_ == MAP_MODE_2D) {
    ObjShowImage2D(sprite_, view, doc_->TextureDb(), ObjName("ED_ALGA_IMG", zoom_, SizeFlag()),
                   DefObjGetGroupIcon(GroupKey()) - kFirstIcon, doc_->TextureCache());
    return;
  }
  cScene3D* s = view->Scene3D();
  if (mode_ != MAP_MODE_3D || !ready3d_ || s == nullptr) return;
  const EntouragePos p = Pos();
  sprite3d_.SetAnchor(kAnchorX, kAnchorY);
  sprite3d_.SetPos(static_cast<float>(p.x / 10.0), static_cast<float>(p.y / 10.0),
                   static_cast<float>(p.height * kUnitsPerHeight + kStandUnits));
  const int32_t obj = sprite3d_.GetObj();
  if (const uint8_t* xlat = doc_->ColourTable(DOC_COLOURS_XLAT8)) s->ObjSetColorTable(obj, xlat);
  s->ObjSetDepthBias(obj, kDepthBias);
  s->ObjSetParent(obj, -1);
  const int f = params_.Get(OBJ_ENT_FRAME);
  ObjRows rows{{14, params_.GetText(OBJ_ENT_SPRITE), f < 0 ? -1 : f, f < 0 ? -1 : f}};
  if (const std::string second = params_.GetText(OBJ_ENT_SPRITE2); !second.empty())
    rows.push_back({15, second, f < 0 ? -1 : f, f < 0 ? -1 : f});
  ObjPlayRows(sprite3d_, doc_->TextureCache(), rows);
}

// The world point starts at -1, so a failed conversion keeps the fields. 2D pixels become
// hundredths as ×100 / pixels per cell (400 at 32 gives 1250), and the height is scaled only from
// 3D. The refresh below follows mode_, not the view's mode.
void CEntourageObj::MoveTo(int x, int y, IObjView* view) {
  const int mode = view != nullptr ? view->DisplayMode() : mode_;
  if (map_ != nullptr && map_->Aux() != nullptr) {
    float w[3] = {-1, -1, -1};
    map_->ViewToWorld(mode, {x, y}, w, ObjMapView(view));
    const int c = map_->GetPixelsPerCell();
    if (w[0] >= 0 && w[1] >= 0 && c > 0) {
      const bool in3d = mode == MAP_MODE_3D;
      params_.Set(OBJ_ENT_X, static_cast<int32_t>(in3d ? w[0] * 10 : w[0] * 100 / c));
      params_.Set(OBJ_ENT_Y, static_cast<int32_t>(in3d ? w[1] * 10 : w[1] * 100 / c));
      params_.Set(OBJ_ENT_HEIGHT, static_cast<int32_t>(in3d ? w[2] * kHeightPerUnit : w[2]));
      const int cx = params_.Get(OBJ_ENT_X) / 100, cy = params_.Get(OBJ_ENT_Y) / 100;
      pos_ = {cx, cy, cx + 1, cy + 1};
    }
  }
  if (mode_ == MAP_MODE_2D) {
    UpdateScreenRect(view);
    UpdateViewRect();
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    const EntouragePos p = Pos();
    sprite3d_.SetPos(static_cast<float>(p.x / 10.0), static_cast<float>(p.y / 10.0),
                     static_cast<float>(p.height * kUnitsPerHeight + kStandUnits));
  }
  UpdatePlacement({x, y}, level_, view);
  Draw(view, nullptr);
}

// Later tests overwrite earlier ones. A start point at the ground's level blocks. A stored height
// outside ground ± kNear (100 against 107) gives the level state. In current-level-only mode, a
// found ground level with (h + kNear) × kLevelPerHeight not above d blocks again. Without an aux
// map, c stays 0 and the point is off the map.
int CEntourageObj::CheckPlacement(DdPoint point, int, IObjView* view) {
  const int mode = view != nullptr ? view->DisplayMode() : mode_;
  float w[3] = {-1, -1, -1};
  const int c = map_ != nullptr && map_->Aux() != nullptr ? map_->GetPixelsPerCell() : 0;
  if (c > 0) map_->ViewToWorld(mode, point, w, ObjMapView(view));
  const bool in3d = mode == MAP_MODE_3D;
  const int cx = w[0] < 0 ? -1 : static_cast<int>(in3d ? w[0] / kCellUnits : w[0] / c);
  const int cy = w[1] < 0 ? -1 : static_cast<int>(in3d ? w[1] / kCellUnits : w[1] / c);
  if (c <= 0 || cx < 0 || cy < 0 || !map_->IsCellInside(mode, cx, cy, 0)) {
    placement_ = OBJ_PLACE_OFFMAP;
    return IsPlaceable();
  }
  const double d = in3d ? w[2] * kHeightPerUnit : w[2];
  const int h = params_.Get(OBJ_ENT_HEIGHT);
  int state = OBJ_PLACE_FREE;
  if (ObjStartPointAt(*this, cx, cy, LevelOfHeight(d), layer_)) state = OBJ_PLACE_BLOCKED;
  if (h < d - kNear || h > d + kNear) state = OBJ_PLACE_LEVEL;
  int ground = 0;
  if (doc_ != nullptr && doc_->CurrentLevelOnly() &&
      map_->GetGroundLevel(cx / 2, cy / 2, doc_->CurrentLevel(), &ground) != 0 &&
      !((h + kNear) * kLevelPerHeight > d))
    state = OBJ_PLACE_BLOCKED;
  placement_ = state;
  return IsPlaceable();
}

// Unlike CheckPlacement, the level test comes before the start-point test and wins.
int CEntourageObj::CheckElement(IObjView*) {
  CAuxMap* aux = map_ != nullptr ? map_->Aux() : nullptr;
  const EntouragePos p = Pos();
  const int cx = p.x / 100, cy = p.y / 100;
  if (aux == nullptr || !map_->IsCellInside(MAP_MODE_2D, cx, cy, 0)) return OBJ_PLACE_OFFMAP;
  const int g = aux->HeightAt(p.x / 5, p.y / 5);
  if (p.height < g - kNear || p.height > g + kNear) return OBJ_PLACE_LEVEL;
  if (ObjStartPointAt(*this, cx, cy, LevelOfHeight(g), layer_)) return OBJ_PLACE_BLOCKED;
  return OBJ_PLACE_FREE;
}

// The answer is always 0. Settling writes the ground height at the same X/5, Y/5 samples
// CheckElement reads, so on unchanged terrain the element then passes the level test.
int CEntourageObj::OnMessage(const ObjMsg& msg) {
  CMapObj::OnMessage(msg);
  switch (msg.code) {
    case OBJ_MSG_LBUTTONDOWN:
      if (ObjPlacedClick(*this, msg))
        ObjTellClicked({OBJ_CLASS_ENTOURAGE, GroupKey(), Variant(), 0}, doc_,
                       LevelOfHeight(params_.Get(OBJ_ENT_HEIGHT)));
      break;
    case OBJ_MSG_SAVE_ENTOURAGE:
      if (MissionSaveContext* ctx = ObjSaveContext(msg);
          ctx != nullptr && ctx->group != nullptr && saved_ && !params_.Empty()) {
        ctx->group->Append(params_);
        ctx->counter = ctx->group->Count();
      }
      break;
    case OBJ_MSG_EXPORT_A:
      DrawIntoDib(ObjExportBitmap(msg));
      break;
    case OBJ_MSG_SETTLE:
      if (map_ != nullptr && map_->Aux() != nullptr)
        params_.Set(OBJ_ENT_HEIGHT,
                    map_->Aux()->HeightAt(params_.Get(OBJ_ENT_X) / 5, params_.Get(OBJ_ENT_Y) / 5));
      break;
    default:
      break;
  }
  return 0;
}
