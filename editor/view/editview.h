// The map view of a mission document without its window: CEditorView shows the map in the 2D
// top view or the 3D oblique view on a display of its own (a memory window of the display
// device), keeps the cover grid that placement reads, runs the 40 ms tick (the mouse state
// processed once, a tick to every map object, edge and arrow-key scrolling, presenting), scrolls,
// zooms and switches modes, edits the map with the mouse tools (viewtools.h) and answers the
// map's commands through one table.
//
// The window program turns its events into the calls below and shows what they return (context
// menus as plans, cursors as ids); the view reaches the window through IViewHost, the main frame
// through IFrameSink, the document through IViewDoc, dialogs through IViewShell and time through
// IClock. Every call that stands for a window message runs in a guarded frame of its own: a
// raised error ends that message only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/dddisplay.h"
#include "editor/map/mapview.h"
#include "editor/objects/objview.h"
#include "editor/records/objrecord.h"
#include "editor/seams/frame.h"
#include "editor/seams/viewhost.h"
#include "editor/view/viewdoc.h"
#include "editor/view/viewtools.h"
#include "scene/ddscene.h"

class CEditMap;
class CMapObj;
class CRegionBase;
struct cScene3D;

namespace kv {
class DevScreen;
class DevWindow;
}  // namespace kv

// Keys the view reacts to (the window system's key codes; the adapters translate).
enum : int { VIEW_KEY_LEFT = 0x25, VIEW_KEY_UP = 0x26, VIEW_KEY_RIGHT = 0x27, VIEW_KEY_DOWN = 0x28 };

// Edge-scroll bits.
enum : int { VIEW_SCROLL_LEFT = 1, VIEW_SCROLL_UP = 2, VIEW_SCROLL_RIGHT = 4, VIEW_SCROLL_DOWN = 8 };

// A command's state for its menu item or button.
struct ViewCmdState {
  bool enabled = true;
  bool checked = false;
  bool operator==(const ViewCmdState&) const = default;
};

// A context menu as the window program is to show it: the first submenu of the menu resource
// `menu` at a client point, without its first `removeFirst` items and without the commands in
// `removed`, with `appended` added at its end (command 0: a separator), and check marks by item
// position. menu 0: no menu.
struct ViewMenuItem {
  int command = 0;
  int textId = 0;
  bool operator==(const ViewMenuItem&) const = default;
};
struct ViewMenuPlan {
  int menu = 0;
  DdPoint at{0, 0};
  int removeFirst = 0;
  std::vector<int> removed;
  std::vector<ViewMenuItem> appended;
  std::vector<std::pair<int, bool>> checks;
};

// The selection box of a region record: its two corners in map cells and levels.
SelBoxCorners RegionCorners(const ObjRecord& region);

// The view's centre as the map holders keep it: map cells in 2D, world units in 3D.
struct ViewCentre {
  int mode = 0;
  int rotation = 1;
  float x = 0, y = 0, z = 0;
};

class CEditorView : public IObjView {
 public:
  // Commands and resources the view uses.
  enum : int {
    MENU_SELECTION = 26073,  // on selected objects
    MENU_OBJECT = 26017,     // on one object
    MENU_REGION = 26022,
    MENU_MAP = 26016,
    STR_LINK = 28471,    // "link" (a gate not linked yet)
    STR_UNLINK = 28468,  // "remove the links"
  };

  CEditorView(IViewDoc* doc, IViewHost* host, IViewShell* shell = nullptr);
  ~CEditorView() override;
  CEditorView(const CEditorView&) = delete;
  CEditorView& operator=(const CEditorView&) = delete;

  // ---- Life ----
  // The first update: the cover grid, the display in 2D, and a posted ViewProjectChanged.
  void OnInitialUpdate();
  // Creates the display for the client area in the mode; display created stays 0 on failure.
  void CreateDisplay(int mode);
  // The objects drop their pictures, the scenes and the display go.
  void DestroyDisplay();
  void SetDisplayMode(int mode, int rotation);
  // The view's window is destroyed.
  void OnDestroy();

  // ---- Window messages ----
  // The client size (read from the host) changed.
  void OnSize();
  void OnDraw();
  void OnTick(uint32_t tickCount);
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  void OnSetFocus();
  void OnKillFocus();
  void OnActivateApp(bool active);
  // The palette may have changed; activeDoc: this view's document is the main frame's active
  // mission. 1.
  int OnPaletteChanged(bool activeDoc);
  void OnLevelChanged(int level);
  void OnLayerChanged(int layer);
  // An event the view posted to itself, delivered.
  void OnEvent(const ViewEvent& event);

  // Mouse (client pixels; flags MOUSE_LEFT, MOUSE_SHIFT, MOUSE_CONTROL).
  void OnMouseMove(int flags, int x, int y);
  void OnMouseLeave();
  // Another window took the mouse capture.
  void OnCaptureChanged();
  void OnLButtonDown(int flags, DdPoint point);
  void OnLButtonUp(int flags, DdPoint point);
  void OnRButtonDown(int flags, DdPoint point);
  void OnRButtonUp(int flags, DdPoint point);
  // The context menu at a client point.
  ViewMenuPlan OnContextMenu(DdPoint point);
  // The cursor over the view (inClient: the pointer is on the client area); -1 leaves it as the
  // window system has it.
  int CursorFor(bool inClient) const;
  // WM_SETTOOL: starts placing the template.
  void OnSetTool(const ObjRecord& record);
  // WM_REGIONMODE: region mode when the document is this view's.
  void OnRegionMode(const IViewDoc* doc);

  // ---- Commands and document requests ----
  bool Execute(int command);
  ViewCmdState Update(int command) const;
  void OnReplacePlayer(int slot, int side);
  void OnGotoPlayer(uint32_t sidePlayer);
  void OnDelStartPoint(uint32_t sidePlayer);
  void OnChangeTextureSet();
  // Creates the object of the record inside an undo step (WM_PLACEOBJECT); the object or null.
  CMapObj* PlaceObject(const ObjRecord& record);

  // ---- Operations ----
  void ProcessingMouse(int flags, int x, int y);
  // 1 when scrolled.
  int OnScrollBy(DdPoint delta, bool doScroll);
  void CenterOnCell(int mode, int x, int y);
  void CenterOnPoint(const ViewCentre& centre);
  // The squares around (x, y) into the 3D map and its mask caches.
  void UpdateCells(int x, int y, int reachX, int reachY);
  // The cover grid anew. Terrain edits only mark it stale: it is rebuilt when next read, so that
  // a brush drag does not flood the whole map for every square it paints.
  void RebuildCoverGrid();
  void ApplyZoom();
  void ClearSurface();
  void BroadcastMode();
  int GetLevelFilter() const;
  void UpdateStatusBar();
  void BeginTool();
  void ReleaseDrag();
  // Drops a drag in progress (the document takes an object for moving).
  void CancelTool();
  void ConfineCursor();
  // Display mode and rotation anew, keeping the centre.
  void ResetDisplay(int mode, int rotation);
  // Sends an object message to every object with this view.
  void Broadcast(int code, ObjParam param = {});
  // The whole window drawn again.
  void Redraw();

  // ---- IObjView ----
  int DisplayMode() const override { return mode_; }
  int Zoom() const override { return zoom_; }
  int Rotation() const override { return rotation_; }
  DdScene* Scene2D() const override { return scene2d_.get(); }
  cScene3D* Scene3D() const override { return scene3d_.get(); }
  // 0 outside the grid and for level 5 and above.
  int CoverAt(int x, int y, int level) const override;
  int RegionMode() const override { return regionMode_; }
  int LevelFilter() const override { return GetLevelFilter(); }
  void SetStatusPanes(const ObjRecord* region) override;
  IViewHost* Host() override { return host_; }

  // ---- State ----
  IViewDoc* Doc() const { return doc_; }
  CEditMap* Map() const;
  // What the map holders read of the view.
  MapView View() const;
  DdDisplay* Display() const { return display_.get(); }
  int DisplayCreated() const { return displayCreated_; }
  int PreviousMode() const { return prevMode_; }
  int Active() const { return active_; }
  int RedisplayRetries() const { return redisplayRetries_; }
  int ScrollBits() const { return scrollBits_; }
  int EdgeScrolling() const { return edgeScroll_; }
  int ButtonDown() const { return buttonDown_; }
  int SelectionFrameAllowed() const { return selFrameAllowed_; }
  int ObjectCursor() const { return objectCursor_; }
  int PlacingDecoration() const { return placingDecoration_; }
  int StatusSet() const { return statusSet_; }
  bool Focused() const { return focused_; }
  const ViewCentre& SavedCentre() const { return centre_; }
  CMapObj* ContextObject() const { return contextObject_; }
  DdPoint WorkSize() const { return {workW_, workH_}; }
  DdPoint World3D() const { return {worldW_, worldH_}; }
  DdPoint ScrollTotal() const { return total_; }
  // The scroll bars' limits: the total less the client size.
  DdPoint ScrollLimit() const;
  const std::vector<uint16_t>& CoverGrid() const {
    if (coverStale_) buildCover();
    return cover_;
  }
  // The level bar's level and layer value.
  int BarLevel() const;
  int BarLayer() const;

  // ---- For the tools ----
  // The mouse record of the object messages.
  MouseRec Mouse(int flags, DdPoint p, int level) const { return {0, flags, p.x, p.y, level}; }
  // Redraws the squares x0..x1, y0..y1 (both ends included) with the level filter.
  void RedrawSquares(int x0, int y0, int x1, int y1);
  void SetEdgeScrolling(int on);
  void SetRegionMode(int on) { regionMode_ = on; }
  void SetObjectCursor(int id) { objectCursor_ = id; }
  // Ends the placement of a selection frame or region.
  void EndPlacement(bool notify);
  // Posts WM_PLACEOBJECT with a copy of the record.
  void PostPlace(const ObjRecord& record);
  // The tool machine of the document's tool state: the link tool in tool mode 2, the one for
  // the tool object's class in tool mode 1, else null.
  CViewTool* ActiveTool();

 private:
  template <class Body>
  void guarded(Body&& body);
  void enter2D();
  void leave2D();
  void enter3D(int rotation);
  void leave3D();
  void scrollSizes(int mode, int from);
  void resizeSurfaces();
  void centreScrollPos();
  void setScrollPos(DdPoint pos);
  void setRotation(int rotation);
  void freeMasks();
  void buildMasks();
  void setupScene3D(bool ex);
  DdPoint client() const;
  void exportBitmap();
  void regionSizeDialog();
  bool contextAlive() const;
  void buildCover() const;

  IViewDoc* doc_;
  IViewHost* host_;
  IViewShell* shell_;
  NullViewShell noShell_;

  // The display on a memory window of the display device's default screen.
  std::shared_ptr<kv::DevScreen> screen_;
  kv::DevWindow* window_ = nullptr;
  uint16_t displayFlags_ = 8;
  int workW_ = 800, workH_ = 600, workBits_ = 8;
  DdDisplayPtr display_;
  DdScenePtr scene2d_;
  std::unique_ptr<cScene3D> scene3d_;
  int mode_ = 0, prevMode_ = 0;
  int rotation_ = 1;
  int zoom_ = 0;
  int worldW_ = 0, worldH_ = 0;
  DdPoint total_{0, 0};

  // Mouse: the state last processed and the current one (-1, -1 outside).
  int lastX_ = 0, lastY_ = 0, lastFlags_ = 0;
  int curX_ = 0, curY_ = 0, curFlags_ = 0;
  CMapObj* contextObject_ = nullptr;
  DdPoint contextPoint_{0, 0};
  ViewCentre centre_;
  int rotationBusy_ = 0;
  int regionMode_ = 0;
  int buttonDown_ = 0;
  DdPoint downPoint_{0, 0};
  int downFlags_ = 0;
  uint32_t lastEdgeScroll_ = 0;
  int edgeScroll_ = 0;
  int scrollBits_ = 0;
  // Arrow keys pressed since the view last moved, and those of them already let go.
  int keysPressed_ = 0, keysLetGo_ = 0;
  int objectCursor_ = 0;
  int selFrameAllowed_ = 0;
  int statusSet_ = 2;
  ObjRecord selectedRegion_;
  CRegionBase* clickedRegion_ = nullptr;
  int leaveTracking_ = 0;
  int placingDecoration_ = 0;
  int savedFollow_ = 0;
  int active_ = 1;
  int redisplayRetries_ = 0;
  int displayCreated_ = 0;
  bool focused_ = false;
  bool confined_ = false;
  DdRect confine_{};
  // Cells W x H on levels 0..4.
  mutable std::vector<uint16_t> cover_;
  mutable int coverW_ = 0, coverH_ = 0;
  mutable bool coverStale_ = false;

  CViewTools tools_;
};
