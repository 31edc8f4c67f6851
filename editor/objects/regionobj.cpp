/*
 * Implements a region as a 2D frame on the map, with eight resize handles. Its record holds the
 * cell rectangle, with the right and bottom edges exclusive, plus a lower and an upper level. Show
 * creates the frame item and handle sprites, and Hide frees them. A button press on a selected
 * region starts a drag at a cell; each mouse move calls Drag, which rewrites the record's
 * rectangle. rectChanged then rebuilds the screen rectangle, frame size, handle positions and
 * status panes from the record, in that order. The object holds its owner's capture while hovering
 * or dragging, and level and layer messages change its level span.
 */
#include "editor/objects/regionobj.h"

#include <algorithm>
#include <cmath>

#include "editor/map/editmap.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/objparts.h"
#include "editor/objects/objview.h"
#include "editor/seams/clock.h"
#include "editor/seams/frame.h"
#include "editor/seams/mapdoc.h"
#include "editor/seams/viewhost.h"
#include "scene/ddscene.h"

namespace {

constexpr int kFrameZ = 20;
constexpr int kHandleZ = 19;
constexpr int kTopLevel = 5;

// Handle i sits at the fraction (fx, fy) of the frame and starts a drag of its kind.
struct HandleSpec {
  double fx, fy;
  int kind;
};
// Clockwise from the top-left corner: four corners alternating with four edge midpoints.
constexpr HandleSpec kHandleSpecs[CRegionObj::kHandles] = {
    {0, 0, REGION_HIT_TOP_LEFT},     {0.5, 0, REGION_HIT_TOP},    {1, 0, REGION_HIT_TOP_RIGHT},
    {1, 0.5, REGION_HIT_RIGHT},      {1, 1, REGION_HIT_BOTTOM_RIGHT},
    {0.5, 1, REGION_HIT_BOTTOM},     {0, 1, REGION_HIT_BOTTOM_LEFT}, {0, 0.5, REGION_HIT_LEFT},
};

bool inside(const DdRect& r, int x, int y) {
  // Half-open: the right and bottom edges are outside.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

DdScene* scene2d(IObjView* view) { return view != nullptr ? view->Scene2D() : nullptr; }

}  // namespace

CRegionObj::CRegionObj() = default;
CRegionObj::~CRegionObj() = default;

int CRegionObj::CursorOf(int kind) {
  switch (kind) {
    case REGION_HIT_TOP_LEFT:
    case REGION_HIT_BOTTOM_RIGHT:
      return VIEW_CURSOR_SIZENWSE;
    case REGION_HIT_TOP:
    case REGION_HIT_BOTTOM:
      return VIEW_CURSOR_SIZENS;
    case REGION_HIT_TOP_RIGHT:
    case REGION_HIT_BOTTOM_LEFT:
      return VIEW_CURSOR_SIZENESW;
    case REGION_HIT_LEFT:
    case REGION_HIT_RIGHT:
      return VIEW_CURSOR_SIZEWE;
    case REGION_HIT_MOVE:
      return VIEW_CURSOR_SIZEALL;
    default:
      return VIEW_CURSOR_ARROW;
  }
}

int CRegionObj::Create(IMapDoc* doc, int index, const uint8_t* record, size_t length) {
  // A record too short for the class makes Create return 0 before any field is set.
  if (ObjTakeRecord(params_, record, length, OBJ_CLASS_REGION) != 0) return 0;
  classCode_ = OBJ_CLASS_REGION;
  objectId_ = OBJ_CLASS_REGION;
  // These throw on a level outside 0..5, before the rectangle is taken or the base Create runs.
  ObjRecordLevel(params_.Get(OBJ_REGION_LEVEL0));
  ObjRecordLevel(params_.Get(OBJ_REGION_LEVEL1));
  takeRect();
  list_ = doc != nullptr ? doc->RegionList() : nullptr;
  return CMapObj::Create(doc, index, record, length);
}

void CRegionObj::takeRect() {
  // Each corner is clamped on its own, so a record far off the map still gives a rectangle whose
  // pixel arithmetic stays in int range.
  pos_ = {ObjCoord(params_.Get(OBJ_REGION_X0)), ObjCoord(params_.Get(OBJ_REGION_Y0)),
          ObjCoord(params_.Get(OBJ_REGION_X1)), ObjCoord(params_.Get(OBJ_REGION_Y1))};
  level_ = params_.Get(OBJ_REGION_LEVEL0);
}

void CRegionObj::UpdateScreenRect(IObjView*) {
  if (map_ == nullptr || map_->Aux() == nullptr) return;
  const DdPoint p = map_->CellToView({pos_.left, pos_.top}, MAP_UNIT_CELL);
  const int c = map_->GetPixelsPerCell();
  // The width in pixels is the cell count times pixels per cell. For example, 3 cells at 16 pixels
  // per cell gives a frame 48 pixels wide.
  screen_ = map_->ViewToScreenRect(
      {p.x, p.y, p.x + (pos_.right - pos_.left) * c, p.y + (pos_.bottom - pos_.top) * c});
}

void CRegionObj::setCursor(IObjView* view, int cursor) {
  if (view != nullptr && view->Host() != nullptr) view->Host()->Post(ViewSetCursor{cursor});
}

void CRegionObj::takeCapture() {
  if (owner_ != nullptr && owner_->Capture() != this) owner_->SetCapture(this);
}

void CRegionObj::dropCapture(IObjView* view) {
  if (owner_ != nullptr) owner_->ReleaseCapture(this);
  setCursor(view, VIEW_CURSOR_ARROW);
}

DdPoint CRegionObj::cellAt(IObjView* view, int x, int y) const {
  if (map_ == nullptr || map_->Aux() == nullptr) return {-1, -1};
  // Returns (-1, -1) when there is no map data; Drag ignores negative cells.
  return map_->ScreenToCell(MAP_MODE_2D, {x, y}, MAP_UNIT_CELL, ObjMapView(view));
}

int CRegionObj::Show(IObjView* view) {
  if (view == nullptr) return 0;
  mode_ = view->DisplayMode();
  DdScene* s = view->Scene2D();
  // A frame item that already exists means the region is shown, so a second Show does nothing and
  // returns 0.
  if (mode_ != MAP_MODE_2D || s == nullptr || frameItem_ >= 0) return 0;
  // Drops any capture left from an earlier showing and clears the hover flag, so the first mouse
  // move starts afresh.
  if (owner_ != nullptr && owner_->Capture() == this) {
    owner_->ReleaseCapture(this);
    hovered_ = 0;
  }
  zoom_ = view->Zoom();
  UpdateScreenRect(view);
  UpdateViewRect();
  int32_t id = -1;
  const int r = ddItemCreateFrame(s, &id, kFrameZ, kObjFrameStyles, ObjFrameStyles());
  frameItem_ = id;
  if (frameItem_ >= 0) ddItemSetSize(s, frameItem_, screen_.width(), screen_.height());
  cRdb32* editor = doc_ != nullptr ? doc_->MediaDb("Editor") : nullptr;
  for (CDdSprite& h : handles_) {
    h.AddToScene(s, kHandleZ, M_SSPR);
    // Each handle gets the editor database's sequence "SIZE_POINT0", held to one frame. A handle
    // whose sequence fails to load keeps no item and is skipped by showHandles.
    if (editor != nullptr) h.Load(s, editor, M_SSPR, 0, ObjNameU("SIZE_POINT", 0).c_str(), -1);
    h.SetRange(0, 0);
  }
  placeHandles(view);
  // `shown_` has to be set before ApplyVisibility, because a record marked hidden hides the new
  // frame and handles at once.
  shown_ = 1;
  ApplyVisibility(view);
  return r;
}

void CRegionObj::Hide(IObjView* view) {
  DdScene* s = scene2d(view);
  if (shown_ && mode_ == MAP_MODE_2D) {
    for (CDdSprite& h : handles_) h.Free(s);
    if (frameItem_ >= 0 && s != nullptr) ddItemDelete(s, frameItem_);
    frameItem_ = -1;
  }
  // A drag in progress still holds the host's mouse, so it is released before the drag state is
  // wiped.
  if (drag_.on && view != nullptr && view->Host() != nullptr) view->Host()->ReleaseMouse();
  drag_ = {};
  CMapObj::Hide(view);
  if (owner_ != nullptr) owner_->ReleaseCapture(this);
}

void CRegionObj::ShowVisual(IObjView* view) {
  // Only re-shows a region whose record is visible; a hidden record stays hidden.
  if (shown_ && mode_ == MAP_MODE_2D && RegionVisible() == 1) ApplyVisibility(view);
}

void CRegionObj::HideVisual(IObjView* view) {
  DdScene* s = scene2d(view);
  if (!shown_ || mode_ != MAP_MODE_2D || s == nullptr) return;
  showHandles(view, false);
  // Hides the frame and handles but keeps their items, so ShowVisual can bring them back without
  // reloading.
  if (frameItem_ >= 0) ddItemHide(s, frameItem_);
}

void CRegionObj::placeHandles(IObjView*) {
  const int w = screen_.width(), h = screen_.height();
  for (int i = 0; i < kHandles; ++i) {
    const CDdSprite& sp = handles_[static_cast<size_t>(i)];
    const int left = static_cast<int>(
        std::lround(screen_.left + w * kHandleSpecs[i].fx - sp.Width() / 2.0));
    const int top = static_cast<int>(
        std::lround(screen_.top + h * kHandleSpecs[i].fy - sp.Height() / 2.0));
    handleRects_[static_cast<size_t>(i)] = {left, top, left + sp.Width(), top + sp.Height()};
  }
}

void CRegionObj::showHandles(IObjView* view, bool on) {
  DdScene* s = scene2d(view);
  if (s == nullptr) return;
  for (int i = 0; i < kHandles; ++i) {
    CDdSprite& h = handles_[static_cast<size_t>(i)];
    if (h.Item() < 0) continue;
    if (on)
      h.NextFrame(s, 0, {handleRects_[static_cast<size_t>(i)].left,
                         handleRects_[static_cast<size_t>(i)].top});
    else
      ddItemHide(s, h.Item());
  }
}

void CRegionObj::Draw(IObjView* view, const ObjTick* tick) {
  DdScene* s = scene2d(view);
  if (!shown_ || mode_ != MAP_MODE_2D || s == nullptr) return;
  if (frameItem_ >= 0 && ddItemIsShown(s, frameItem_))
    ddItemMove(s, frameItem_, tick == nullptr ? -2 : -1, screen_.left, screen_.top);
  // Handles are drawn only while selected, so SetHidden must clear the selection or they would
  // come back on the next Draw.
  if (regionSelected_) showHandles(view, true);
}

void CRegionObj::ApplyVisibility(IObjView* view) {
  DdScene* s = scene2d(view);
  if (RegionVisible() == 1) {
    // The frame is moved only when the region is visible; a hidden region also drops its handles
    // and the owner's capture.
    if (s != nullptr && frameItem_ >= 0) ddItemMove(s, frameItem_, -2, screen_.left, screen_.top);
    return;
  }
  showHandles(view, false);
  if (s != nullptr && frameItem_ >= 0) ddItemHide(s, frameItem_);
  dropCapture(view);
}

void CRegionObj::SetVisible(IObjView* view) {
  if (view == nullptr || view->DisplayMode() != MAP_MODE_2D) return;
  if (RegionVisible() != 1) params_.Set(OBJ_REGION_VISIBLE, 1);
  ApplyVisibility(view);
}

void CRegionObj::SetHidden(IObjView* view) {
  if (view == nullptr || view->DisplayMode() != MAP_MODE_2D) return;
  if (RegionVisible() != 0) {
    params_.Set(OBJ_REGION_VISIBLE, 0);
    // Hiding also deselects, so a hidden region never keeps its handles.
    regionSelected_ = 0;
  }
  ApplyVisibility(view);
}

int CRegionObj::HitKind(int x, int y) {
  if (!shown_ || mode_ != MAP_MODE_2D || map_ == nullptr || map_->Aux() == nullptr) return 0;
  // Passes a one-pixel rectangle through ViewToScreenRect to turn the point into the screen space
  // of `screen_` and the handle rectangles.
  const DdRect p = map_->ViewToScreenRect({x, y, x + 1, y + 1});
  // Handles are tested before the frame, so a handle that overlaps the frame edge starts a resize
  // rather than a move.
  if (regionSelected_)
    for (int i = 0; i < kHandles; ++i)
      if (inside(handleRects_[static_cast<size_t>(i)], p.left, p.top)) return kHandleSpecs[i].kind;
  return inside(screen_, p.left, p.top) ? REGION_HIT_MOVE : REGION_HIT_NONE;
}

int CRegionObj::Select(int on, IObjView* view, int x, int y) {
  if (view == nullptr || view->DisplayMode() != MAP_MODE_2D || RegionVisible() != 1) return 0;
  const int want = on != 0 ? 1 : 0;
  // Asking for the state the region is already in changes nothing and returns 0.
  if (want == regionSelected_) return 0;
  regionSelected_ = want;
  if (!want) {
    showHandles(view, false);
    return 1;
  }
  placeHandles(view);
  showHandles(view, true);
  view->SetStatusPanes(&params_);
  // The layer slider holds the span: the view's answer (code 36) sets upper = lower + span.
  const int lower = params_.Get(OBJ_REGION_LEVEL0);
  const int span = params_.Get(OBJ_REGION_LEVEL1) - lower;
  FrameSend([lower](IFrameSink& s) { s.SetLevel(lower, true); });
  FrameSend([span](IFrameSink& s) { s.SetLayer(span, true); });
  takeCapture();
  // Sets a sizing cursor only when the click point lies on the region.
  if (const int kind = HitKind(x, y); kind != REGION_HIT_NONE) setCursor(view, CursorOf(kind));
  return 1;
}

void CRegionObj::rectChanged(IObjView* view) {
  // The record is read first, because every later step works from `pos_` and `screen_`.
  takeRect();
  UpdateScreenRect(view);
  UpdateViewRect();
  DdScene* s = scene2d(view);
  if (s != nullptr && frameItem_ >= 0) {
    ddItemSetSize(s, frameItem_, screen_.width(), screen_.height());
    if (ddItemIsShown(s, frameItem_)) ddItemMove(s, frameItem_, -2, screen_.left, screen_.top);
  }
  placeHandles(view);
  if (view != nullptr) view->SetStatusPanes(&params_);
  Draw(view, nullptr);
}

void CRegionObj::MoveTo(int x, int y, IObjView* view) {
  if (mode_ != MAP_MODE_2D) return;
  int x0 = params_.Get(OBJ_REGION_X0), y0 = params_.Get(OBJ_REGION_Y0);
  // The clicked cell becomes the opposite corner. From x0 = 4, x = 7 gives x1 = 8, covering
  // columns 4..7. From x0 = 4, x = 2 gives x1 = 2, and the swap gives 2..4.
  int x1 = x >= x0 ? x + 1 : x, y1 = y >= y0 ? y + 1 : y;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  params_.Set(OBJ_REGION_X0, x0);
  params_.Set(OBJ_REGION_Y0, y0);
  params_.Set(OBJ_REGION_X1, x1);
  params_.Set(OBJ_REGION_Y1, y1);
  rectChanged(view);
}

void CRegionObj::SetZoom(int zoom, IObjView* view) {
  if (!shown_) return;
  zoom_ = zoom;
  rectChanged(view);
}

void CRegionObj::Drag(int kind, int cx, int cy, IObjView* view) {
  if (cx < 0 || cy < 0 || map_ == nullptr) return;
  int x0 = pos_.left, y0 = pos_.top, x1 = pos_.right, y1 = pos_.bottom;
  const DdPoint grid = map_->GetGridSize();
  // An edge moves only when the rectangle keeps a cell on its axis.
  const bool left = x1 - cx >= 1, right = cx + 1 - x0 >= 1;
  const bool top = y1 - cy >= 1, bottom = cy + 1 - y0 >= 1;
  switch (kind) {
    case REGION_HIT_MOVE: {
      // The move is measured from the last applied cell. For example, x0 = 2, x1 = 6 in a 10-wide
      // grid with dx = 6 is cut to 4, giving 6..10, and lastX moves by only 4.
      int dx = cx - drag_.lastX, dy = cy - drag_.lastY;
      if (x0 + dx < 0) dx = -x0;
      if (x1 + dx > grid.x) dx = std::max(grid.x - x1, 0);
      if (y0 + dy < 0) dy = -y0;
      if (y1 + dy > grid.y) dy = std::max(grid.y - y1, 0);
      x0 += dx;
      x1 += dx;
      y0 += dy;
      y1 += dy;
      drag_.lastX += dx;
      drag_.lastY += dy;
      break;
    }
    case REGION_HIT_LEFT:
      if (left) x0 = cx;
      break;
    case REGION_HIT_RIGHT:
      if (right) x1 = cx + 1;
      break;
    case REGION_HIT_TOP:
      if (top) y0 = cy;
      break;
    case REGION_HIT_BOTTOM:
      if (bottom) y1 = cy + 1;
      break;
    case REGION_HIT_TOP_LEFT:
      if (left && top) x0 = cx, y0 = cy;
      break;
    case REGION_HIT_TOP_RIGHT:
      if (right && top) x1 = cx + 1, y0 = cy;
      break;
    case REGION_HIT_BOTTOM_LEFT:
      if (left && bottom) x0 = cx, y1 = cy + 1;
      break;
    case REGION_HIT_BOTTOM_RIGHT:
      if (right && bottom) x1 = cx + 1, y1 = cy + 1;
      break;
    default:
      return;
  }
  // An unchanged rectangle returns here, so moving within one cell causes no redraw.
  if (x0 == params_.Get(OBJ_REGION_X0) && y0 == params_.Get(OBJ_REGION_Y0) &&
      x1 == params_.Get(OBJ_REGION_X1) && y1 == params_.Get(OBJ_REGION_Y1))
    return;
  params_.Set(OBJ_REGION_X0, x0);
  params_.Set(OBJ_REGION_Y0, y0);
  params_.Set(OBJ_REGION_X1, x1);
  params_.Set(OBJ_REGION_Y1, y1);
  rectChanged(view);
}

int CRegionObj::OnMessage(const ObjMsg& msg) {
  IObjView* view = msg.view;
  // Only a shown, visible 2D region reacts to the mouse or to level changes.
  const bool editable = mode_ == MAP_MODE_2D && shown_ && RegionVisible() == 1;
  switch (msg.code) {
    case OBJ_MSG_LBUTTONDOWN: {
      const MouseRec* m = ObjMsgParam<MouseRec>(msg);
      if (m == nullptr || !editable) return 0;
      const int kind = HitKind(m->x, m->y);
      if (regionSelected_) {
        IViewHost* host = view != nullptr ? view->Host() : nullptr;
        // A press that misses the selected region, or arrives while the host already holds the
        // mouse, starts no drag.
        if (kind == REGION_HIT_NONE || host == nullptr || host->HasMouseCapture()) return 0;
        if (owner_ != nullptr && owner_->Capture() != this) {
          HideHint(view);
          owner_->SetCapture(this);
        }
        const DdPoint cell = cellAt(view, m->x, m->y);
        // The start cell becomes the anchor for the move deltas in Drag.
        drag_ = {1, kind, CursorOf(kind), cell.x, cell.y};
        host->CaptureMouse();
      } else if (owner_ != nullptr && owner_->Capture() == this) {
        dropCapture(view);
      }
      return 0;
    }
    case OBJ_MSG_LBUTTONUP:
      if (drag_.on) {
        drag_.on = 0;
        if (view != nullptr && view->Host() != nullptr) view->Host()->ReleaseMouse();
      }
      return 0;
    case OBJ_MSG_MOUSEMOVE: {
      const MouseRec* m = ObjMsgParam<MouseRec>(msg);
      if (m == nullptr || !editable || !regionSelected_) return 0;
      // Drags only while the left button alone is down; any other flag combination falls through
      // to the hover handling.
      if (drag_.on && m->flags == MOUSE_LEFT) {
        const DdPoint cell = cellAt(view, m->x, m->y);
        Drag(drag_.kind, cell.x, cell.y, view);
        setCursor(view, drag_.cursor);
      } else if (const int kind = HitKind(m->x, m->y); kind != REGION_HIT_NONE) {
        takeCapture();
        setCursor(view, CursorOf(kind));
      } else {
        dropCapture(view);
      }
      return 0;
    }
    case OBJ_MSG_LEVEL:
    case OBJ_MSG_LAYER:
      if (regionSelected_ && editable) {
        const int v = ObjMsgInt(msg);
        // For example, lower 1 and upper 3: a layer value of 1 gives upper 2, and a level value of
        // 2 keeps the span and gives 2..4. Upper is capped at 5, but lower is not.
        int lower = params_.Get(OBJ_REGION_LEVEL0), upper = params_.Get(OBJ_REGION_LEVEL1);
        if (msg.code == OBJ_MSG_LAYER) {
          upper = lower + v;
        } else {
          upper += v - lower;
          lower = v;
        }
        params_.Set(OBJ_REGION_LEVEL0, lower);
        params_.Set(OBJ_REGION_LEVEL1, std::min(upper, kTopLevel));
        level_ = lower;
        if (view != nullptr) view->SetStatusPanes(&params_);
      }
      return CMapObj::OnMessage(msg);
    case OBJ_MSG_SAVE_REGIONS:
      // Only a region with `saved_` set writes its record, named "REGION_" and the context's next
      // number.
      if (MissionSaveContext* ctx = ObjSaveContext(msg); saved_ && ctx != nullptr)
        ObjSaveRecord(*ctx, "REGION_", params_);
      return 0;
    default:
      return CMapObj::OnMessage(msg);
  }
}
