// The mission's map view: the window that shows the map in the mission's frame (CChildFrame) and
// its view of the mission document (CMissionView).
//
// CMapViewWnd is the window of the view's controller (CEditorView over the mission, through a
// CDocMapView): the controller draws on a display of the canvas's screen, and the window gives it
// the client size, the scroll bars, repainting, the events it posts to itself (CallAfter), the
// cursors, the mouse capture (a lost capture ends the drag) and the cursor's confinement (the
// controller clamps the pointer it processes); the mouse, keys, focus, scroll bars and the
// program's activation reach the controller as its calls, and the wheel as scrolls. The hint
// over an object is a CHintWnd.
//
// CMissionView is the document's view: it makes the frame and the window, and takes the main
// frame's messages for the active mission view (the tick, the tool, level and layer, players,
// region mode, texture sets, a display change) and the map's commands with their states.
#pragma once

#include <wx/docview.h>

#include <functional>
#include <memory>

#include "editor/doc/docview.h"
#include "kvedit/canvas.h"
#include "kvedit/mainframe.h"
#include "kvedit/messages.h"

class CHintWnd;
class CMissionDocument;

class CMapViewWnd : public CDisplayCanvas {
 public:
  // The window of a map view of `doc` with the program's dialogs `shell` (null: the editor's own
  // for this mission). The controller's display is made at the first size with a client area.
  CMapViewWnd(wxWindow* parent, CEditDoc& doc, IViewShell* shell = nullptr);
  ~CMapViewWnd() override;

  CDocMapView& Link() { return *link_; }
  CEditorView& Controller() { return link_->Controller(); }
  // Whether the controller has had its first update (the display in 2D).
  bool Opened() const { return opened_; }
  // The first update now, when the window has a client area.
  void Open();
  // The wx cursor of a cursor id of the view.
  static wxCursor CursorOf(int id);
  // The cursor shown over the view, as an id.
  int CursorId() const { return cursor_; }
  // What the window keeps of the scroll bars: the scrolled size, and the confinement.
  DdPoint ScrollTotal() const { return total_; }
  bool Confined() const { return confined_; }
  // Map windows in existence, and what runs once after the first paint that shows a map (a start
  // with --quit-after-start ends there when it opened a mission).
  static int Live();
  static std::function<void()>& OnFirstMapDrawn();

 protected:
  void BeforePaint() override;
  void AfterPaint() override;

 private:
  class Host;

  void onSize(wxSizeEvent& event);
  void applySize();
  void onMouse(wxMouseEvent& event);
  void onWheel(wxMouseEvent& event);
  void onContextMenu(wxContextMenuEvent& event);
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void onKey(wxKeyEvent& event);
  void onFocus(wxFocusEvent& event);
  void onScroll(wxScrollWinEvent& event);
  void onSetCursor(wxSetCursorEvent& event);
  void onActivateApp(wxActivateEvent& event);
  bool ensureScreen();
  void setBars();

  std::unique_ptr<Host> host_;
  std::unique_ptr<IViewShell> ownShell_;
  std::unique_ptr<CDocMapView> link_;
  CHintWnd* hint_ = nullptr;
  bool opened_ = false;
  int cursor_ = 0;
  DdPoint total_{0, 0}, page_{0, 0}, line_{0, 0}, pos_{0, 0};
  bool confined_ = false;
  bool captureForConfine_ = false;
  bool mapDrawn_ = false;
  // What the view was last sized to: the window's size and the bars shown (bit 1 across, bit 2
  // down); the bars shown now; whether a size is waiting to be read.
  wxSize sized_;
  int sizedBars_ = 0, bars_ = 0;
  bool sizeQueued_ = false;
  // The wheel's turn not yet scrolled, across and down, in pixels.
  double wheelRest_[2] = {0, 0};
};

class CMissionView : public wxView, public IMapViewInfo {
 public:
  CMissionView();
  ~CMissionView() override;

  bool OnCreate(wxDocument* doc, long flags) override;
  bool OnClose(bool deleteWindow) override;
  void OnDraw(wxDC*) override {}
  int DisplayMode() const override;
  void OnFrameActivated() override;
  CMissionDocument* Doc() const;
  // The map window; null once closed.
  CMapViewWnd* Window() const { return window_; }

 private:
  void onTick(KvMessage& event);
  void onSetTool(KvMessage& event);
  void onLevel(KvMessage& event);
  void onLayer(KvMessage& event);
  void onReplacePlayer(KvMessage& event);
  void onRegionMode(KvMessage& event);
  void onGotoPlayer(KvMessage& event);
  void onChangeTextureSet(KvMessage& event);
  void onDelStartPoint(KvMessage& event);
  void onRedisplay(KvMessage& event);
  void onCommand(wxCommandEvent& event);
  void onUpdate(wxUpdateUIEvent& event);
  void closeWindow();

  CMapViewWnd* window_ = nullptr;
  wxDECLARE_DYNAMIC_CLASS(CMissionView);
};
