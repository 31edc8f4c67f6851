/*
 * Runs the view window's display from creation to drawing. CreateDisplay makes a memory screen at
 * least the client size plus kMargin, a 256-colour display on it and a scene. Relayout resets the
 * mode after a resize, or rebuilds everything once the window has outgrown its screen. Draw fills
 * the display, draws the centred bitmap and renders the scene. A failure leaves ready_ false, and
 * a posted KV_REDISPLAY then retries Relayout up to kMaxRetries times; active_ follows the
 * application's activation and gates Present.
 */
#include "kvedit/viewwnd.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "display/dibdraw.h"
#include "display/ddblit.h"
#include "lib/ddx/ddx.h"
#include "lib/exc/exc.h"

CViewWnd::CViewWnd(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                   long style)
    : CDisplayCanvas(parent, id, pos, size, style) {
  Bind(wxEVT_SIZE, &CViewWnd::onSize, this);
  Bind(KV_REDISPLAY, &CViewWnd::onRedisplay, this);
  // The binding lives on the application, which outlives this window, so the destructor has to
  // unbind it before the window goes.
  if (wxTheApp != nullptr) wxTheApp->Bind(wxEVT_ACTIVATE_APP, &CViewWnd::onActivateApp, this);
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& e) {
    Refresh(false);
    e.Skip();
  });
}

CViewWnd::~CViewWnd() {
  if (wxTheApp != nullptr) wxTheApp->Unbind(wxEVT_ACTIVATE_APP, &CViewWnd::onActivateApp, this);
  // Teardown failures are contained and reported with the handler's name instead of leaving the
  // destructor by an exception.
  int r = excRun([&] { DestroyDisplay(); });
  if (r != 0) ExcReport(EXC_HERE, 0, r, "%s", "CViewWnd::OnDestroy()");
}

CViewWnd* CViewWnd::Create(const wxRect& rect, wxWindow* parent, long style,
                           const PalEntry* palette) {
  auto* view = new CViewWnd(parent, kControlId, rect.GetPosition(), rect.GetSize(), style);
  // The palette must be set first: CreateDisplay returns at once without one.
  view->SetPalette(palette);
  view->CreateDisplay();
  return view;
}

wxSize CViewWnd::displaySize() const {
  const wxSize client = GetClientSize();
  // Negative client sizes count as 0; a 300 x 200 client gives a 310 x 210 display.
  return {std::max(client.x, 0) + kMargin, std::max(client.y, 0) + kMargin};
}

// The memory screen holds the display; it only grows, so that a re-layout keeps the display.
bool CViewWnd::ensureScreen(const wxSize& size) {
  // A screen already large enough is kept and only its window is moved to the new size: a 640 x
  // 480 screen serves a 310 x 210 request.
  if (Screen()) {
    const kv::DevMode mode = Screen()->mode();
    if (mode.width >= size.x && mode.height >= size.y) {
      DevWin()->move({0, 0, size.x, size.y});
      return true;
    }
  }
  if (!MakeScreen(size.x, size.y)) return false;
  return true;
}

bool CViewWnd::frameIsActive() const {
  // The test hook replaces the top-window check.
  if (frameActive_) return frameActive_();
  auto* top = wxTheApp ? dynamic_cast<wxTopLevelWindow*>(wxTheApp->GetTopWindow()) : nullptr;
  return top != nullptr && top->IsActive();
}

void CViewWnd::CreateDisplay() {
  // Returns without work when a display exists (no second one) or no palette is set yet.
  if (display_ != nullptr || palette_ == nullptr) return;
  excGuardQuiet([&] {
    const wxSize size = displaySize();
    // Every path returns 0: a failed step only leaves display_ and scene_ null and ready_ false.
    if (!ensureScreen(size)) return 0;
    int code = 0;
    DdDisplayPtr display = MakeDisplay(palette_, 256, &code);
    if (!display) return 0;
    DdScene* scene = nullptr;
    if (ddSceneCreate(&scene, display.get()) != 0 || scene == nullptr) return 0;
    // Ownership passes to display_ only once the scene exists; DestroyDisplay frees it with
    // ddDestroy.
    display_ = display.release();
    scene_ = scene;
    ready_ = true;
    return 0;
  });
}

bool CViewWnd::Relayout() {
  // No display means nothing to lay out, reported as success so the retry loop stops.
  if (display_ == nullptr) return true;
  const wxSize size = displaySize();
  if (Screen()) {
    const kv::DevMode mode = Screen()->mode();
    if (mode.width < size.x || mode.height < size.y) {
      // The window outgrew its screen: a new screen and a new display on it.
      DestroyDisplay();
      CreateDisplay();
      // ready_ tells whether the rebuild succeeded; only a success clears the retry count.
      if (ready_) attempts_ = 0;
      return ready_;
    }
  }
  int r = excRun([&] {
    DevWin()->move({0, 0, size.x, size.y});
    // The palettes keep the system colours of the default screen: ours while the mode is set.
    struct DefaultScreen {
      // Restores the previous default screen when the lambda ends, also when ddSetMode or the
      // raise below throws.
      std::shared_ptr<kv::DevScreen> before = kv::devDefaultScreen();
      ~DefaultScreen() { kv::devSetDefaultScreen(before); }
    } restore;
    kv::devSetDefaultScreen(Screen());
    ddSetMode(display_, DDSCL_NORMAL, size.x, size.y, 8, size.x, size.y, palette_, 0, 256);
    // A failed attach is raised so that excRun returns nonzero and Relayout reports false.
    if (ddSceneAttach(scene_, display_) != 0) ExcRaiseCode(ERR_PARAM);
  });
  if (r != 0) return false;
  attempts_ = 0;
  ready_ = true;
  return true;
}

void CViewWnd::SetDib(const Dib* dib) {
  dib_ = dib;
  if (display_ != nullptr && palette_ != nullptr) {
    excRun([&] { ddSetPalette(display_, palette_, 0, 256); });
  }
  Refresh(false);
}

void CViewWnd::Present() {
  if (scene_ == nullptr || !active_) return;
  excRun([&] { ddSceneRender(scene_); });
}

void CViewWnd::DestroyDisplay() {
  // The scene goes before the display it is attached to.
  if (scene_ != nullptr) ddSceneDestroy(scene_);
  scene_ = nullptr;
  if (display_ != nullptr) ddDestroy(display_);
  display_ = nullptr;
  // Not ready: the next Draw while the frame is active posts a redisplay.
  ready_ = false;
}

void CViewWnd::OnActivateApp(bool active) {
  if (display_ != nullptr) {
    if (active) ddResume(display_);
    else ddSuspend(display_);
  }
  active_ = active;
}

void CViewWnd::onActivateApp(wxActivateEvent& event) {
  OnActivateApp(event.GetActive());
  // Skipped so other handlers of the application's activation still see it.
  event.Skip();
}

void CViewWnd::postRedisplay() {
  const wxSize screen = wxGetDisplaySize();
  auto* message = new KvMessage(KV_REDISPLAY, 0,
                                (static_cast<int64_t>(screen.y) << 16) | (screen.x & 0xFFFF));
  wxQueueEvent(this, message);
}

void CViewWnd::onRedisplay(KvMessage&) {
  excRun([&] {
    const bool ok = Relayout();
    // Each failure posts one more try: after 10 failed tries attempts_ is 10, the else branch
    // resets it to 0 and no further message is posted until Draw starts again.
    if (!ok && attempts_ < kMaxRetries) {
      ready_ = false;
      ++attempts_;
      postRedisplay();
    } else if (attempts_ > kMaxRetries - 1) {
      attempts_ = 0;
    }
    if (ready_) Refresh(false);
  });
}

void CViewWnd::onSize(wxSizeEvent& event) {
  event.Skip();
  Relayout();
}

void CViewWnd::Draw() {
  const bool wasActive = active_;
  // Not ready while the frame is active: nothing is drawn; a relayout is scheduled with a fresh
  // retry count. With the frame inactive drawing goes ahead on whatever display exists.
  if (!ready_ && frameIsActive()) {
    attempts_ = 0;
    postRedisplay();
    return;
  }
  excRun([&] {
    if (display_ == nullptr) return;
    const wxSize size = displaySize();
    // Resumed and marked active so Present renders even while the program is inactive; undone at
    // the end.
    ddResume(display_);
    active_ = true;
    ddSetPalette(display_, palette_, 0, 256);
    ddSceneInvalidate(scene_, 0, 0, size.x, size.y);
    ddFillRect(display_, 0, 0, size.x, size.y, 0);
    if (dib_ != nullptr) {
      const wxSize client = GetClientSize();
      // A DIB height may be negative, so its magnitude is used: a 300 x 200 client and a 100 x -80
      // bitmap give (100, 60).
      ddDrawDib(display_, (client.x - dibWidth(dib_)) / 2,
                (client.y - std::abs(dibHeight(dib_))) / 2, dib_, nullptr);
    }
    Present();
  });
  // Puts back the inactive state Draw started from.
  if (!wasActive) {
    if (display_ != nullptr) ddSuspend(display_);
    active_ = false;
  }
}
