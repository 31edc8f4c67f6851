// The map view's mouse tools: one state machine per kind of tool object, fed the view's processed
// mouse state once a tick (Track) and the left button at once (Press, Release). The document
// keeps which tool is active (its tool mode and tool object); the view hands each event to the
// machine of that tool (CEditorView::ActiveTool).
//
//   selection frame (3005)  dragged from a press on empty map; selects what it covers on release
//   new region (3011)       drawn from a press in region mode; placed on release
//   brush (3001, 3008 contours, 3004 stones, 3007 textures), crack (3006), eraser (3003)
//                           paint terrain where the pointer enters another square while the left
//                           button is held; a drag is one undo step
//   object placing          any other placeable object follows the pointer cell by cell and is
//                           placed by a click
//   decoration (10)         follows the pointer pixel by pixel and is placed by a click
//   link (tool mode 2)      a click on a linkable gate links it to the source
#pragma once

#include <cstdint>

#include "display/dddisplay.h"
#include "editor/records/objrecord.h"

class CEditorView;
class CMapObj;
class CUndoBuffer;
struct UndoStep;

// Folds the undo steps that the paints of one drag push into the first of them, so that a drag
// is undone at once and a click stays one step.
class CUndoFold {
 public:
  void Begin(CUndoBuffer* buffer);
  // Runs one paint of the drag; the step it pushed joins the drag's. A paint that left no step
  // (it raised, or it was taken back because it would have buried an object the user kept) joins
  // nothing: the drag's step is then still to come, and no older step is ever taken for it.
  template <class Paint>
  void Record(Paint&& paint) {
    const UndoStep* before = newest();
    paint();
    fold(before);
  }
  void End();
  bool Active() const { return buffer_ != nullptr; }

 private:
  const UndoStep* newest() const;
  void fold(const UndoStep* before);

  CUndoBuffer* buffer_ = nullptr;
  const UndoStep* step_ = nullptr;  // the drag's step, once its first paint pushed it
};

class CViewTool {
 public:
  virtual ~CViewTool() = default;
  // Once a tick with the processed mouse state, while the tool object is placed.
  virtual void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) = 0;
  // The left button went down on the map.
  virtual void Press(CEditorView& view, CMapObj& tool, DdPoint point);
  // The left button came up, or the view lost the focus: a drag ends.
  virtual void Release(CEditorView& view);
};

// The terrain a brush paints: its level and layer value shifted by the tool kind, the contour
// flag, whether the square must pass the edge test, and the image.
struct BrushPaint {
  int level = 0;
  int layer = 0;
  int flag = 0;
  bool edgeTest = false;
  int image = 0;
};
// For a tool record (3001, 3008, 3004, 3007) at the bar's level and layer.
BrushPaint BrushPaintFor(const ObjRecord& record, int level, int layer);

class CSelectionFrameTool : public CViewTool {
 public:
  // A press on empty map became a drag: the frame starts at the map pixel under the point.
  void Start(CEditorView& view, DdPoint point);
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
};

class CRegionTool : public CViewTool {
 public:
  // A press in region mode: a new region of one cell at the cell under the point.
  void Start(CEditorView& view, DdPoint point);
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
};

// Contours, stones and textures.
class CBrushTool : public CViewTool {
 public:
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
  void Press(CEditorView& view, CMapObj& tool, DdPoint point) override;
  void Release(CEditorView&) override { fold_.End(); }

 private:
  void paint(CEditorView& view, const CMapObj& tool, DdPoint square, int kind);
  CUndoFold fold_;
};

class CCrackTool : public CViewTool {
 public:
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
  void Press(CEditorView& view, CMapObj& tool, DdPoint point) override;
  void Release(CEditorView&) override { fold_.End(); }

 private:
  DdPoint start_{-1, -1};  // where the next crack line starts
  CUndoFold fold_;
};

class CEraserTool : public CViewTool {
 public:
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
  void Press(CEditorView& view, CMapObj& tool, DdPoint point) override;
  void Release(CEditorView&) override { fold_.End(); }

 private:
  void erase(CEditorView& view, DdPoint square);
  CUndoFold fold_;
};

class CPlaceTool : public CViewTool {
 public:
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
  void Press(CEditorView& view, CMapObj& tool, DdPoint point) override;
};

class CDecorationTool : public CViewTool {
 public:
  void Track(CEditorView& view, CMapObj& tool, int flags, DdPoint point) override;
  void Press(CEditorView& view, CMapObj& tool, DdPoint point) override;
};

// Tool mode 2: the document holds the link's source; a click on the gate that holds the
// manager's capture links the two.
class CLinkTool {
 public:
  void Press(CEditorView& view);
  // Leaves link mode (a right click).
  void Cancel(CEditorView& view);
};

// One machine of each kind, kept by the view.
struct CViewTools {
  CSelectionFrameTool frame;
  CRegionTool region;
  CBrushTool brush;
  CCrackTool crack;
  CEraserTool eraser;
  CPlaceTool place;
  CDecorationTool decoration;
  CLinkTool link;
  // The machine of a tool object's class.
  CViewTool& For(int classCode);
  // Every drag ends.
  void ReleaseAll(CEditorView& view);
};
