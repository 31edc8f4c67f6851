// The user's hand in bench/kvedit_idle.sh: moves the pointer and presses keys on the benchmark's
// X server through the server's test extension (as a real mouse and keyboard would), and watches
// the screen for what a key changes.
//
//   kv_xdrive move X Y
//       the pointer to (X, Y) of the screen
//   kv_xdrive key-to-change X Y W H
//       waits until the screen's rectangle (X, Y, W, H) has rested for a second, presses Ctrl+A
//       and prints the milliseconds from the key to the first change of the rectangle on the
//       screen; "timeout" (exit 1) when it does not rest or change within 30 s
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ImageDestroyer {
  void operator()(XImage* i) const { XDestroyImage(i); }
};

// The rectangle's pixels as the server holds them now, read through a connection of our own.
std::vector<char> grab(Display* display, int x, int y, int w, int h) {
  std::unique_ptr<XImage, ImageDestroyer> shot(
      XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(w),
                static_cast<unsigned>(h), AllPlanes, ZPixmap));
  if (!shot) return {};
  const size_t bytes = static_cast<size_t>(shot->bytes_per_line) * static_cast<size_t>(h);
  return std::vector<char>(shot->data, shot->data + bytes);
}

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int keyToChange(int x, int y, int w, int h) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display || w <= 0 || h <= 0) return 2;
  const Clock::time_point start = Clock::now();
  // At rest: the same pixels for a second.
  std::vector<char> before = grab(display.get(), x, y, w, h);
  Clock::time_point still = Clock::now();
  while (msSince(still) < 1000) {
    if (msSince(start) > 30000) {
      std::puts("timeout");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<char> now = grab(display.get(), x, y, w, h);
    if (now != before) {
      before = std::move(now);
      still = Clock::now();
    }
  }
  wxUIActionSimulator hand;
  const Clock::time_point key = Clock::now();
  hand.Char('a', wxMOD_CONTROL);
  while (grab(display.get(), x, y, w, h) == before) {
    if (msSince(key) > 30000) {
      std::puts("timeout");
      return 1;
    }
  }
  std::printf("%.0f\n", msSince(key));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const bool move = what == "move" && argc == 4;
  const bool key = what == "key-to-change" && argc == 6;
  if (!move && !key) {
    std::fputs("usage: kv_xdrive move X Y | kv_xdrive key-to-change X Y W H\n", stderr);
    return 2;
  }
  std::vector<int> n;
  for (int i = 2; i < argc; ++i) n.push_back(std::atoi(argv[i]));
  wxApp::SetInstance(new wxApp);
  int one = 1;
  char* args[] = {argv[0], nullptr};
  if (!wxEntryStart(one, args)) {
    std::fputs("kv_xdrive: no display\n", stderr);
    return 2;
  }
  int status = 0;
  if (move) {
    wxUIActionSimulator hand;
    status = hand.MouseMove(n[0], n[1]) ? 0 : 1;
  } else {
    status = keyToChange(n[0], n[1], n[2], n[3]);
  }
  wxEntryCleanup();
  return status;
}
