#include "kvedit/splash.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <chrono>

#include "display/dibdraw.h"
#include "kvedit/canvas.h"
#include "lib/exc/exc.h"

namespace {

bool g_enabled = false;
CSplashWindow* g_current = nullptr;
constexpr int kShowMs = 20000;
// How long the splash may wait for the toolkit to put it on the screen.
constexpr int kFirstPaintMs = 1000;

// The splash's canvas tells when it paints.
class SplashCanvas : public CDisplayCanvas {
 public:
  SplashCanvas(wxWindow* parent, const wxSize& size, bool* painted)
      : CDisplayCanvas(parent, wxID_ANY, wxPoint(0, 0), size), painted_(painted) {}

 protected:
  void BeforePaint() override { *painted_ = true; }

 private:
  bool* painted_;
};

}  // namespace

void CSplashWindow::EnableSplash(bool enable) { g_enabled = enable; }

CSplashWindow* CSplashWindow::Current() { return g_current; }

void CSplashWindow::ShowSplash(wxWindow* parent, DibPtr picture) {
  if (!g_enabled || g_current != nullptr || !picture) return;
  g_current = new CSplashWindow(parent, std::move(picture));
  g_current->Show();
  g_current->waitForFirstPaint();
}

// Start-up goes on without the event loop until it ends, and the toolkit puts a shown window on
// the screen only from the loop: the splash runs the loop for the window events (not the user's
// input) until it has painted its picture once.
void CSplashWindow::waitForFirstPaint() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFirstPaintMs);
  while (!painted_ && std::chrono::steady_clock::now() < end) {
    // Before the application's loop runs there is none to yield with: a loop stands in.
    wxEventLoopGuarantor loop;
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    if (active == nullptr) return;
    active->YieldFor(wxEVT_CATEGORY_UI);
    if (!painted_) wxMilliSleep(2);
  }
}

void CSplashWindow::HideSplash() {
  if (g_current == nullptr) return;
  CSplashWindow* splash = g_current;
  g_current = nullptr;
  splash->Hide();
  splash->Destroy();
  if (wxTheApp && wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Update();
}

bool CSplashWindow::PreTranslate(const wxEvent& event) {
  if (g_current == nullptr) return false;
  const wxEventType t = event.GetEventType();
  if (t == wxEVT_KEY_DOWN || t == wxEVT_CHAR_HOOK || t == wxEVT_LEFT_DOWN ||
      t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN) {
    HideSplash();
    return true;
  }
  return false;
}

CSplashWindow::CSplashWindow(wxWindow* parent, DibPtr picture)
    : wxFrame(parent, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
              wxBORDER_RAISED | wxFRAME_NO_TASKBAR | wxFRAME_FLOAT_ON_PARENT),
      picture_(std::move(picture)),
      timer_(this) {
  const int width = dibWidth(picture_.get());
  const int height = static_cast<int>(dibRows(picture_.get()));
  canvas_ = new SplashCanvas(this, wxSize(width, height), &painted_);
  SetClientSize(width, height);
  // The picture goes onto the canvas's screen through a device context, as on a screen.
  excGuardQuiet([&] {
    if (!canvas_->MakeScreen(width, height)) return 0;
    std::unique_ptr<kv::DevDC> dc = canvas_->Screen()->getDC();
    dibShow(dc.get(), 0, 0, picture_.get(), nullptr);
    canvas_->TakeAll();
    return 0;
  });
  // The main frame shows itself maximised once it is made: until it is shown the splash stands
  // where it will be, in the middle of the display.
  if (parent != nullptr && parent->IsShown()) CentreOnParent();
  else CentreOnScreen();
  Bind(wxEVT_TIMER, &CSplashWindow::onTimer, this);
  timer_.StartOnce(kShowMs);
}

CSplashWindow::~CSplashWindow() {
  timer_.Stop();
  if (g_current == this) g_current = nullptr;
}

void CSplashWindow::onTimer(wxTimerEvent&) { HideSplash(); }
