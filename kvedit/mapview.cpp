#include "kvedit/mapview.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/docmdi.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "editor/objects/mapobj.h"
#include "editor/records/objrecord.h"
#include "kvedit/childframes.h"
#include "kvedit/controls.h"
#include "kvedit/guard.h"
#include "kvedit/missiondoc.h"
#include "kvedit/resources.h"
#include "kvedit/viewmenu.h"
#include "kvedit/viewshell.h"
#include "platform/memdev.h"

namespace {

// The map's commands that the view answers, and those with a state for their menu items and
// buttons (the checkable ones get a check mark).
constexpr int kFirstCommand = 27015, kLastCommand = 27260;
constexpr int kSelectAll = 57642, kUndo = 57643, kRedo = 57644;
// Past the view's range of commands.
constexpr int kNewDecoration = 27268;
constexpr int kChecked[] = {27015, 27016, 27018, 27042, 27058, 27059, 27230};
constexpr int kEnabled[] = {27051, 27052, 27056, 27057, kNewDecoration, kUndo, kRedo};

// The menus name Select All, Undo and Redo by the toolkit's own ids.
int commandOf(int id) {
  switch (id) {
    case wxID_SELECTALL: return kSelectAll;
    case wxID_UNDO: return kUndo;
    case wxID_REDO: return kRedo;
    default: return id;
  }
}

bool listed(const int* first, const int* last, int id) { return std::find(first, last, id) != last; }

// The screen that is the default one while a display is made: that is the screen it lands on.
class DefaultScreen {
 public:
  explicit DefaultScreen(const std::shared_ptr<kv::DevScreen>& screen)
      : before_(kv::devDefaultScreen()) {
    kv::devSetDefaultScreen(screen);
  }
  ~DefaultScreen() { kv::devSetDefaultScreen(before_); }
  DefaultScreen(const DefaultScreen&) = delete;
  DefaultScreen& operator=(const DefaultScreen&) = delete;

 private:
  std::shared_ptr<kv::DevScreen> before_;
};

int mouseFlags(const wxMouseEvent& e) {
  return (e.LeftIsDown() ? MOUSE_LEFT : 0) | (e.ShiftDown() ? MOUSE_SHIFT : 0) |
         (e.ControlDown() ? MOUSE_CONTROL : 0);
}

int viewKey(int key) {
  switch (key) {
    case WXK_LEFT: case WXK_NUMPAD_LEFT: return VIEW_KEY_LEFT;
    case WXK_UP: case WXK_NUMPAD_UP: return VIEW_KEY_UP;
    case WXK_RIGHT: case WXK_NUMPAD_RIGHT: return VIEW_KEY_RIGHT;
    case WXK_DOWN: case WXK_NUMPAD_DOWN: return VIEW_KEY_DOWN;
    default: return 0;
  }
}

}  // namespace

// ---- The window as the controller's host ----

class CMapViewWnd::Host : public IViewHost {
 public:
  explicit Host(CMapViewWnd& w) : w_(w) {}

  DdPoint ClientSize() const override {
    const wxSize c = w_.GetClientSize();
    return {std::max(c.x, 0), std::max(c.y, 0)};
  }
  void SetScrollSizes(DdPoint total, DdPoint page, DdPoint line) override {
    w_.total_ = total;
    w_.page_ = page;
    w_.line_ = line;
    w_.setBars();
  }
  DdPoint ScrollPos() const override { return w_.pos_; }
  void SetScrollPos(DdPoint pos) override {
    w_.pos_ = pos;
    w_.setBars();
  }
  void Invalidate() override {
    drawPending = true;
    w_.Refresh(false);
  }
  void Update() override {
    // What is marked is drawn now, as the paint would draw it; its presents reach the picture.
    if (drawPending && w_.opened_) {
      drawPending = false;
      w_.Controller().OnDraw();
    }
    w_.wxWindow::Update();
  }
  void Post(ViewEvent event) override {
    w_.CallAfter([&w = w_, e = std::move(event)] { w.Controller().OnEvent(e); });
  }
  void SetCursor(int cursor) override {
    w_.cursor_ = cursor;
    w_.wxWindow::SetCursor(CursorOf(cursor));
  }
  void CaptureMouse() override {
    if (!w_.HasCapture()) w_.wxWindow::CaptureMouse();
  }
  void ReleaseMouse() override {
    w_.captureForConfine_ = false;
    if (w_.HasCapture()) w_.wxWindow::ReleaseMouse();
  }
  bool HasMouseCapture() const override { return w_.HasCapture(); }
  void ConfineCursor(const DdRect&) override {
    // The controller clamps the pointer it processes to the rectangle; holding the capture
    // brings it the pointer's moves outside the window as well.
    w_.confined_ = true;
    if (!w_.HasCapture()) {
      w_.wxWindow::CaptureMouse();
      w_.captureForConfine_ = true;
    }
  }
  void ReleaseConfine() override {
    w_.confined_ = false;
    if (w_.captureForConfine_) {
      w_.captureForConfine_ = false;
      if (w_.HasCapture()) w_.wxWindow::ReleaseMouse();
    }
  }
  void SetFocus() override { w_.wxWindow::SetFocus(); }

  bool drawPending = true;

 private:
  CMapViewWnd& w_;
};

namespace {
int liveMapWindows = 0;
}  // namespace

int CMapViewWnd::Live() { return liveMapWindows; }

std::function<void()>& CMapViewWnd::OnFirstMapDrawn() {
  static std::function<void()> hook;
  return hook;
}

void CMapViewWnd::AfterPaint() {
  if (!opened_ || mapDrawn_) return;
  mapDrawn_ = true;
  if (std::function<void()> hook = std::exchange(OnFirstMapDrawn(), nullptr)) hook();
}

CMapViewWnd::CMapViewWnd(wxWindow* parent, CEditDoc& doc, IViewShell* shell)
    : CDisplayCanvas(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                     wxHSCROLL | wxVSCROLL | wxWANTS_CHARS),
      host_(std::make_unique<Host>(*this)) {
  ++liveMapWindows;
  if (shell == nullptr) {
    ownShell_ = std::make_unique<CViewShell>(nullptr, &doc);
    shell = ownShell_.get();
  }
  link_ = std::make_unique<CDocMapView>(doc, host_.get(), shell);
  hint_ = new CHintWnd(this);
  link_->showHint = [this](const ObjHintInfo& info) {
    hint_->ShowHint(info.id, info.player);
    return true;
  };
  link_->hideHint = [this] { hint_->HideHint(); };

  Bind(wxEVT_SIZE, &CMapViewWnd::onSize, this);
  for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK, wxEVT_LEFT_UP,
                           wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_LEAVE_WINDOW})
    Bind(type, &CMapViewWnd::onMouse, this);
  Bind(wxEVT_MOUSEWHEEL, &CMapViewWnd::onWheel, this);
  Bind(wxEVT_CONTEXT_MENU, &CMapViewWnd::onContextMenu, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &CMapViewWnd::onCaptureLost, this);
  Bind(wxEVT_KEY_DOWN, &CMapViewWnd::onKey, this);
  Bind(wxEVT_KEY_UP, &CMapViewWnd::onKey, this);
  Bind(wxEVT_SET_FOCUS, &CMapViewWnd::onFocus, this);
  Bind(wxEVT_KILL_FOCUS, &CMapViewWnd::onFocus, this);
  for (const wxEventTypeTag<wxScrollWinEvent>& type : {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
                           wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP,
                           wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK,
                           wxEVT_SCROLLWIN_THUMBRELEASE})
    Bind(type, &CMapViewWnd::onScroll, this);
  Bind(wxEVT_SET_CURSOR, &CMapViewWnd::onSetCursor, this);
  Bind(KV_REDISPLAY, [this](KvMessage&) {
    RunGuarded([&] { Controller().OnEvent(ViewRedisplay{}); });
  });
  if (wxTheApp != nullptr) wxTheApp->Bind(wxEVT_ACTIVATE_APP, &CMapViewWnd::onActivateApp, this);
}

CMapViewWnd::~CMapViewWnd() {
  --liveMapWindows;
  if (wxTheApp != nullptr) wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &CMapViewWnd::onActivateApp, this);
  if (HasCapture()) wxWindow::ReleaseMouse();
  // The controller goes while its window and the hint still exist.
  RunGuarded([&] { Controller().OnDestroy(); });
  link_.reset();
}

wxCursor CMapViewWnd::CursorOf(int id) {
  switch (id) {
    case VIEW_CURSOR_ARROW: return wxCursor(wxCURSOR_ARROW);
    case VIEW_CURSOR_SIZENWSE: return wxCursor(wxCURSOR_SIZENWSE);
    case VIEW_CURSOR_SIZENESW: return wxCursor(wxCURSOR_SIZENESW);
    case VIEW_CURSOR_SIZEWE: return wxCursor(wxCURSOR_SIZEWE);
    case VIEW_CURSOR_SIZENS: return wxCursor(wxCURSOR_SIZENS);
    case VIEW_CURSOR_SIZEALL: return wxCursor(wxCURSOR_SIZING);
    case VIEW_CURSOR_NO: return wxCursor(wxCURSOR_NO_ENTRY);
    default: {
      // The editor's own cursors (the link cursor) are pictures of its resources.
      const wxCursor own = kvres::Cursor(id);
      return own.IsOk() ? own : wxCursor(wxCURSOR_ARROW);
    }
  }
}

bool CMapViewWnd::ensureScreen() {
  // One screen as large as the display (or the window, when larger): the controller keeps the
  // screen it made its display on, so the screen is made once, before the first display.
  if (Screen()) return true;
  const wxSize client = GetClientSize();
  const wxSize display = wxGetDisplaySize();
  return MakeScreen(std::max(client.x, display.x), std::max(client.y, display.y));
}

void CMapViewWnd::Open() {
  const wxSize c = GetClientSize();
  if (opened_ || c.x <= 0 || c.y <= 0 || link_->EditMap() == nullptr || !ensureScreen()) return;
  opened_ = true;
  sized_ = GetSize();
  sizedBars_ = bars_;
  RunGuarded([&] {
    DefaultScreen screen(Screen());
    Controller().OnInitialUpdate();
  });
  host_->Invalidate();
}

void CMapViewWnd::setBars() {
  const wxSize c = GetClientSize();
  const int totals[2] = {total_.x, total_.y}, positions[2] = {pos_.x, pos_.y};
  const int clients[2] = {c.x, c.y};
  const int orients[2] = {wxHORIZONTAL, wxVERTICAL};
  bars_ = 0;
  for (int i = 0; i < 2; ++i) {
    // A map that fits has no bar.
    if (totals[i] <= clients[i]) {
      SetScrollbar(orients[i], 0, 0, 0);
    } else {
      SetScrollbar(orients[i], positions[i], std::max(clients[i], 1), totals[i]);
      bars_ |= 1 << i;
    }
  }
}

void CMapViewWnd::BeforePaint() {
  if (!opened_ || !host_->drawPending) return;
  host_->drawPending = false;
  RunGuarded([&] { Controller().OnDraw(); });
}

void CMapViewWnd::onSize(wxSizeEvent& event) {
  event.Skip();
  if (!opened_) {
    Open();
    return;
  }
  // Each move of a bar lays the window out again, and within that one layout the client size
  // passes through the size without bars and back; a bar let go of after a held drag leaves its
  // fine-tune look over a few frames, its width, and so the client size, changing by a pixel and
  // back. Neither is a new size of the view, which would put the map back at a square's edge:
  // the view is sized again, once the layout is done, only when the window's own size or the
  // bars it shows changed.
  if (sizeQueued_) return;
  sizeQueued_ = true;
  CallAfter([this] { applySize(); });
}

void CMapViewWnd::applySize() {
  sizeQueued_ = false;
  const wxSize size = GetSize();
  if (size == sized_ && bars_ == sizedBars_) return;
  sized_ = size;
  sizedBars_ = bars_;
  RunGuarded([&] { Controller().OnSize(); });
  setBars();
  host_->Invalidate();
}

void CMapViewWnd::onMouse(wxMouseEvent& event) {
  if (!opened_) return;
  const int flags = mouseFlags(event);
  const DdPoint p{event.GetX(), event.GetY()};
  CEditorView& view = Controller();
  const wxEventType type = event.GetEventType();
  RunGuarded([&] {
    if (type == wxEVT_MOTION) {
      view.OnMouseMove(flags, p.x, p.y);
    } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
      if (FindFocus() != this) wxWindow::SetFocus();
      view.OnLButtonDown(flags | MOUSE_LEFT, p);
    } else if (type == wxEVT_LEFT_UP) {
      view.OnLButtonUp(flags & ~MOUSE_LEFT, p);
    } else if (type == wxEVT_RIGHT_DOWN) {
      view.OnRButtonDown(flags, p);
    } else if (type == wxEVT_RIGHT_UP) {
      view.OnRButtonUp(flags, p);
    } else if (type == wxEVT_LEAVE_WINDOW) {
      view.OnMouseLeave();
    }
  });
  // The right button also opens the context menu.
  event.Skip(type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP);
}

void CMapViewWnd::onWheel(wxMouseEvent& event) {
  if (!opened_) return;
  // As the toolkit's scroll views: the wheel scrolls up and down, Shift or a sideways wheel
  // across, by the page to the power 2/3 a notch; what a fine wheel gives below a pixel is kept
  // for its next turn. The toolkit counts upwards and rightwards as positive.
  const bool sideways = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL;
  const bool across = sideways || event.ShiftDown();
  const double notches = static_cast<double>(event.GetWheelRotation()) /
                         std::max(event.GetWheelDelta(), 1) * (sideways ? 1 : -1);
  const wxSize c = GetClientSize();
  double& rest = wheelRest_[across ? 0 : 1];
  rest += notches * std::pow(std::max(across ? c.x : c.y, 1), 2.0 / 3.0);
  const int step = static_cast<int>(rest);
  rest -= step;
  if (step == 0) return;
  RunGuarded([&] { Controller().OnScrollBy(across ? DdPoint{step, 0} : DdPoint{0, step}, true); });
}

void CMapViewWnd::onContextMenu(wxContextMenuEvent& event) {
  if (!opened_) return;
  const wxPoint at = event.GetPosition() == wxDefaultPosition
                         ? ScreenToClient(wxGetMousePosition())
                         : ScreenToClient(event.GetPosition());
  RunGuarded([&] {
    const ViewMenuPlan plan = Controller().OnContextMenu({at.x, at.y});
    // The object's menu moves the level bar, and the frame then gives the view the keyboard
    // later on: done inside the menu's own loop, that focus change leaves the menu shown but
    // never drawn under GTK. What is queued runs now, before the menu opens.
    if (plan.menu != 0 && wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
    TrackViewMenu(this, Controller(), plan);
  });
}

void CMapViewWnd::onCaptureLost(wxMouseCaptureLostEvent&) {
  // Another window took the mouse: the drag in progress ends, and a selection frame or a new
  // region with it.
  captureForConfine_ = false;
  confined_ = false;
  if (!opened_) return;
  RunGuarded([&] {
    CEditorView& view = Controller();
    view.OnCaptureChanged();
    view.CancelTool();
    const CMapObj* tool = Link().ToolObject();
    if (tool != nullptr && (tool->ClassCode() == OBJ_CLASS_SELECTION_FRAME ||
                            tool->ClassCode() == OBJ_CLASS_REGION))
      view.EndPlacement(false);
  });
}

void CMapViewWnd::onKey(wxKeyEvent& event) {
  const int key = viewKey(event.GetKeyCode());
  if (key == 0 || !opened_) {
    event.Skip();
    return;
  }
  RunGuarded([&] {
    if (event.GetEventType() == wxEVT_KEY_DOWN) Controller().OnKeyDown(key);
    else Controller().OnKeyUp(key);
  });
}

void CMapViewWnd::onFocus(wxFocusEvent& event) {
  event.Skip();
  if (!opened_) return;
  RunGuarded([&] {
    if (event.GetEventType() == wxEVT_SET_FOCUS) Controller().OnSetFocus();
    else Controller().OnKillFocus();
  });
}

void CMapViewWnd::onScroll(wxScrollWinEvent& event) {
  if (!opened_) return;
  const bool across = event.GetOrientation() == wxHORIZONTAL;
  const int now = across ? pos_.x : pos_.y;
  const int line = across ? line_.x : line_.y, page = across ? page_.x : page_.y;
  const int total = across ? total_.x : total_.y;
  const wxEventType type = event.GetEventType();
  int to = now;
  if (type == wxEVT_SCROLLWIN_TOP) to = 0;
  else if (type == wxEVT_SCROLLWIN_BOTTOM) to = total;
  else if (type == wxEVT_SCROLLWIN_LINEUP) to = now - line;
  else if (type == wxEVT_SCROLLWIN_LINEDOWN) to = now + line;
  else if (type == wxEVT_SCROLLWIN_PAGEUP) to = now - page;
  else if (type == wxEVT_SCROLLWIN_PAGEDOWN) to = now + page;
  else to = event.GetPosition();
  if (to == now) return;
  const DdPoint delta = across ? DdPoint{to - now, 0} : DdPoint{0, to - now};
  RunGuarded([&] { Controller().OnScrollBy(delta, true); });
}

void CMapViewWnd::onSetCursor(wxSetCursorEvent& event) {
  if (!opened_) {
    event.Skip();
    return;
  }
  const int id = Controller().CursorFor(true);
  if (id < 0) {
    event.Skip();
    return;
  }
  cursor_ = id;
  event.SetCursor(CursorOf(id));
}

void CMapViewWnd::onActivateApp(wxActivateEvent& event) {
  event.Skip();
  if (opened_) RunGuarded([&] { Controller().OnActivateApp(event.GetActive()); });
}

// ---- The document's view ----

wxIMPLEMENT_DYNAMIC_CLASS(CMissionView, wxView);

CMissionView::CMissionView() {
  Bind(KV_TICK, &CMissionView::onTick, this);
  Bind(KV_SETTOOL, &CMissionView::onSetTool, this);
  Bind(KV_LEVELCHANGED, &CMissionView::onLevel, this);
  Bind(KV_LAYERCHANGED, &CMissionView::onLayer, this);
  Bind(KV_REPLACEPLAYER, &CMissionView::onReplacePlayer, this);
  Bind(KV_REGIONMODE, &CMissionView::onRegionMode, this);
  Bind(KV_GOTOPLAYER, &CMissionView::onGotoPlayer, this);
  Bind(KV_CHANGETEXTURESET, &CMissionView::onChangeTextureSet, this);
  Bind(KV_DELSTARTPOINT, &CMissionView::onDelStartPoint, this);
  Bind(KV_REDISPLAY, &CMissionView::onRedisplay, this);
  Bind(wxEVT_MENU, &CMissionView::onCommand, this, kFirstCommand, kLastCommand);
  Bind(wxEVT_UPDATE_UI, &CMissionView::onUpdate, this, kFirstCommand, kLastCommand);
  for (int id : {int(wxID_SELECTALL), int(wxID_UNDO), int(wxID_REDO), kSelectAll, kUndo, kRedo,
                 kNewDecoration}) {
    Bind(wxEVT_MENU, &CMissionView::onCommand, this, id);
    Bind(wxEVT_UPDATE_UI, &CMissionView::onUpdate, this, id);
  }
}

CMissionView::~CMissionView() { closeWindow(); }

CMissionDocument* CMissionView::Doc() const {
  return static_cast<CMissionDocument*>(GetDocument());
}

bool CMissionView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  wxMDIParentFrame* parent = MainFrame();
  if (parent == nullptr && wxTheApp != nullptr)
    parent = dynamic_cast<wxMDIParentFrame*>(wxTheApp->GetTopWindow());
  if (parent == nullptr) return false;
  auto* frame = new CChildFrame(doc, this, parent, doc->GetTitle());
  window_ = new CMapViewWnd(frame, *Doc()->Model());
  window_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == window_) window_ = nullptr;
    e.Skip();
  });
  SetFrame(frame);
  frame->Show();
  // The window opens on the mission once the mission is read and the window has its size.
  frame->SendSizeEvent();
  return true;
}

void CMissionView::closeWindow() {
  // The window holds the mission's view: it goes before the document can.
  if (window_ == nullptr) return;
  CMapViewWnd* w = window_;
  window_ = nullptr;
  w->Destroy();
}

bool CMissionView::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  Activate(false);
  closeWindow();
  if (deleteWindow && GetFrame() != nullptr) {
    GetFrame()->Destroy();
    SetFrame(nullptr);
  }
  return true;
}

int CMissionView::DisplayMode() const {
  return window_ != nullptr ? window_->Controller().DisplayMode() : 0;
}

void CMissionView::OnFrameActivated() {
  if (Doc() != nullptr) Doc()->Model()->UpdateMainFrame();
  if (window_ != nullptr) window_->Controller().UpdateStatusBar();
}

void CMissionView::onTick(KvMessage& event) {
  if (window_ != nullptr && window_->Opened())
    window_->Controller().OnTick(static_cast<uint32_t>(event.W()));
}

void CMissionView::onSetTool(KvMessage& event) {
  const ObjRecord* record = event.Pointer<ObjRecord>();
  if (window_ != nullptr && window_->Opened() && record != nullptr)
    window_->Controller().OnSetTool(*record);
}

void CMissionView::onLevel(KvMessage& event) {
  if (window_ != nullptr) window_->Controller().OnLevelChanged(static_cast<int>(event.L()));
}

void CMissionView::onLayer(KvMessage& event) {
  if (window_ != nullptr) window_->Controller().OnLayerChanged(static_cast<int>(event.L()));
}

void CMissionView::onReplacePlayer(KvMessage& event) {
  if (window_ != nullptr)
    window_->Controller().OnReplacePlayer(static_cast<int>(event.W()), static_cast<int>(event.L()));
}

void CMissionView::onRegionMode(KvMessage& event) {
  if (window_ == nullptr || Doc() == nullptr) return;
  // Region mode is for the view of the mission named.
  const bool ours = event.Pointer<IMission>() == static_cast<IMission*>(Doc()->Model());
  window_->Controller().OnRegionMode(ours ? &window_->Link() : nullptr);
}

void CMissionView::onGotoPlayer(KvMessage& event) {
  if (window_ != nullptr) window_->Controller().OnGotoPlayer(static_cast<uint32_t>(event.L()));
}

void CMissionView::onChangeTextureSet(KvMessage& event) {
  if (window_ == nullptr || Doc() == nullptr) return;
  const IMission* named = event.Pointer<IMission>();
  if (named == nullptr || named == static_cast<IMission*>(Doc()->Model()))
    window_->Controller().OnChangeTextureSet();
}

void CMissionView::onDelStartPoint(KvMessage& event) {
  if (window_ != nullptr) window_->Controller().OnDelStartPoint(static_cast<uint32_t>(event.L()));
}

void CMissionView::onRedisplay(KvMessage&) {
  if (window_ != nullptr && window_->Opened()) window_->Controller().OnEvent(ViewRedisplay{});
}

void CMissionView::onCommand(wxCommandEvent& event) {
  if (window_ == nullptr || !window_->Opened()) {
    event.Skip();
    return;
  }
  bool known = false;
  RunGuarded([&] { known = window_->Controller().Execute(commandOf(event.GetId())); });
  if (!known) event.Skip();
}

void CMissionView::onUpdate(wxUpdateUIEvent& event) {
  const int command = commandOf(event.GetId());
  const bool checks = listed(std::begin(kChecked), std::end(kChecked), command);
  if (window_ == nullptr || !window_->Opened() ||
      (!checks && !listed(std::begin(kEnabled), std::end(kEnabled), command))) {
    event.Skip();
    return;
  }
  const ViewCmdState state = window_->Controller().Update(command);
  event.Enable(state.enabled);
  if (checks) event.Check(state.checked);
}
