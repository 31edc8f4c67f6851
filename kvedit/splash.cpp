#include "kvedit/splash.h"

#include <wx/app.h>

#include "display/dibdraw.h"
#include "kvedit/canvas.h"
#include "lib/exc/exc.h"

namespace {

bool g_enabled = false;
CSplashWindow* g_current = nullptr;
constexpr int kShowMs = 20000;

}  // namespace

void CSplashWindow::EnableSplash(bool enable) { g_enabled = enable; }

CSplashWindow* CSplashWindow::Current() { return g_current; }

void CSplashWindow::ShowSplash(wxWindow* parent, DibPtr picture) {
  if (!g_enabled || g_current != nullptr || !picture) return;
  g_current = new CSplashWindow(parent, std::move(picture));
  g_current->Show();
  g_current->Update();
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
  canvas_ = new CDisplayCanvas(this, wxID_ANY, wxPoint(0, 0), wxSize(width, height));
  SetClientSize(width, height);
  // The picture goes onto the canvas's screen through a device context, as on a screen.
  excGuardQuiet([&] {
    if (!canvas_->MakeScreen(width, height)) return 0;
    std::unique_ptr<kv::DevDC> dc = canvas_->Screen()->getDC();
    dibShow(dc.get(), 0, 0, picture_.get(), nullptr);
    canvas_->TakeAll();
    return 0;
  });
  CentreOnParent();
  Bind(wxEVT_TIMER, &CSplashWindow::onTimer, this);
  timer_.StartOnce(kShowMs);
}

CSplashWindow::~CSplashWindow() {
  timer_.Stop();
  if (g_current == this) g_current = nullptr;
}

void CSplashWindow::onTimer(wxTimerEvent&) { HideSplash(); }
