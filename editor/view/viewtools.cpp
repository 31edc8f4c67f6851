/*
 * Routes the map view's mouse events to a handler for each tool object: it moves the tool to the
 * hovered cell, square or pixel, paints or erases terrain, starts selection frames and regions,
 * places objects and links gates. The terrain brush, crack and eraser tools work the same way.
 * Press begins a CUndoFold on the document's undo buffer (the crack tool only records its square),
 * Track paints each time the pointer enters a new square with the left button held, and Release
 * ends the fold. Every undo step pushed during the drag is merged into the drag's first step.
 * CViewTools::For picks the handler from a tool object's class code.
 */
#include "editor/view/viewtools.h"

#include "editor/map/editmap.h"
#include "editor/map/map_cnt.h"
#include "editor/map/undo.h"
#include "editor/objects/mapobj.h"
#include "editor/objects/objmanager.h"
#include "editor/objects/regionlist.h"
#include "editor/records/defobj.h"
#include "editor/seams/frame.h"
#include "editor/view/editview.h"
#include "scene3d/scene3d.h"

namespace {

// Tool kinds of the terrain brushes (the record's kind field).
enum : int {
  KIND_STONE_LEVEL = 1040,
  KIND_STONE_LAYER = 1041,
  KIND_CONTOUR_LEVEL = 1045,
  KIND_CONTOUR_A = 1046,
  KIND_CONTOUR_B = 1047,
  KIND_CONTOUR_C = 1048,
  KIND_CONTOUR_FREE = 1049,
};

constexpr int kReach = 3;  // a paint redraws 7 x 7 squares around its square

// Whether the cell or square under the point differs from the one last hovered; the one under the
// point into *out either way.
int hoverChanged(CEditorView& view, DdPoint point, int unit, DdPoint* out) {
  CEditMap* map = view.Map();
  // In 3D mode the scene is needed to hit-test the pointer; every other mode asks the aux map.
  if (view.DisplayMode() == MAP_MODE_3D)
    return map->Map3D()->HoverChanged(point, view.Scene3D(), out, unit);
  return map->Aux()->HoverChanged(point, out, unit);
}

DdPoint squareAt(CEditorView& view, DdPoint point) {
  // Unlike hoverChanged, this does not compare against the last hovered square, so a press acts
  // even on the square already under the pointer.
  return view.Map()->ScreenToCell(view.DisplayMode(), point, MAP_UNIT_SQUARE, view.View());
}

DdPoint cellAt(CEditorView& view, DdPoint point) {
  return view.Map()->ScreenToCell(view.DisplayMode(), point, MAP_UNIT_CELL, view.View());
}

// The squares around a painted square are drawn again and the mission is modified.
void painted(CEditorView& view, DdPoint square) {
  // For example, square (10,4) redraws squares x 7..13 and y 1..7.
  view.RedrawSquares(square.x - kReach, square.y - kReach, square.x + kReach, square.y + kReach);
  view.Doc()->SetModifiedFlag(true);
}

// The drag follows the left button: it begins with a paint while the button is held and ends
// when a pass finds it up.
void followButton(CUndoFold& fold, CEditorView& view, int flags) {
  if ((flags & MOUSE_LEFT) != 0) {
    // A fold already begun by Press is kept, so its step_ survives. A drag that Track first sees
    // with the button already down begins a fold here.
    if (!fold.Active()) fold.Begin(view.Doc()->UndoBuffer());
  } else {
    // Ending on the first pass with the button up means the next drag starts a fresh undo step,
    // even if Release never arrived.
    fold.End();
  }
}

// The map pixel under a client point, truncated.
DdPoint mapPixel(CEditorView& view, DdPoint point) {
  float w[3] = {0, 0, 0};
  view.Map()->ViewToWorld(view.DisplayMode(), point, w, view.View());
  // The casts truncate toward zero, so both -0.7 and 0.7 give pixel 0; the third coordinate is
  // dropped.
  return {static_cast<int32_t>(w[0]), static_cast<int32_t>(w[1])};
}

}  // namespace

// ---- CUndoFold --------------------------------------------------------------------------------

void CUndoFold::Begin(CUndoBuffer* buffer) {
  buffer_ = buffer;
  // Clearing step_ makes the next pushed step the drag's first, even when Begin is called again
  // mid-drag by a new press.
  step_ = nullptr;
}

void CUndoFold::End() {
  buffer_ = nullptr;
  step_ = nullptr;
}

const UndoStep* CUndoFold::newest() const {
  return buffer_ != nullptr ? buffer_->Newest() : nullptr;
}

void CUndoFold::fold(const UndoStep* before) {
  // The newest step is still the one from before the paint: the paint pushed none.
  if (buffer_ == nullptr || buffer_->Newest() == before) return;
  // Takes the step the paint just pushed.
  UndoStepPtr last = buffer_->Pop();
  if (!last) return;
  // On the first paint of a drag, the pushed step becomes the drag's step and goes back on top
  // unchanged.
  if (step_ == nullptr || last.get() == step_) {
    step_ = last.get();
    buffer_->Push(std::move(last));
    return;
  }
  // Otherwise the drag's step should lie directly under the new one.
  UndoStepPtr drag = buffer_->Pop();
  if (!drag || drag.get() != step_) {
    // The drag's step went (undone meanwhile, or dropped by the limit): the drag goes on from
    // this one.
    if (drag) buffer_->Push(std::move(drag));
    step_ = last.get();
    buffer_->Push(std::move(last));
    return;
  }
  // Applied newest first, so the later paint's changes come after the earlier ones.
  for (UndoCell& c : last->cells) drag->cells.push_back(c);
  for (UndoObject& o : last->objects) drag->objects.push_back(std::move(o));
  buffer_->Push(std::move(drag));
}

// ---- CViewTool ------------------------------------------------------------------------------------

void CViewTool::Press(CEditorView&, CMapObj&, DdPoint) {}
void CViewTool::Release(CEditorView&) {}

// Starts from the bar's level and layer and raises one of them by 1 depending on class and kind.
// For example, a contour tool of kind 1047 at bar layer 2 gives layer 3, flag 1 and edgeTest true.
// Unlisted classes and kinds keep the bar values with flag 0.
BrushPaint BrushPaintFor(const ObjRecord& record, int level, int layer) {
  BrushPaint p;
  p.level = level;
  p.layer = layer;
  // The stored variant is one below the image, so variant 0 paints image 1.
  p.image = record.Get(OBJ_TOOL_VARIANT) + 1;
  const int kind = record.Get(OBJ_TOOL_KIND);
  switch (record.ClassCode()) {
    case OBJ_CLASS_TEXTURE_TOOL:
      p.layer += 1;
      p.flag = 1;
      break;
    case OBJ_CLASS_STONE_TOOL:
      if (kind == KIND_STONE_LEVEL) p.level += 1;
      if (kind == KIND_STONE_LAYER) p.layer += 1;
      break;
    case OBJ_CLASS_CONTOUR_TOOL:
    case OBJ_CLASS_CONTOUR_TOOL_2X2:
      switch (kind) {
        case KIND_CONTOUR_LEVEL: p.level += 1; p.edgeTest = true; break;
        case KIND_CONTOUR_A: p.layer += 1; p.flag = 255; p.edgeTest = true; break;
        case KIND_CONTOUR_B: p.layer += 1; p.flag = 1; p.edgeTest = true; break;
        case KIND_CONTOUR_C: p.layer += 1; p.edgeTest = true; break;
        case KIND_CONTOUR_FREE: p.layer += 1; p.flag = 255; break;
        default: break;
      }
      break;
    default:
      break;
  }
  return p;
}

// ---- Selection frame and new region -----------------------------------------------------------

void CSelectionFrameTool::Start(CEditorView& view, DdPoint point) {
  // Both corners start at the same pixel, so the frame has zero size until Track moves it.
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_SELECTION_FRAME);
  const DdPoint m = mapPixel(view, point);
  r.Set(OBJ_FRAME_X0, m.x);
  r.Set(OBJ_FRAME_Y0, m.y);
  r.Set(OBJ_FRAME_X1, m.x);
  r.Set(OBJ_FRAME_Y1, m.y);
  r.Set(OBJ_FRAME_LEVEL, view.BarLevel());
  // If the object cannot be created, edge scrolling and cursor confinement stay off.
  if (view.Doc()->CreateMapObject(r, &view, 1) == nullptr) return;
  view.SetEdgeScrolling(1);
  view.ConfineCursor();
}

void CSelectionFrameTool::Track(CEditorView& view, CMapObj& tool, int, DdPoint point) {
  tool.ShowVisual(&view);
  const DdPoint m = mapPixel(view, point);
  tool.MoveTo(m.x, m.y, &view);
}

void CRegionTool::Start(CEditorView& view, DdPoint point) {
  IViewDoc* doc = view.Doc();
  CRegionList* regions = doc->RegionList();
  ObjRecord r = DefObjGetRecord(OBJ_CLASS_REGION);
  // The name is taken from the region list before its selection is cleared.
  r.SetText(OBJ_REGION_NAME, regions->NewName());
  regions->Deselect(&view);
  const DdPoint c = cellAt(view, point);
  const int level = view.BarLevel();
  r.Set(OBJ_REGION_X0, c.x);
  r.Set(OBJ_REGION_Y0, c.y);
  r.Set(OBJ_REGION_LEVEL0, level);
  // The far corner is one past the cell, so cell (5,8) gives a region spanning x 5..6 and y 8..9.
  r.Set(OBJ_REGION_X1, c.x + 1);
  r.Set(OBJ_REGION_Y1, c.y + 1);
  r.Set(OBJ_REGION_LEVEL1, level);
  if (doc->CreateMapObject(r, &view, 1) == nullptr) return;
  // The selection box and info text come from the local record r, not from the created object.
  FrameSend([&](IFrameSink& s) {
    s.ShowSelBox(RegionCorners(r));
    s.ShowInfo(r.GetText(OBJ_REGION_NAME));
  });
  view.SetEdgeScrolling(1);
  view.ConfineCursor();
}

void CRegionTool::Track(CEditorView& view, CMapObj& tool, int, DdPoint point) {
  DdPoint c;
  // The region's corner moves only when the pointer enters another cell.
  if (!hoverChanged(view, point, MAP_UNIT_CELL, &c)) return;
  tool.ShowVisual(&view);
  tool.MoveTo(c.x, c.y, &view);
}

// ---- Brushes -------------------------------------------------------------------------------------

void CBrushTool::paint(CEditorView& view, const CMapObj& tool, DdPoint square, int kind) {
  // The paint is rebuilt from the bar at every call, so changing the bar mid-drag affects later
  // paints.
  const BrushPaint p = BrushPaintFor(*tool.GetParams(), view.BarLevel(), view.BarLayer());
  // Wrapping PutContour in Record folds its undo step into the drag's step.
  fold_.Record([&] {
    view.Map()->PutContour(square.x, square.y, p.level, p.flag, p.layer, kind, p.image);
  });
  painted(view, square);
}

void CBrushTool::Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) {
  if (tool.GetParams() == nullptr) return;
  // This runs before the hover test, so releasing the button ends the fold even if the pointer
  // stays on its square.
  followButton(fold_, view, flags);
  DdPoint square;
  if (!hoverChanged(view, point, MAP_UNIT_SQUARE, &square)) return;
  const bool left = (flags & MOUSE_LEFT) != 0;
  const int cls = tool.ClassCode();
  if (cls == OBJ_CLASS_CONTOUR_TOOL || cls == OBJ_CLASS_CONTOUR_TOOL_2X2) {
    // Contour tools move before the paint check; stones and textures paint first and move
    // afterwards.
    tool.MoveTo(square.x, square.y, &view);
    // The 2 x 2 block is put by clicks only.
    if (!left || cls == OBJ_CLASS_CONTOUR_TOOL_2X2 || !tool.IsPlaceable()) return;
    const BrushPaint p = BrushPaintFor(*tool.GetParams(), view.BarLevel(), view.BarLayer());
    // The edge test uses the client point, not the square, at the bar's level.
    if (p.edgeTest &&
        !view.Map()->CanPaintAt(view.DisplayMode(), point.x, point.y, view.BarLevel(), view.View()))
      return;
    // A drag always puts plain contours; CNT_CRACK_BLOCK is only put by a press.
    paint(view, tool, square, CNT_CONTOUR);
    return;
  }
  if (left && tool.IsPlaceable()) paint(view, tool, square, CNT_STONE);
  tool.MoveTo(square.x, square.y, &view);
}

void CBrushTool::Press(CEditorView& view, CMapObj& tool, DdPoint point) {
  if (tool.GetParams() == nullptr) return;
  // Each press restarts the fold, so a click or a drag starting with it becomes its own undo step.
  fold_.Begin(view.Doc()->UndoBuffer());
  const DdPoint square = squareAt(view, point);
  const int cls = tool.ClassCode();
  if (cls == OBJ_CLASS_CONTOUR_TOOL || cls == OBJ_CLASS_CONTOUR_TOOL_2X2) {
    if (!tool.IsPlaceable()) return;
    const BrushPaint p = BrushPaintFor(*tool.GetParams(), view.BarLevel(), view.BarLayer());
    if (p.edgeTest &&
        !view.Map()->CanPaintAt(view.DisplayMode(), point.x, point.y, view.BarLevel(), view.View()))
      return;
    // The 2x2 contour class puts a crack block here and never paints during a drag.
    paint(view, tool, square, cls == OBJ_CLASS_CONTOUR_TOOL ? CNT_CONTOUR : CNT_CRACK_BLOCK);
    return;
  }
  paint(view, tool, square, CNT_STONE);
}

void CCrackTool::Press(CEditorView& view, CMapObj&, DdPoint point) {
  fold_.Begin(view.Doc()->UndoBuffer());
  start_ = squareAt(view, point);
}

void CCrackTool::Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) {
  const ObjRecord* rec = tool.GetParams();
  if (rec == nullptr) return;
  followButton(fold_, view, flags);
  DdPoint square;
  if (!hoverChanged(view, point, MAP_UNIT_SQUARE, &square)) return;
  // The line starts where the brush was.
  const DdRect was = tool.GetPosRect();
  // start_ is overwritten from the brush's position before the move, so the value Press stored is
  // replaced on the first new square.
  start_ = {was.left, was.top};
  tool.MoveTo(square.x, square.y, &view);
  if ((flags & MOUSE_LEFT) == 0 || !tool.IsPlaceable()) return;
  // This is the brush's position after the move, so for a brush at (4,4) entering (5,4) the crack
  // runs from (4,4) to (5,4).
  const DdRect at = tool.GetPosRect();
  fold_.Record([&] {
    view.Map()->PutCrack(start_.x, start_.y, at.left, at.top, view.BarLevel(),
                         rec->Get(OBJ_CRACK_VARIANT) + 1);
  });
  view.RedrawSquares(start_.x - kReach, start_.y - kReach, at.left + kReach, at.top + kReach);
  view.Doc()->SetModifiedFlag(true);
}

void CEraserTool::erase(CEditorView& view, DdPoint square) {
  fold_.Record(
      [&] { view.Map()->EraseCell(square.x, square.y, view.BarLevel(), view.BarLayer()); });
  painted(view, square);
}

void CEraserTool::Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) {
  followButton(fold_, view, flags);
  DdPoint square;
  if (!hoverChanged(view, point, MAP_UNIT_SQUARE, &square)) return;
  tool.MoveTo(square.x, square.y, &view);
  if ((flags & MOUSE_LEFT) != 0 && tool.IsPlaceable()) erase(view, square);
}

void CEraserTool::Press(CEditorView& view, CMapObj&, DdPoint point) {
  fold_.Begin(view.Doc()->UndoBuffer());
  erase(view, squareAt(view, point));
}

// ---- Objects placed with a click --------------------------------------------------------------

void CPlaceTool::Track(CEditorView& view, CMapObj& tool, int, DdPoint point) {
  DdPoint c;
  if (hoverChanged(view, point, MAP_UNIT_CELL, &c)) tool.MoveTo(c.x, c.y, &view);
}

void CPlaceTool::Press(CEditorView& view, CMapObj& tool, DdPoint point) {
  const DdPoint c = cellAt(view, point);
  // The object is posted for placing only when UpdatePlacement accepts the cell and the tool has
  // parameters.
  if (tool.UpdatePlacement(c, view.BarLevel(), &view) && tool.GetParams() != nullptr)
    view.PostPlace(*tool.GetParams());
}

void CDecorationTool::Track(CEditorView& view, CMapObj& tool, int, DdPoint point) {
  // A decoration follows the raw client point, not a cell.
  tool.MoveTo(point.x, point.y, &view);
}

void CDecorationTool::Press(CEditorView& view, CMapObj& tool, DdPoint point) {
  if (tool.UpdatePlacement(point, view.BarLevel(), &view) && tool.GetParams() != nullptr)
    view.PostPlace(*tool.GetParams());
}

// ---- Links ---------------------------------------------------------------------------------------

void CLinkTool::Press(CEditorView& view) {
  IViewDoc* doc = view.Doc();
  // The target is the object the manager holds as its capture.
  CMapObj* target = doc->ObjManager()->Capture();
  CMapObj* source = doc->LinkSource();
  // If either object is missing, nothing changes and link mode stays on.
  if (target == nullptr || source == nullptr) return;
  doc->AddLink(source, target, &view);
  doc->SetModifiedFlag(true);
  // After one link the tool mode returns to 0, but Press leaves the link source set while Cancel
  // clears it.
  doc->SetToolMode(0);
  view.SetObjectCursor(0);
  view.SetEdgeScrolling(0);
}

void CLinkTool::Cancel(CEditorView& view) {
  IViewDoc* doc = view.Doc();
  doc->SetToolMode(0);
  doc->SetLinkSource(nullptr);
  view.SetEdgeScrolling(0);
}

// ---- CViewTools ----------------------------------------------------------------------------------

CViewTool& CViewTools::For(int classCode) {
  switch (classCode) {
    case OBJ_CLASS_SELECTION_FRAME: return frame;
    case OBJ_CLASS_REGION: return region;
    case OBJ_CLASS_CONTOUR_TOOL: case OBJ_CLASS_CONTOUR_TOOL_2X2: case OBJ_CLASS_STONE_TOOL:
    case OBJ_CLASS_TEXTURE_TOOL:
      return brush;
    case OBJ_CLASS_CRACK_TOOL: return crack;
    case OBJ_CLASS_ERASE_TOOL: return eraser;
    case OBJ_CLASS_ENTOURAGE: return decoration;
    // Any class code not listed, including unknown ones, uses the placing tool.
    default: return place;
  }
}

void CViewTools::ReleaseAll(CEditorView& view) {
  // Only these three handlers hold a CUndoFold; the others use the empty base Release.
  brush.Release(view);
  crack.Release(view);
  eraser.Release(view);
}
