// What a user sees of a window: the screen's own picture of it, read after the window was shown
// and left to the event loop, with nothing drawn or refreshed on its behalf. A picture that only
// paints when something forces it stays black here, as it would on the user's screen.
#pragma once

#include <wx/filedlg.h>
#include <wx/wx.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "tests/gui/support/gui_test.h"

namespace kvedtest {

// Runs the event loop, as a shown window gets it, at least once (what is queued runs) and then
// until `ready` holds or a generous while went by (a busy machine may take seconds to draw or
// lay out what a check reads); whether it holds.
inline bool IdleUntil(const std::function<bool()>& ready, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    GuiPump(1);
    if (ready()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    wxMilliSleep(5);
  }
}

// The screen's picture of the window's client area, saved as <png dir>/<name>.png.
inline wxImage ScreenOf(wxWindow* window, const std::string& name) {
  const wxRect rect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
  wxImage image = GuiReadScreen(rect);
  if (image.IsOk()) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    image.SaveFile(GuiPngDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }
  return image;
}

// Shows the dialog modally for real; `look` sees it from the dialog's own modal loop, again a
// while after each look, until it says it saw what it waits for or a generous while went by;
// then the dialog ends with Cancel.
inline void ShowModalUntil(wxDialog& dialog, const std::function<bool(wxDialog&)>& look,
                           int ms = 30000) {
  wxTimer timer;
  const wxLongLong until = wxGetLocalTimeMillis() + ms;
  timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // The next look waits a while: a timer always due would keep the toolkit from drawing.
    if (!look(dialog) && wxGetLocalTimeMillis() < until) {
      timer.StartOnce(100);
      return;
    }
    dialog.EndModal(wxID_CANCEL);
  });
  timer.StartOnce(100);
  GuiModalShownByTest shown;
  dialog.ShowModal();
}

// Answers the file choosers with `path` (OK, or Cancel when the chooser never takes it) and every
// other dialog with `box`. The chooser takes a file once its folder is read, and until then may
// still give the folder or the file chosen before: it is shown until it gives `path` (a few
// seconds at most on a busy machine).
inline GuiModalAnswers::Answer ChooseFile(const std::string& path, int box = wxID_OK) {
  return [path, box](wxDialog* d) {
    auto* files = dynamic_cast<wxFileDialog*>(d);
    if (files == nullptr) return box;
    auto asked = [&](const wxString& got) {
      std::error_code ec;
      return got.utf8_string() == path || std::filesystem::equivalent(got.utf8_string(), path, ec);
    };
    files->Show();
    wxArrayString paths;
    bool taken = false;
    const wxLongLong until = wxGetLocalTimeMillis() + 30000;
    while (!taken && wxGetLocalTimeMillis() < until) {
      files->SetPath(wxString::FromUTF8(path));
      GuiPump(1);
      wxMilliSleep(5);
      paths.clear();
      if (files->HasFlag(wxFD_MULTIPLE)) files->GetPaths(paths);
      else if (!files->GetPath().empty()) paths.push_back(files->GetPath());
      taken = paths.size() == 1 && asked(paths[0]);
    }
    files->Hide();
    return taken ? int(wxID_OK) : int(wxID_CANCEL);
  };
}

// How many pixels of the picture are not black.
inline int LitPixels(const wxImage& image) {
  int lit = 0;
  if (!image.IsOk()) return 0;
  const unsigned char* p = image.GetData();
  const long n = static_cast<long>(image.GetWidth()) * image.GetHeight();
  for (long i = 0; i < n; ++i, p += 3)
    if (p[0] > 8 || p[1] > 8 || p[2] > 8) ++lit;
  return lit;
}

// Whether the screen shows the window: most of its area lit, where the virtual screen behind the
// windows is black.
inline bool ShownOnScreen(wxWindow* window) {
  if (!window->IsShownOnScreen()) return false;
  const wxImage shown = GuiReadScreen(window->GetScreenRect());
  return shown.IsOk() && LitPixels(shown) > shown.GetWidth() * shown.GetHeight() / 2;
}

// How many pixels differ between two pictures of the same size (all of them when the sizes
// differ).
inline int DifferentPixels(const wxImage& a, const wxImage& b) {
  if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize())
    return a.IsOk() ? a.GetWidth() * a.GetHeight() : 0;
  int n = 0;
  const unsigned char *p = a.GetData(), *q = b.GetData();
  const long count = static_cast<long>(a.GetWidth()) * a.GetHeight();
  for (long i = 0; i < count; ++i, p += 3, q += 3)
    if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) ++n;
  return n;
}

}  // namespace kvedtest
