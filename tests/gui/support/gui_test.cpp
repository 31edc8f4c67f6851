#include "tests/gui/support/gui_test.h"

#include <wx/msgdlg.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <filesystem>

wxApp* __attribute__((weak)) GuiTestMakeApp() { return new wxApp(); }

void GuiPump(int rounds) {
  for (int i = 0; i < rounds; ++i) {
    if (wxTheApp) {
      wxTheApp->ProcessPendingEvents();
      while (wxTheApp->Pending()) wxTheApp->Dispatch();
      wxTheApp->ProcessIdle();
    }
    wxYield();
    wxMilliSleep(2);
  }
}

std::string GuiPngDir() {
#ifdef KV_PNG_DIR
  std::string dir = KV_PNG_DIR;
#else
  std::string dir = "png";
#endif
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

wxImage GuiReadScreen(const wxRect& wanted) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return wxImage();
  // Only what lies on the screen can be read (anything else is an X error that ends us).
  const int screen = DefaultScreen(display);
  const wxRect rect =
      wanted.Intersect(wxRect(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)));
  wxImage image;
  if (rect.IsEmpty()) {
    XCloseDisplay(display);
    return image;
  }
  XImage* shot = XGetImage(display, DefaultRootWindow(display), rect.x, rect.y,
                           static_cast<unsigned>(rect.width), static_cast<unsigned>(rect.height),
                           AllPlanes, ZPixmap);
  if (shot != nullptr) {
    // Each colour's place in a pixel, from its mask.
    auto channel = [](unsigned long pixel, unsigned long mask) -> unsigned char {
      if (mask == 0) return 0;
      int shift = 0;
      while (((mask >> shift) & 1) == 0) ++shift;
      const unsigned long max = mask >> shift;
      return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / max);
    };
    image.Create(rect.width, rect.height);
    for (int y = 0; y < rect.height; ++y)
      for (int x = 0; x < rect.width; ++x) {
        const unsigned long p = XGetPixel(shot, x, y);
        image.SetRGB(x, y, channel(p, shot->red_mask), channel(p, shot->green_mask),
                     channel(p, shot->blue_mask));
      }
    XDestroyImage(shot);
  }
  XCloseDisplay(display);
  return image;
}

wxImage GuiSnapshot(wxWindow* window, const std::string& name) {
  if (!window) return wxImage();
  wxWindow* top = wxGetTopLevelParent(window);
  if (top) top->Raise();
  window->Refresh();
  window->Update();
  GuiPump(10);
  wxRect rect = window->GetScreenRect();
  if (rect.width <= 0 || rect.height <= 0) return wxImage();
  // The virtual X server keeps what was drawn on the screen, so the screen is read back, through
  // a connection of our own: the toolkit's screen context keeps a copy of what it read first and
  // would show a window as it was then.
  wxImage image = GuiReadScreen(rect);
  if (image.IsOk()) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    image.SaveFile(GuiPngDir() + "/" + name + ".png", wxBITMAP_TYPE_PNG);
  }
  return image;
}

GuiModalAnswers::GuiModalAnswers(Answer answer) : answer_(std::move(answer)) { Register(); }

GuiModalAnswers::~GuiModalAnswers() { Unregister(); }

int GuiModalAnswers::Enter(wxDialog* dialog) {
  titles.push_back(dialog->GetTitle().utf8_string());
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
    messages.push_back(box->GetMessage().utf8_string());
  } else {
    messages.emplace_back();
  }
  int id = answer_ ? answer_(dialog) : wxID_CANCEL;
  return id == wxID_NONE ? wxID_CANCEL : id;
}

void GuiModalAnswers::Exit(wxDialog*) {}

wxImage GuiSnapshotDialog(wxDialog* dialog, const std::string& name) {
  dialog->Show();
  GuiPump(10);
  wxImage image = GuiSnapshot(dialog, name);
  dialog->Hide();
  GuiPump(2);
  return image;
}

void GuiClick(wxWindow* button) {
  wxCommandEvent event(wxEVT_BUTTON, button->GetId());
  event.SetEventObject(button);
  button->GetEventHandler()->ProcessEvent(event);
}
