/*
 * Gives every map object its shared behaviour: reacting to manager messages, creating and
 * releasing its 2D or 3D picture, checking placement, timing hover hints, and showing selection
 * marks. Control enters mostly through OnMessage: ticks drive Draw and the hint timer, mouse
 * messages drive OnHover, OnLeave and selection, and other codes change mode, level, zoom or
 * player. Show builds the picture for the view's display mode and Hide releases the picture of the
 * current mode_, so most other operations do nothing until shown_ is set. A move runs MoveTo, then
 * UpdatePlacement, then CheckPlacement, which stores placement_, then OnPlacementChanged, which
 * reacts only when the state differs from prevPlacement_. hovered_ mirrors the manager's capture;
 * OnLeave, SelectToggle, Show and the destructor release it.
 */
#include "editor/objects/mapobj.h"

#include <algorithm>
#include <string>

#include "display/rledraw.h"
#include "editor/map/cellgrid.h"
#include "editor/map/editmap.h"
#include "editor/map/map3d.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/objview.h"
#include "editor/records/descriptor.h"
#include "editor/seams/clock.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "mediacache/rdbcache.h"
#include "scene/ddscene.h"
#include "scene3d/scene3d.h"

namespace {

// A null view gives a null scene, so callers only need to test the scene pointer.
DdScene* scene2d(IObjView* view) { return view != nullptr ? view->Scene2D() : nullptr; }
cScene3D* scene3d(IObjView* view) { return view != nullptr ? view->Scene3D() : nullptr; }

}  // namespace

// CMapItem

int CMapItem::Create(IMapDoc* doc, int index, const uint8_t*, size_t) {
  doc_ = doc;
  index_ = index;
  return 1;
}

int CMapItem::HitTest(DdPoint, DdRect*, int) { return 0; }

int CMapItem::OnMessage(const ObjMsg&) { return 0; }

// CMapObj: life, hit test and messages

CMapObj::CMapObj() = default;

CMapObj::~CMapObj() {
  // ReleaseCapture is called whenever there is an owner, whether or not this object holds the
  // capture.
  if (owner_ != nullptr) owner_->ReleaseCapture(this);
}

int CMapObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // With no document map_ stays null, and UpdateScreenRect, UpdateViewRect and GetDrawOrder fall
  // back to doing nothing or to a 0x0 grid.
  map_ = doc != nullptr ? doc->EditMap() : nullptr;
  mode_ = MAP_MODE_2D;
  return CMapItem::Create(doc, index, record, length);
}

int CMapObj::HitTest(DdPoint point, DdRect* out, int level) {
  if (point.x < 0 || point.y < 0) return 0;
  if (out != nullptr) *out = viewRect_;
  // In 3D the point and level are not tested, but *out has already been filled.
  if (mode_ == MAP_MODE_3D) return 1;
  const bool inside = point.x >= viewRect_.left && point.x < viewRect_.right &&
                      point.y >= viewRect_.top && point.y < viewRect_.bottom;
  // Example: viewRect {10,10,30,30} misses (30,15) because right is exclusive; level -1 matches
  // any level.
  return inside && (level == -1 || level == level_) ? 1 : 0;
}

int CMapObj::OnMessage(const ObjMsg& msg) {
  IObjView* view = msg.view;
  switch (msg.code) {
    case OBJ_MSG_TICK: {
      // The view reads the clock once for all objects.
      const ObjTick* tick = ObjMsgParam<ObjTick>(msg);
      if (tick == nullptr) break;
      Draw(view, tick);
      // Objects with id 0 are drawn but never time a hint.
      if (objectId_ == 0) break;
      const uint32_t now = tick->now;
      // hoverSince_ 0 means no hover is being timed, and it is cleared once the hint shows, so a
      // hint needs a fresh hover after it closes.
      if (!hintShown_ && hintEnabled_ && hoverSince_ != 0 &&
          ClockElapsed(now, hoverSince_, kHintDelay + 1)) {
        ShowHint(view);
        hintShownAt_ = now;
        hintShown_ = 1;
        hoverSince_ = 0;
      } else if (hintShown_ && ClockElapsed(now, hintShownAt_, kHintTime + 1)) {
        HideHint(view);
      }
      break;
    }
    case OBJ_MSG_DRAW:
      Draw(view, nullptr);
      break;
    case OBJ_MSG_LBUTTONDOWN: {
      const MouseRec* m = ObjMsgParam<MouseRec>(msg);
      // Shift-clicks, already selected objects, objects without parameters and clicks outside the
      // view rect at any level (-1) are ignored.
      if (m == nullptr || selected_ || (m->flags & MOUSE_SHIFT) != 0 || params_.Empty() ||
          !HitTest({m->x, m->y}, nullptr, -1))
        break;
      if (selectable_) NotifyDoc(view, OBJ_MSG_CLICKED, params_.Player());
      if (classCode_ != OBJ_CLASS_ENTOURAGE) {
        const int level = level_;
        // The level is copied so the lambda captures a value rather than this; entourage objects
        // leave the frame's level alone.
        FrameSend([level](IFrameSink& s) { s.SetLevel(level, true); });
      }
      break;
    }
    case OBJ_MSG_MOUSEMOVE: {
      const MouseRec* m = ObjMsgParam<MouseRec>(msg);
      if (m == nullptr || selected_) break;
      // The mouse's level is passed, so only objects on that level count as hovered.
      if (HitTest({m->x, m->y}, nullptr, m->level))
        OnHover(view);
      else
        OnLeave(view);
      break;
    }
    case OBJ_MSG_MODE:
      // Hide must run while mode_ still names the old mode, or the old picture would not be freed;
      // Show then takes mode_ again from the view when there is one.
      Hide(view);
      mode_ = ObjMsgInt(msg) & 0xFFFF;
      Show(view);
      break;
    case OBJ_MSG_LEVEL:
      // Only objects set up by BeginPlacing follow level changes; they stay raised and are
      // re-checked at the same corner.
      if (followsLevel_) {
        level_ = ObjMsgInt(msg);
        SetRaised(view, 1);
        UpdatePlacement({pos_.left, pos_.top}, level_, view);
      }
      break;
    case OBJ_MSG_DESTROYED:
      Hide(view);
      break;
    case OBJ_MSG_LEVEL_FILTER: {
      DdScene* s = scene2d(view);
      if (!shown_ || mode_ != MAP_MODE_2D || s == nullptr) break;
      // A message without an int gives -1, which shows items on every level.
      const int filter = ObjMsgInt(msg, -1);
      const bool on = filter == -1 || filter == level_;
      // The marker stands in as -1 when absent, and negative items are skipped.
      for (int item : {sprite_.Item(), marker_ ? marker_->Item() : -1}) {
        if (item < 0) continue;
        if (on)
          ddItemShow(s, item);
        else
          ddItemHide(s, item);
      }
      break;
    }
    case OBJ_MSG_PLAYER_SLOT: {
      const ObjPlayerMove* p = ObjMsgParam<ObjPlayerMove>(msg);
      // Only objects owned by the old slot move; moving to OBJ_PLAYER_NONE clears the player
      // without redrawing.
      if (p == nullptr || params_.Empty() || params_.Player() != p->oldSlot) break;
      params_.SetPlayer(p->newSlot);
      if (p->newSlot == OBJ_PLAYER_NONE) break;
      if (classCode_ == OBJ_CLASS_START_POINT) params_.Set(OBJ_START_SIDE, p->newSide);
      CallUpdateImage(view);
      Draw(view, nullptr);
      break;
    }
    case OBJ_MSG_ZOOM:
      SetZoom(ObjMsgInt(msg), view);
      break;
    case OBJ_MSG_VIEW_MOVED:
      // The screen rect is in whole-map pixels and does not change when the view moves; only the
      // client rect is recomputed.
      UpdateViewRect();
      break;
    case OBJ_MSG_LEAVE:
      OnLeave(view);
      break;
    case OBJ_MSG_SELECT_RECT: {
      const ObjRecord* const* frame = ObjMsgParam<const ObjRecord*>(msg);
      bool hit = true;
      // With no frame, hit stays true and every object receiving the message is selected.
      if (frame != nullptr && *frame != nullptr) {
        // Map pixels; a frame dragged up or left has its corners the other way round.
        const ObjRecord& r = **frame;
        const int x0 = std::min(r.Get(OBJ_FRAME_X0), r.Get(OBJ_FRAME_X1));
        const int x1 = std::max(r.Get(OBJ_FRAME_X0), r.Get(OBJ_FRAME_X1));
        const int y0 = std::min(r.Get(OBJ_FRAME_Y0), r.Get(OBJ_FRAME_Y1));
        const int y1 = std::max(r.Get(OBJ_FRAME_Y0), r.Get(OBJ_FRAME_Y1));
        // Exclusive overlap test. Example: frame x 50..20 becomes 20..50; an object with left 45
        // and right 60 hits, since 45 < 50 and 20 < 60.
        hit = screen_.left < x1 && x0 < screen_.right && screen_.top < y1 && y0 < screen_.bottom;
      }
      // force 0 only selects, so an already selected object stays selected but is still redrawn.
      if (hit) SelectToggle(view, 0);
      break;
    }
    case OBJ_MSG_DESELECT:
      if (selected_) {
        // A message without a counter counts nothing.
        int* const* counter = ObjMsgParam<int*>(msg);
        // The counter rises once per object actually deselected.
        if (counter != nullptr && *counter != nullptr) ++**counter;
        HideSelection(view);
        selected_ = 0;
      }
      break;
    case OBJ_MSG_PASS_BEGIN:
      changedInPass_ = 0;
      break;
    default:
      break;
  }
  return 0;
}

// Pictures

void CMapObj::Draw(IObjView* view, const ObjTick* tick) {
  if (!shown_) return;
  if (mode_ == MAP_MODE_3D) {
    // The 3D sprite is stepped only once its Create succeeded.
    if (ready3d_) sprite3d_.Tick(tick != nullptr ? tick->count : -1);
    return;
  }
  // mode_ 0, before the first Show, draws nothing.
  if (mode_ != MAP_MODE_2D) return;
  DdScene* s = scene2d(view);
  const uint32_t t = tick != nullptr ? tick->now : 0;
  sprite_.NextFrame(s, t, {screen_.left, screen_.top});
  if (marker_) {
    // The mark is centred. Example: screen left 100, width 60, mark width 20 gives x = 100 + 20 =
    // 120.
    const int w = screen_.right - screen_.left, h = screen_.bottom - screen_.top;
    marker_->NextFrame(
        s, t,
        {screen_.left + (w - marker_->Width()) / 2, screen_.top + (h - marker_->Height()) / 2});
  }
}

int CMapObj::Show(IObjView* view) {
  if (view == nullptr) return 0;
  mode_ = view->DisplayMode();
  // A re-shown object starts unhovered.
  if (owner_ != nullptr && owner_->Capture() == this) {
    owner_->ReleaseCapture(this);
    hovered_ = 0;
  }
  if (mode_ == MAP_MODE_2D) {
    DdScene* s = view->Scene2D();
    if (s == nullptr) return 0;
    zoom_ = view->Zoom();
    const int r = sprite_.AddToScene(s, 20, M_SSPR);
    // The image is loaded before SetRaised, which needs the sprite item, and before
    // UpdateScreenRect, which takes the sprite's width and height.
    UpdateImage(view);
    SetRaised(view, 0);
    sprite_.SetPeriod(500);
    shown_ = 1;
    UpdateScreenRect(view);
    UpdateViewRect();
    return r;
  }
  if (mode_ == MAP_MODE_3D) {
    cScene3D* s = view->Scene3D();
    if (s == nullptr) return 0;
    const ObjSpriteSize size = GetSpriteSizes(SizeFlag());
    sprite3d_.SetScene(s);
    // ready3d_ is 1 only when Create returns 0; the object itself is passed as the sprite's owner
    // pointer.
    ready3d_ = sprite3d_.Create(nullptr, size.anchorX, size.anchorY, static_cast<void*>(this),
                                size.width, size.height, 17) == 0
                   ? 1
                   : 0;
    sprite3d_.DetachDraw();
    UpdateImage(view);
    // Two-cell objects reach into the cells in front of them.
    if (SizeFlag() == 1 && ready3d_) s->ObjSetDepthSpan(sprite3d_.GetObj(), 0, 0, 0, 6.9f);
    shown_ = 1;
  }
  // In 3D the answer is 0 even on success; for any other mode nothing is shown and shown_ stays as
  // it was.
  return 0;
}

void CMapObj::UpdateImage(IObjView*) {}

void CMapObj::ShowDisabled(IObjView* view) {
  if (mode_ == MAP_MODE_2D) {
    DdScene* s = scene2d(view);
    cRdb32* editor = doc_ != nullptr ? doc_->MediaDb("Editor") : nullptr;
    sprite_.Load(s, editor, M_SSPR, 0, GetDisableName(MAP_MODE_2D).c_str(),
                 GetDrawOrder(OBJ_DRAW_RAISED));
    sprite_.SetRange(0, 0);
    // Shown explicitly, because HideVisual may have hidden the item for an earlier state.
    if (s != nullptr && sprite_.Item() >= 0) ddItemShow(s, sprite_.Item());
  } else if (mode_ == MAP_MODE_3D) {
    // Rows are cleared first so that row 9 holds the only picture left.
    ClearSpriteRows();
    RdbCache* editor = doc_ != nullptr ? doc_->MediaCache("Editor") : nullptr;
    sprite3d_.LoadRow(9, editor, GetDisableName(MAP_MODE_3D).c_str(), M_RSPR);
    PlaceSprite3D();
    sprite3d_.SetRange(9, 0, 10, 0);
    sprite3d_.SetFrame(9, 0);
    sprite3d_.Play(9, static_cast<int32_t>(ClockGet().Milliseconds()));
  }
}

void CMapObj::Hide(IObjView* view) {
  // Hide works on the current mode_, so callers must hide before changing the mode.
  if (mode_ == MAP_MODE_2D) {
    DdScene* s = scene2d(view);
    HideHint(view);
    HideSelectionIfShown(view);
    // HideSelectionIfShown acts only while shown_, so a mark made before Show is freed here
    // instead.
    if (marker_) {  // a mark made while the picture was not shown
      marker_->Free(s);
      marker_.reset();
      selShown_ = 0;
    }
    sprite_.Free(s);
  } else if (mode_ == MAP_MODE_3D) {
    HideSelectionIfShown(view);
    HideBox3D(view);
    if (shown_ && ready3d_) {
      sprite3d_.Destroy();
      ready3d_ = 0;
    }
  }
  // Cleared in every mode, including mode 0.
  shown_ = 0;
}

void CMapObj::MoveTo(int x, int y, IObjView* view) {
  // The size is kept. Example: pos {2,3,4,5} moved to (7,1) becomes {7,1,9,3}.
  pos_ = {x, y, x + (pos_.right - pos_.left), y + (pos_.bottom - pos_.top)};
  if (mode_ == MAP_MODE_2D) {
    UpdateScreenRect(view);
    UpdateViewRect();
  } else if (mode_ == MAP_MODE_3D && ready3d_) {
    PlaceSprite3D();
  }
  UpdatePlacement({x, y}, level_, view);
  // The box follows the view's display mode rather than mode_.
  if (view != nullptr && view->DisplayMode() == MAP_MODE_3D) {
    // The box follows the object.
    HideBox3D(view);
    ShowBox3D(view);
  }
  SetRaised(view, 1);
  Draw(view, nullptr);
}

void CMapObj::PlaceSprite3D() {
  const float w = static_cast<float>(pos_.right - pos_.left);
  const float h = static_cast<float>(pos_.bottom - pos_.top);
  // The cell centre in units. Example: left 2, width 2 gives 2*10 + 2*5 = 30; z is level*9.966 +
  // 7.983.
  sprite3d_.SetPos(static_cast<float>(pos_.left) * kCellUnits + w * 5.0f,
                   static_cast<float>(pos_.top) * kCellUnits + h * 5.0f,
                   static_cast<float>(level_) * kLevelUnits + kStandUnits);
}

ObjPlacement CMapObj::GetPlacement() const { return {pos_.left, pos_.top, level_, layer_}; }

const ObjRecord* CMapObj::GetParams() const { return params_.Empty() ? nullptr : &params_; }

// Placement

int CMapObj::UpdatePlacement(DdPoint point, int level, IObjView* view) {
  // OnPlacementChanged runs whatever the answer, so the picture follows the state even for
  // unplaceable spots.
  const int r = CheckPlacement(point, level, view);
  OnPlacementChanged(view);
  return r;
}

int CMapObj::CheckPlacement(DdPoint, int level, IObjView* view) {
  CAuxMap* aux = map_ != nullptr ? map_->Aux() : nullptr;
  const CCellGrid* grid = doc_ != nullptr ? doc_->CellGrid() : nullptr;
  int state = OBJ_PLACE_FREE;
  // Without map data in data mode 1, every spot counts as the wrong level.
  if (aux == nullptr || map_->DataMode() != 1) {
    state = OBJ_PLACE_LEVEL;  // no 2D map data to place on
  } else {
    for (int x = pos_.left; x < pos_.right; ++x) {
      for (int y = pos_.top; y < pos_.bottom; ++y) {
        // An off-map cell sets OFFMAP, but the column's later cells are still checked and may
        // overwrite it; the outer loop stops after a column that ends in LEVEL or OFFMAP.
        if (!map_->IsCellInside(mode_, x, y, level)) {
          state = OBJ_PLACE_OFFMAP;
          continue;
        }
        // The level comes first: the cover grid holds levels 0..4 only.
        if (level >= 5) {
          state = OBJ_PLACE_LEVEL;
          break;
        }
        // Only another start point in the cell blocks; the object's own entry does not.
        const CMapObj* other = grid != nullptr ? grid->Get(x, y, level, layer_) : nullptr;
        if (other != nullptr && other != this && other->ClassCode() == OBJ_CLASS_START_POINT)
          state = OBJ_PLACE_BLOCKED;
        // Above level 0 the cell must be supported.
        if (level > 0 && !aux->IsSupported(x, y, level)) state = OBJ_PLACE_BLOCKED;
        if (classCode_ != OBJ_CLASS_START_POINT && view != nullptr &&
            view->CoverAt(x, y, level) != 0)
          state = OBJ_PLACE_BLOCKED;
        // The level above must be free; otherwise the whole check ends with LEVEL for this column.
        if (!aux->IsFree(x, y, level + 1, MAP_UNIT_CELL)) {
          state = OBJ_PLACE_LEVEL;
          break;
        }
      }
      if (state == OBJ_PLACE_LEVEL || state == OBJ_PLACE_OFFMAP) break;
    }
  }
  placement_ = state;
  return IsPlaceable();
}

int CMapObj::IsPlaceable() { return 1; }

void CMapObj::OnPlacementChanged(IObjView* view) {
  // prevPlacement_ starts at FREE, so a first check that finds FREE changes nothing.
  if (placement_ == prevPlacement_) return;
  prevPlacement_ = placement_;
  if (mode_ == MAP_MODE_2D) {
    // In 2D, BLOCKED and LEVEL show the disabled picture and OFFMAP hides it. In 3D, LEVEL is
    // hidden too, and BLOCKED calls ShowVisual to undo an earlier hide.
    switch (placement_) {
      case OBJ_PLACE_BLOCKED:
      case OBJ_PLACE_LEVEL:
        ShowDisabled(view);
        break;
      case OBJ_PLACE_FREE:
        UpdateImage(view);
        ShowVisual(view);
        break;
      case OBJ_PLACE_OFFMAP:
        HideVisual(view);
        break;
      default:
        break;
    }
  } else if (mode_ == MAP_MODE_3D) {
    switch (placement_) {
      case OBJ_PLACE_BLOCKED:
        ShowDisabled(view);
        ShowVisual(view);
        break;
      case OBJ_PLACE_FREE:
        // The disabled rows are cleared before the normal image reloads.
        ClearSpriteRows();
        UpdateImage(view);
        ShowVisual(view);
        break;
      case OBJ_PLACE_LEVEL:
      case OBJ_PLACE_OFFMAP:
        HideVisual(view);
        break;
      default:
        break;
    }
  }
}

// Hints, rects and names

void CMapObj::NotifyDoc(IObjView* view, int code, ObjParam param) {
  if (owner_ != nullptr) owner_->Notify(ObjMsg{view, this, code, std::move(param)}, 1, 0);
}

void CMapObj::ShowHint(IObjView* view) { NotifyDoc(view, OBJ_MSG_HINT_SHOW, GetHintInfo()); }

void CMapObj::HideHint(IObjView* view) {
  // The hint to hide is identified by the object id alone.
  NotifyDoc(view, OBJ_MSG_HINT_HIDE, static_cast<int32_t>(objectId_));
  hintShown_ = 0;
  hintShownAt_ = 0;
  // All hint timing is reset so the next hover starts counting from zero.
  hoverSince_ = 0;
}

DdRect CMapObj::GetScreenRect() const { return screen_; }
DdRect CMapObj::GetViewRect() const { return viewRect_; }
DdRect CMapObj::GetPosRect() const { return pos_; }

void CMapObj::ShowVisual(IObjView* view) {
  if (!shown_) return;
  if (mode_ == MAP_MODE_2D) {
    DdScene* s = scene2d(view);
    if (s != nullptr && sprite_.Item() >= 0) ddItemShow(s, sprite_.Item());
  } else if (mode_ == MAP_MODE_3D && sprite3d_.heldHidden) {
    sprite3d_.Show(0);
  }
}

void CMapObj::HideVisual(IObjView* view) {
  if (!shown_) return;
  if (mode_ == MAP_MODE_2D) {
    DdScene* s = scene2d(view);
    if (s != nullptr && sprite_.Item() >= 0) ddItemHide(s, sprite_.Item());
  } else if (mode_ == MAP_MODE_3D && !sprite3d_.heldHidden) {
    sprite3d_.Hide();
  }
}

std::string CMapObj::GetImageName() { return {}; }

std::string CMapObj::GetSelectName(int mode) {
  if (mode != MAP_MODE_2D) return {};
  // Example: zoom 2 and size flag 1 give "SELECT21".
  return "SELECT" + std::to_string(zoom_) + std::to_string(SizeFlag());
}

std::string CMapObj::GetDisableName(int mode) {
  if (mode == MAP_MODE_2D) return "DISABLE" + std::to_string(zoom_) + std::to_string(SizeFlag());
  // Example: size flag 1 gives "3D_DISABLE_1".
  return "3D_DISABLE_" + std::to_string(SizeFlag());
}

std::optional<ObjSpriteList> CMapObj::GetSpriteList(int, int) { return std::nullopt; }

void CMapObj::DrawToBitmap(Dib* bitmap) {
  const RleSprite* first = sprite_.FirstFrame();
  if (bitmap != nullptr && first != nullptr)
    rleDrawToDib(bitmap, nullptr, screen_.left, screen_.top, first);
}

void CMapObj::SetZoom(int zoom, IObjView* view) {
  // Ignored while not shown; Show reads the zoom from the view anyway.
  if (!shown_) return;
  zoom_ = zoom;
  UpdateImage(view);
  UpdateScreenRect(view);
  UpdateViewRect();
  // The mark's name includes the zoom, so it is reloaded under the new name.
  if (marker_) {  // the mark of the old zoom
    HideSelection(view);
    ShowSelection(view);
  }
}

void CMapObj::UpdateScreenRect(IObjView*) {
  if (map_ == nullptr || map_->Aux() == nullptr) return;
  // posUnit_ lets terrain tools convert terrain squares rather than cells.
  const DdPoint p = map_->CellToView({pos_.left, pos_.top}, posUnit_);
  // The screen rect takes its size from the 2D sprite, so the image must be loaded first.
  screen_ = map_->ViewToScreenRect({p.x, p.y, p.x + sprite_.Width(), p.y + sprite_.Height()});
}

void CMapObj::UpdateViewRect() {
  // Without map data the old view rect is kept.
  if (map_ != nullptr && map_->Aux() != nullptr) viewRect_ = map_->ScreenToViewRect(screen_);
}

double CMapObj::GetZ() { return level_; }

void CMapObj::BeginPlacing(IObjView* view) {
  saved_ = 0;
  selectable_ = 0;
  hintEnabled_ = 0;
  // While placing, the object is unsaved, unselectable and hintless, follows OBJ_MSG_LEVEL and may
  // show a 3D box; EndPlacing undoes each of these.
  followsLevel_ = 1;
  SetRaised(view, 1);
  boxAllowed_ = 1;
}

void CMapObj::EndPlacing(IObjView* view) {
  hintEnabled_ = 1;
  saved_ = 1;
  selectable_ = 1;
  followsLevel_ = 0;
  SetRaised(view, 0);
  boxAllowed_ = 0;
}

void CMapObj::SetRaised(IObjView* view, int on) {
  DdScene* s = scene2d(view);
  // Values other than 0 and 1 are ignored, as are calls without a 2D scene or sprite item.
  if (mode_ != MAP_MODE_2D || (on != 0 && on != 1) || s == nullptr || sprite_.Item() < 0) return;
  const int z = GetDrawOrder(on ? OBJ_DRAW_RAISED : OBJ_DRAW_NORMAL);
  // Both the sprite's remembered layer and the scene item's z change, so a reload keeps the order.
  sprite_.SetLayer(z);
  ddItemSetZ(s, sprite_.Item(), z);
}

int CMapObj::GetDrawOrder(int kind) {
  const DdPoint g = map_ != nullptr && map_->Aux() != nullptr ? map_->GetGridSize() : DdPoint{0, 0};
  // Computed in 64 bits, then narrowed. Example: a 64x64 grid with layer 0, level 0 and pos (5,3)
  // gives (2*6*3*64+3)*64+55 = 147703 for NORMAL and 49399 for RAISED. Without map data it is just
  // left+50.
  const int64_t key =
      (int64_t{2 - layer_} * (6 - level_) * (4 - kind) * g.y + pos_.top) * g.x + pos_.left + 50;
  return static_cast<int>(key);
}

ObjHintInfo CMapObj::GetHintInfo() {
  const int slot = params_.Empty() ? OBJ_PLAYER_NONE : params_.Player();
  int side = 0;
  if (slot != OBJ_PLAYER_NONE && doc_ != nullptr && doc_->Descriptor() != nullptr)
    if (const PlayerDesc* p = doc_->Descriptor()->GetPlayer(slot)) side = p->Side();
  // The slot goes in the low 16 bits and the side in the high 16. Example: slot 3, side 1 gives
  // 65539.
  return {objectId_, (static_cast<uint32_t>(slot) & 0xFFFF) | (static_cast<uint32_t>(side) << 16)};
}

ObjShowParam CMapObj::GetShowParam() {
  ObjShowParam p;
  p.idLow = static_cast<int32_t>(objectId_ & 0xFFFF);
  p.idHigh = static_cast<int32_t>(objectId_ >> 16);
  p.player = params_.Empty() ? OBJ_PLAYER_NONE : params_.Player();
  p.record = GetParams();
  p.doc = doc_;
  return p;
}

// Base operations

ObjSpriteSize CMapObj::GetSpriteSizes(int sizeFlag) {
  if (sizeFlag == 0) return {90, 69, 180, 140, 1};
  if (sizeFlag == 1) return {120, 86, 240, 190, 2};
  // Any size flag other than 0 or 1 gives all zeros, so GetCellSize is 0.
  return {};
}

void CMapObj::ClearSpriteRows() {
  // Only rows that hold a sprite are freed.
  for (int row = 0; row < sprite3d_.rowCount; ++row)
    if (SceneSpriteRow* r = sprite3d_.Row(row); r != nullptr && r->sprite != nullptr)
      sprite3d_.FreeRow(row);
}

void CMapObj::ShowSelection(IObjView* view) {
  if (mode_ == MAP_MODE_2D) {
    DdScene* s = scene2d(view);
    // An existing mark is kept, so repeated hovers do not stack marks.
    if (!marker_ && s != nullptr) {
      // Only a mark that loaded is kept; the next ShowSelection tries again.
      auto mark = std::make_unique<CDdSprite>();
      int r = 0;
      try {
        mark->AddToScene(s, GetDrawOrder(OBJ_DRAW_SELECTION), M_SSPR);
        cRdb32* editor = doc_ != nullptr ? doc_->MediaDb("Editor") : nullptr;
        // The marks of one size are one picture: the editor's cache loads it once for all.
        RdbCache* cache = doc_ != nullptr ? doc_->MediaCache("Editor") : nullptr;
        const std::string name = GetSelectName(MAP_MODE_2D);
        // The shared load is used only when the cache wraps the same database as MediaDb returned.
        if (editor != nullptr && cache != nullptr && cache->db == editor)
          r = mark->LoadShared(s, cache, name.c_str(), -1);
        else
          r = mark->Load(s, editor, M_SSPR, 0, name.c_str(), -1);
      } catch (...) {
        // On an exception the half-built mark is freed before rethrowing, and marker_ is left
        // untouched.
        mark->Free(s);
        throw;
      }
      // A failed load leaves marker_ empty, so the next call tries again.
      if (r < 0) {
        mark->Free(s);
      } else {
        mark->SetRange(0, 0);
        if (mark->Item() >= 0) ddItemShow(s, mark->Item());
        marker_ = std::move(mark);
      }
    }
  } else if (mode_ == MAP_MODE_3D) {
    // Entourage objects are highlighted by swapping the colour table instead of drawing a box;
    // HideSelection swaps back to XLAT8.
    if (classCode_ == OBJ_CLASS_ENTOURAGE) {
      cScene3D* s = scene3d(view);
      if (s != nullptr && ready3d_ && doc_ != nullptr)
        s->ObjSetColorTable(sprite3d_.GetObj(), doc_->ColourTable(DOC_COLOURS_HIGHLIGHT));
    } else {
      ShowBox3D(view);
    }
  }
  // Set even when no mark could be made, for example without a scene.
  selShown_ = 1;
}

void CMapObj::HideSelection(IObjView* view) {
  if (!selShown_) return;
  if (mode_ == MAP_MODE_2D) {
    if (marker_) {
      marker_->Free(scene2d(view));
      marker_.reset();
    }
  } else if (mode_ == MAP_MODE_3D) {
    if (classCode_ == OBJ_CLASS_ENTOURAGE) {
      cScene3D* s = scene3d(view);
      if (s != nullptr && ready3d_ && doc_ != nullptr)
        s->ObjSetColorTable(sprite3d_.GetObj(), doc_->ColourTable(DOC_COLOURS_XLAT8));
    } else {
      HideBox3D(view);
    }
  }
  selShown_ = 0;
}

void CMapObj::HideSelectionIfShown(IObjView* view) {
  if (shown_) HideSelection(view);
}

void CMapObj::Deactivate(IObjView* view) {
  HideSelectionIfShown(view);
  HideHint(view);
  hintEnabled_ = 0;
  selectable_ = 0;
  saved_ = 0;
}

void CMapObj::OnHover(IObjView* view) {
  // Tool modes and region mode suppress hover altogether.
  if (doc_ != nullptr && doc_->ToolMode() != 0) return;
  if (view != nullptr && view->RegionMode()) return;
  if (!hovered_) {
    hoverSince_ = ClockGet().Milliseconds();
    // hovered_ is set only when the manager grants capture; otherwise the next move tries again
    // and restarts the hover time.
    if (owner_ != nullptr && owner_->SetCapture(this)) hovered_ = 1;
  }
  if (selectable_ && hovered_) {
    // The box is allowed before ShowSelection so a 3D box can be built.
    boxAllowed_ = 1;
    ShowSelection(view);
  }
}

void CMapObj::OnLeave(IObjView* view) {
  if (!hovered_) return;
  if (selShown_) HideSelectionIfShown(view);
  HideHint(view);
  hintShown_ = 0;
  hovered_ = 0;
  if (owner_ != nullptr) owner_->ReleaseCapture(this);
  boxAllowed_ = 0;
}

void CMapObj::SelectToggle(IObjView* view, int force) {
  if (!selectable_) return;
  // force 0 only selects; force 1 also deselects a selected object.
  if (force || !selected_) {
    if (selected_) {
      HideSelection(view);
      selected_ = 0;
    } else {
      ShowSelection(view);
      selected_ = 1;
      // Selecting ends the hover and hands the capture back.
      hovered_ = 0;
      if (owner_ != nullptr) owner_->ReleaseCapture(this);
    }
  }
  OnMessage(ObjMsg{view, this, OBJ_MSG_DRAW, {}});
}

void CMapObj::ShowBox3D(IObjView* view) {
  if (view == nullptr) return;
  mode_ = view->DisplayMode();
  cScene3D* s = view->Scene3D();
  // At most one box, and none while the 3D sprite is held hidden; mode_ is refreshed from the view
  // first.
  if (mode_ != MAP_MODE_3D || !boxAllowed_ || box_ || sprite3d_.heldHidden || s == nullptr) return;
  const float z = static_cast<float>(level_) * kLevelUnits;
  // The box sits on the floor of the object's level over its cell rect and is kLevelUnits tall.
  const float corner[6] = {
      static_cast<float>(pos_.left) * kCellUnits,  static_cast<float>(pos_.top) * kCellUnits,    z,
      static_cast<float>(pos_.right) * kCellUnits, static_cast<float>(pos_.bottom) * kCellUnits, z};
  box_ = std::make_unique<CBox3D>();
  box_->Build(s, corner, kLevelUnits);
}

void CMapObj::HideBox3D(IObjView* view) {
  if (!box_) return;
  // Remove receives the scene even when it is null.
  box_->Remove(scene3d(view));
  box_.reset();
}
