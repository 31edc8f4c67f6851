// The map view: mouse handling, placing, context menus and cursors.
#include <algorithm>

#include "editor/map/editmap.h"
#include "editor/map/undo.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/regionlist.h"
#include "editor/seams/frame.h"
#include "editor/view/editview.h"
#include "lib/exc/exc.h"

namespace {

// Runs a message handler's body under excGuardWith with a fixed result of 0. The failure handler
// ignores the code and returns 0. ProcessingMouse's handler, by contrast, reports the code and
// raises it again.
template <class Body>
void guardedMessage(Body&& body) {
  excGuardWith(
      [&] {
        body();
        return 0;
      },
      [](int) { return 0; });
}

// Objects whose menu has no properties and no player items.
bool plainMenu(int classCode) {
  // OnContextMenu uses this to set the object menu plan's removeFirst to 2.
  switch (classCode) {
    case OBJ_CLASS_ENTOURAGE: case OBJ_CLASS_FISH: case OBJ_CLASS_SHARK:
    case OBJ_CLASS_CREATURE_A: case OBJ_CLASS_CREATURE_B: case OBJ_CLASS_CREATURE_C:
    case OBJ_CLASS_CREATURE_D:
      return true;
    default:
      return false;
  }
}

constexpr int kGateCode = 108;     // the building that links
// Command ids in the object menu plan. Take-tool is removed for start points; Link or Unlink is
// appended for gate buildings.
constexpr int kCmdTakeTool = 27021;
constexpr int kCmdLink = 27259;
constexpr int kCmdUnlink = 27260;
constexpr int kMapMenu2D = 5;      // the map menu's item of the 2D view

// Whether the region is the list's current one (its handles are shown).
bool regionSelected(const CRegionList& regions, const CRegionBase* region) {
  // A negative current index or one past the end counts as not selected, so the vector is only
  // indexed inside its bounds.
  const int cur = regions.Current();
  return cur >= 0 && cur < static_cast<int>(regions.Regions().size()) &&
         regions.Regions()[static_cast<size_t>(cur)] == region;
}

}  // namespace

// Only records the pointer's position and flags; it neither dispatches to objects nor drives
// tools.
void CEditorView::OnMouseMove(int flags, int x, int y) {
  guardedMessage([&] {
    if (confined_) {
      // The pointer stays inside the rectangle the cursor is confined to.
      x = std::clamp(x, confine_.left, std::max(confine_.left, confine_.right - 1));
      y = std::clamp(y, confine_.top, std::max(confine_.top, confine_.bottom - 1));
    }
    curX_ = x;
    curY_ = y;
    curFlags_ = flags;
    // OnMouseLeave resets this to 0, so the first move after re-entering sets it again.
    if (!leaveTracking_) leaveTracking_ = 1;
  });
}

// Both leaving and losing capture mark the position unknown as (-1, -1). ProcessingMouse treats x
// < 0 and y < 0 as ending a pending press.
void CEditorView::OnMouseLeave() {
  leaveTracking_ = 0;
  curX_ = curY_ = -1;
}

void CEditorView::OnCaptureChanged() { curX_ = curY_ = -1; }

// scrollBits_ is cleared whether scrolling is switched on or off, so no direction from before
// carries over.
void CEditorView::SetEdgeScrolling(int on) {
  edgeScroll_ = on;
  scrollBits_ = 0;
}

void CEditorView::EndPlacement(bool notify) { doc_->EndPlacement(this, notify); }

void CEditorView::PostPlace(const ObjRecord& record) {
  // The event keeps its own copy: the tool object may be gone when it is handled.
  host_->Post(ViewPlaceObject{record});
}

// Non-null only in tool mode 1 with a tool object; the handler is chosen by the tool's class code.
CViewTool* CEditorView::ActiveTool() {
  CMapObj* tool = doc_->ToolObject();
  if (doc_->ToolMode() != 1 || tool == nullptr) return nullptr;
  return &tools_.For(tool->ClassCode());
}

// ---- ProcessingMouse ------------------------------------------------------------------------------

void CEditorView::ProcessingMouse(int flags, int x, int y) {
  excGuardWith(
      [&] {
        CEditMap* map = Map();
        // Does nothing without a map or while mode_ is 0. Grid mode 2 maps the pointer to squares;
        // any other mode maps it to cells.
        if (map == nullptr || mode_ == 0) return 0;
        const int unit = doc_->GridMode() == 2 ? MAP_UNIT_SQUARE : MAP_UNIT_CELL;
        DdPoint cell = map->ScreenToCell(mode_, {x, y}, unit, View());
        // When focused, the level bar may first jump to the top level under the pointer (with
        // follow-terrain on; a negative level leaves the bar as it is). The frame then gets the
        // cursor position, and the cell is computed again so the steps below use the mapping as it
        // stands after the frame was told.
        if (focused_) {
          if (doc_->FollowTerrain()) {
            const int top = map->Aux()->TopLevelAt(cell, unit);
            if (top >= 0) FrameSend([top](IFrameSink& s) { s.SetLevel(top, true); });
          }
          const int level = BarLevel();
          FrameSend([&](IFrameSink& s) { s.CursorPos(cell.x, cell.y, level); });
          cell = map->ScreenToCell(mode_, {x, y}, unit, View());
        }
        int toolMode = doc_->ToolMode();
        if (toolMode == 0 || toolMode == 2) {
          // Level -1 makes objects on every level take part.
          const int level = doc_->AllLevels() ? -1 : BarLevel();
          const ObjMsg msg{this, nullptr, OBJ_MSG_MOUSEMOVE, Mouse(flags, {x, y}, level)};
          // In 2D, regions see the move before the other objects do.
          if (mode_ == MAP_MODE_2D) doc_->RegionList()->DispatchAt(msg);
          doc_->ObjManager()->Dispatch(msg);
        }
        // A selection frame starts only while a no-tool press is held in 2D and the press allowed
        // a frame. A position of (-1, -1) from a leave or capture loss drops the press instead.
        if (toolMode == 0 && buttonDown_ && selFrameAllowed_ && mode_ == MAP_MODE_2D) {
          if (x < 0 && y < 0) {
            buttonDown_ = 0;
            return 0;
          }
          tools_.frame.Start(*this, {x, y});
        }
        // Mode and tool are read again rather than reused, so tracking sees any change made by the
        // calls above.
        toolMode = doc_->ToolMode();
        CMapObj* tool = doc_->ToolObject();
        if (toolMode == 1 && tool != nullptr)
          tools_.For(tool->ClassCode()).Track(*this, *tool, flags, {x, y});
        return 0;
      },
      [](int code) {
        // The failure is reported with this function's name, and its code is raised again.
        ExcReport(EXC_HERE, 0, code, "%s", "CEditorView::ProcessingMouse()");
        return ExcRaiseCode(code);
      });
}

// ---- Buttons ---------------------------------------------------------------------------------------

void CEditorView::OnLButtonDown(int flags, DdPoint p) {
  guardedMessage([&] {
    const DdPoint c = client();
    // Points outside the client area, and presses while mode_ is 0, are ignored.
    if (p.x < 0 || p.y < 0 || p.x >= c.x || p.y >= c.y || mode_ == 0) return;
    CEditMap* map = Map();
    int toolMode = doc_->ToolMode();
    // Reset on every press. It is set only for a visible region hit in 2D with no tool and outside
    // region mode.
    clickedRegion_ = nullptr;
    if (mode_ == MAP_MODE_2D && toolMode == 0 && !regionMode_) {
      CRegionBase* r = doc_->RegionList()->SelectAt(p.x, p.y, this);
      if (r != nullptr && r->RegionVisible()) clickedRegion_ = r;
    }
    if (!map->IsInside(mode_, p.x, p.y, View(), 0)) return;
    toolMode = doc_->ToolMode();
    // Presses in tool modes 1 and 2 go to the placing or link tool and never start a button-down
    // state.
    if (toolMode == 1) {
      if (CMapObj* tool = doc_->ToolObject()) tools_.For(tool->ClassCode()).Press(*this, *tool, p);
      return;
    }
    if (toolMode == 2) {
      tools_.link.Press(*this);
      return;
    }
    // OnLButtonUp compares the release with downPoint_ to tell a click from a drag.
    buttonDown_ = 1;
    downPoint_ = p;
    downFlags_ = flags;
    CMapObj* hit = doc_->ObjManager()->HitTest(this, p, doc_->AllLevels() ? -1 : BarLevel());
    // A drag may draw a selection frame only when it starts with no object cursor, no object under
    // the pointer and no region clicked.
    selFrameAllowed_ = objectCursor_ == 0 && hit == nullptr && clickedRegion_ == nullptr;
    // Region mode starts the region tool, and Shift toggles the hit object's selection. In every
    // case the objects still receive the press.
    if (regionMode_)
      tools_.region.Start(*this, p);
    else if ((flags & MOUSE_SHIFT) != 0 && hit != nullptr)
      hit->SelectToggle(this, 1);
    doc_->ObjManager()->Dispatch(
        ObjMsg{this, nullptr, OBJ_MSG_LBUTTONDOWN, Mouse(flags, p, BarLevel())});
  });
}

void CEditorView::OnLButtonUp(int flags, DdPoint p) {
  guardedMessage([&] {
    if (mode_ == 0) return;
    CEditMap* map = Map();
    bool handled = false;
    // A click is a release at the exact press pixel. Pressing at (40,60) and releasing at (41,60)
    // is a drag.
    const bool click = buttonDown_ && p.x == downPoint_.x && p.y == downPoint_.y;
    if (click && clickedRegion_ == nullptr && doc_->ToolMode() == 0 &&
        map->IsInside(mode_, p.x, p.y, View(), 0) && selFrameAllowed_) {
      // A plain click on the map with no tool deselects everything. It counts as handled only when
      // at least one object was deselected.
      int deselected = 0;
      Broadcast(OBJ_MSG_DESELECT, &deselected);
      handled = deselected > 0;
    }
    // A region tool posts its record for placing, and a selection frame selects the objects in its
    // rectangle. Both then end placement without telling the frame.
    if (CMapObj* tool = doc_->ToolObject()) {
      const int cls = tool->ClassCode();
      if (cls == OBJ_CLASS_REGION && tool->GetParams() != nullptr) {
        // Posted before EndPlacement below deletes the tool object.
        PostPlace(*tool->GetParams());
        handled = true;
      }
      if (cls == OBJ_CLASS_SELECTION_FRAME) {
        Broadcast(OBJ_MSG_SELECT_RECT, tool->GetParams());
        handled = true;
      }
      if (cls == OBJ_CLASS_SELECTION_FRAME || cls == OBJ_CLASS_REGION) {
        EndPlacement(false);
        handled = true;
      }
    }
    tools_.ReleaseAll(*this);
    // A release nothing else handled picks what is at the top level of the square under the
    // pointer. A nonzero pick.cls switches the frame's tree object, layer and level to it.
    if (selFrameAllowed_ && buttonDown_ && !handled && doc_->ToolMode() == 0) {
      const DdPoint square = map->ScreenToCell(mode_, p, MAP_UNIT_SQUARE, View());
      const int level = map->Aux()->TopLevelAt(square, MAP_UNIT_SQUARE);
      const MapToolPick pick = map->Aux()->PickTool(square.x, square.y, level);
      if (pick.cls != 0) {
        IMission* mission = doc_->Mission();
        FrameSend([&](IFrameSink& s) {
          s.TreeObjChanged(TreeObjectRef{pick.cls, pick.kind, pick.image, 0}, mission);
          s.SetLayer(pick.layer, true);
          s.SetLevel(pick.level, true);
        });
      }
    }
    const int toolMode = doc_->ToolMode();
    if (toolMode == 0)
      doc_->ObjManager()->Dispatch(
          ObjMsg{this, nullptr, OBJ_MSG_LBUTTONUP, Mouse(flags, p, BarLevel())});
    // Press state and cursor confinement are cleared on every release; edge scrolling is switched
    // off only with no tool.
    buttonDown_ = 0;
    selFrameAllowed_ = 0;
    if (toolMode == 0) SetEdgeScrolling(0);
    host_->ReleaseConfine();
    confined_ = false;
  });
}

void CEditorView::OnRButtonDown(int flags, DdPoint p) {
  guardedMessage([&] {
    // Right-button presses reach the objects, and then the document, only with no tool.
    if (doc_->ToolMode() != 0) return;
    const ObjMsg msg{this, nullptr, OBJ_MSG_RBUTTONDOWN, Mouse(flags, p, BarLevel())};
    doc_->ObjManager()->Dispatch(msg);
    doc_->OnObjectMessage(msg);
  });
}

void CEditorView::OnRButtonUp(int flags, DdPoint p) {
  guardedMessage([&] {
    if (doc_->ToolMode() != 0) return;
    doc_->ObjManager()->Dispatch(
        ObjMsg{this, nullptr, OBJ_MSG_RBUTTONUP, Mouse(flags, p, BarLevel())});
  });
}

// ---- Placing ---------------------------------------------------------------------------------------

CMapObj* CEditorView::PlaceObject(const ObjRecord& record) {
  CUndoBuffer* undo = doc_->UndoBuffer();
  // A new action opens an undo step and discards the redo history.
  undo->BeginStep();
  doc_->RedoBuffer()->Clear();
  // The destructor closes the undo step on every exit, including when creating or announcing
  // throws.
  struct Step {
    CUndoBuffer* undo;
    ~Step() { undo->EndStep(); }
  } step{undo};
  CMapObj* object = doc_->CreateMapObject(record, this, 0);
  const int cls = record.ClassCode();
  if (object != nullptr) {
    if (cls == OBJ_CLASS_START_POINT)
      doc_->AnnouncePlayer(record.Get(OBJ_START_SLOT), record.Get(OBJ_START_SIDE));
    else if (cls == OBJ_CLASS_REGION)
      doc_->AnnounceRegion(object);
  }
  // A start point ends placement with notification even when its creation was refused.
  if (cls == OBJ_CLASS_START_POINT) EndPlacement(true);
  return object;
}

void CEditorView::OnSetTool(const ObjRecord& record) {
  guardedMessage([&] {
    // Link mode is left before the new tool object is created. BeginTool runs only when creation
    // succeeded.
    if (doc_->ToolMode() == 2) doc_->SetToolMode(0);
    if (doc_->CreateMapObject(record, this, 1) != nullptr) BeginTool();
  });
}

void CEditorView::OnRegionMode(const IViewDoc* doc) {
  guardedMessage([&] {
    // Only requests for this view's own document switch region mode.
    if (doc != doc_) return;
    regionMode_ = 1;
    EndPlacement(true);
  });
}

void CEditorView::BeginTool() {
  doc_->RegionList()->Deselect(this);
  regionMode_ = 0;
  const CMapObj* tool = doc_->ToolObject();
  // While decoration is placed, follow-terrain is inverted. ReleaseDrag undoes this by toggling it
  // again.
  if (tool != nullptr && tool->ClassCode() == OBJ_CLASS_ENTOURAGE) {
    placingDecoration_ = 1;
    savedFollow_ = doc_->FollowTerrain();
    doc_->SetFollowTerrain(!doc_->FollowTerrain());
  }
  host_->SetFocus();
  host_->SetCursor(VIEW_CURSOR_ARROW);
  // Runs mouse processing at once with the last pointer state, so the new tool is placed without
  // waiting for a move.
  ProcessingMouse(lastFlags_, lastX_, lastY_);
}

void CEditorView::ReleaseDrag() {
  if (host_->HasMouseCapture()) host_->ReleaseMouse();
  SetEdgeScrolling(0);
  if (placingDecoration_) {
    placingDecoration_ = 0;
    doc_->SetFollowTerrain(!doc_->FollowTerrain());
  }
}

void CEditorView::CancelTool() {
  buttonDown_ = 0;
  selFrameAllowed_ = 0;
  tools_.ReleaseAll(*this);
  ReleaseDrag();
}

void CEditorView::ConfineCursor() {
  const DdPoint c = client();
  DdRect r{0, 0, c.x, c.y};
  const DdPoint e = Map()->GetExtent(mode_, zoom_);
  const DdPoint o = Map()->Aux()->GetOrigin();
  // On each axis where the map is smaller than the client area, the cursor is confined to the
  // map's span. For example, client width 800, extent 500 and origin x -150 give left 150 and
  // right 650; otherwise the whole client width is used.
  if (e.x < c.x) {
    r.left = std::abs(o.x);
    r.right = r.left + e.x;
  }
  if (e.y < c.y) {
    r.top = std::abs(o.y);
    r.bottom = r.top + e.y;
  }
  host_->ConfineCursor(r);
  confined_ = true;
  // OnMouseMove clamps the pointer to this stored rectangle.
  confine_ = r;
}

void CEditorView::RedrawSquares(int x0, int y0, int x1, int y1) {
  // Corners are put in order, so (5,9)-(2,3) redraws 2,3 to 5,9.
  Map()->DrawRect(mode_, View(), std::min(x0, x1), std::min(y0, y1), std::max(x0, x1),
                  std::max(y0, y1), GetLevelFilter());
}

// ---- Context menus and cursors ------------------------------------------------------------------

ViewMenuPlan CEditorView::OnContextMenu(DdPoint p) {
  // Paths that set nothing, such as a link cancel or a link line, return the plan as
  // default-constructed.
  ViewMenuPlan plan;
  guardedMessage([&] {
    objectCursor_ = 0;
    host_->SetCursor(VIEW_CURSOR_ARROW);
    const int toolMode = doc_->ToolMode();
    // A right click in link mode cancels the pending link.
    if (toolMode == 2) {
      tools_.link.Cancel(*this);
      return;
    }
    CEditMap* map = Map();
    if (toolMode == 0 && mode_ != 0 && map->IsInside(mode_, p.x, p.y, View(), 0)) {
      CObjManager* objects = doc_->ObjManager();
      CMapObj* ctx = objects->Capture();
      contextObject_ = ctx;
      contextPoint_ = p;
      const int cls = ctx != nullptr ? ctx->ClassCode() : 0;
      // An unselected object, other than a region or link line, gets the object menu. In 2D the
      // menu is anchored at the bottom-right corner of the object's view rectangle.
      if (ctx != nullptr && !ctx->Selected() && cls != OBJ_CLASS_REGION &&
          cls != OBJ_CLASS_LINK_LINE) {
        plan.menu = MENU_OBJECT;
        if (mode_ == MAP_MODE_2D) {
          const DdRect r = ctx->GetViewRect();
          plan.at = {r.right, r.bottom};
        } else {
          plan.at = p;
        }
        const ObjRecord* rec = ctx->GetParams();
        // Gate buildings get an entry {0, 0}, then Unlink if already linked and Link otherwise.
        if (cls == OBJ_CLASS_BUILDING && rec != nullptr && rec->Get(OBJ_BLD_CODE) == kGateCode) {
          plan.appended.push_back({0, 0});
          if (doc_->IsLinked(ctx))
            plan.appended.push_back({kCmdUnlink, STR_UNLINK});
          else
            plan.appended.push_back({kCmdLink, STR_LINK});
        }
        if (cls == OBJ_CLASS_START_POINT) plan.removed.push_back(kCmdTakeTool);
        if (plainMenu(cls)) plan.removeFirst = 2;
        // The level bar moves to the object's level; decoration always uses level 0.
        const int level = cls == OBJ_CLASS_ENTOURAGE ? 0 : ctx->Level();
        FrameSend([level](IFrameSink& s) { s.SetLevel(level, true); });
        return;
      }
      // With no captured object, or a selected one, the selection menu opens if the object under
      // the pointer is selected; otherwise this falls through to the map menu.
      if (ctx == nullptr || ctx->Selected()) {
        CMapObj* hit = objects->HitTest(this, p, doc_->AllLevels() ? -1 : BarLevel());
        if (hit != nullptr && hit->Selected()) {
          plan.menu = MENU_SELECTION;
          plan.at = p;
          return;
        }
      } else if (cls == OBJ_CLASS_LINK_LINE) {
        return;  // a link line has no menu
      } else if (auto* region = dynamic_cast<CRegionBase*>(ctx);
                 region != nullptr && regionSelected(*doc_->RegionList(), region) && region->RegionVisible()) {
        plan.menu = MENU_REGION;
        plan.at = p;
        return;
      }
      // Outside region mode, the map menu's context point is stored in centre_. Checks mark the 2D
      // item in 2D and item rotation_ - 1 in 3D, so rotation 3 checks item 2.
      if (!regionMode_) {
        const MapPointF c = map->GetContextPoint(mode_, rotation_, p, View());
        centre_ = {mode_, rotation_, c.x, c.y, 0};
        plan.menu = MENU_MAP;
        plan.at = p;
        plan.checks = {{kMapMenu2D, mode_ == MAP_MODE_2D}, {rotation_ - 1, mode_ == MAP_MODE_3D}};
        return;
      }
    }
    // Placing, off the map, or in region mode: whatever was going on ends.
    regionMode_ = 0;
    EndPlacement(true);
    Redraw();
  });
  return plan;
}

int CEditorView::CursorFor(bool inClient) const {
  // Region mode shows size-all inside the client area and returns -1 outside it. Otherwise an
  // object cursor wins, falling back to the arrow, or to the "no" cursor in link mode.
  if (regionMode_) return inClient ? VIEW_CURSOR_SIZEALL : -1;
  if (doc_->ToolMode() != 2) return objectCursor_ != 0 ? objectCursor_ : VIEW_CURSOR_ARROW;
  return objectCursor_ != 0 ? objectCursor_ : VIEW_CURSOR_NO;
}
