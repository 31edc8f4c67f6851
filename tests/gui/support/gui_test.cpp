#include "tests/gui/support/gui_test.h"

#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

bool GuiTurnWheel(GuiWheel turn, bool shift) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  bool done = XTestQueryExtension(display, &event, &error, &major, &minor);
  if (done) {
    const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
    if (shift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
    // The X server's buttons 4 and 5 are the wheel's notches up and down, 6 and 7 sideways.
    const unsigned button = static_cast<unsigned>(turn);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return done;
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

int GuiCloseWindowsOf(long pid, const std::string& titleStart) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int closed = 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (pidAtom != None &&
      XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display, children[i], &a) == 0 || a.override_redirect ||
          a.map_state != IsViewable)
        continue;
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* value = nullptr;
      const bool ours =
          XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &value) == Success &&
          value != nullptr && items == 1 && format == 32 &&
          static_cast<long>(*reinterpret_cast<unsigned long*>(value)) == pid;
      if (value != nullptr) XFree(value);
      char* title = nullptr;
      const bool named = ours && XFetchName(display, children[i], &title) != 0 && title != nullptr &&
                         std::string(title).rfind(titleStart, 0) == 0;
      if (title != nullptr) XFree(title);
      Atom* offered = nullptr;
      int offeredCount = 0;
      bool closes = false;
      if (named && XGetWMProtocols(display, children[i], &offered, &offeredCount) != 0) {
        for (int k = 0; k < offeredCount; ++k) closes = closes || offered[k] == deleteWindow;
        XFree(offered);
      }
      if (!closes) continue;
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = children[i];
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(deleteWindow);
      e.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, children[i], False, NoEventMask, &e);
      ++closed;
    }
  }
  if (children != nullptr) XFree(children);
  XSync(display, False);
  XCloseDisplay(display);
  return closed;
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

namespace {

// How many GuiModalAnswers live: while one does, the dialogs are the test's to answer.
int answering = 0;

std::string Describe(wxDialog* dialog) {
  std::string text = dialog->GetClassInfo() != nullptr
                         ? wxString(dialog->GetClassInfo()->GetClassName()).utf8_string()
                         : std::string("dialog");
  // A file or folder chooser keeps its title as its message.
  wxString title = dialog->GetTitle();
  if (auto* files = dynamic_cast<wxFileDialogBase*>(dialog)) title = files->GetMessage();
  if (auto* folders = dynamic_cast<wxDirDialogBase*>(dialog)) title = folders->GetMessage();
  text += " \"" + title.utf8_string() + "\"";
  if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
    text += ": " + box->GetMessage().utf8_string();
  return text;
}

// Ends every modal dialog that no GuiModalAnswers is there to answer, before it shows, and
// fails the running test naming it: nobody would ever answer it, and the test would wait for it.
class UnannouncedDialogs : public wxModalDialogHook {
 protected:
  int Enter(wxDialog* dialog) override {
    if (answering > 0) return wxID_NONE;
    ADD_FAILURE() << "a modal dialog the test did not announce was shown (ended at once): "
                  << Describe(dialog);
    return wxID_CANCEL;
  }
  void Exit(wxDialog*) override {}
};

UnannouncedDialogs* unannounced = nullptr;

}  // namespace

void GuiEndUnannouncedDialogs() {
  if (unannounced == nullptr) {
    unannounced = new UnannouncedDialogs;
    unannounced->Register();
  }
}

void GuiSettleInput() {
  // Pointer capture left by a test goes with it.
  while (wxWindow* holder = wxWindow::GetCapture()) holder->ReleaseMouse();
  // Whatever the X server still has for us arrives and is handled now, not in the next test.
  for (int round = 0; round < 3; ++round) {
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11 && info.dpy != nullptr)
      XSync(static_cast<Display*>(info.dpy), False);
    GuiPump(2);
  }
}

GuiModalAnswers::GuiModalAnswers(Answer answer) : answer_(std::move(answer)) {
  ++answering;
  Register();
}

GuiModalAnswers::~GuiModalAnswers() {
  Unregister();
  --answering;
}

GuiModalShownByTest::GuiModalShownByTest() { ++answering; }

GuiModalShownByTest::~GuiModalShownByTest() { --answering; }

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
