// The user's hand in bench/kvedit_idle.sh and bench/kvedit_scroll.sh: moves the pointer, presses
// keys and drags on the benchmark's X server through the server's test extension (as a real
// mouse and keyboard would), and watches the screen for what they change.
//
//   kv_xdrive move X Y
//       the pointer to (X, Y) of the screen
//   kv_xdrive key-to-change X Y W H
//       waits until the screen's rectangle (X, Y, W, H) has rested for a second, presses Ctrl+A
//       and prints the milliseconds from the key to the first change of the rectangle on the
//       screen; "timeout" (exit 1) when it does not rest or change within 30 s
//   kv_xdrive drag-thumb X Y STEP COUNT MS PID
//       finds the thumb of the first vertical scroll bar right of the screen point (X, Y) (a
//       window's map, say), waits until the map beside it (around row Y) has rested for a
//       second, presses the thumb and moves it by STEP pixels (down when positive) COUNT times,
//       one move every MS milliseconds, and lets go once the map rests again; meanwhile it
//       watches the map beside the bar and prints the frames it saw (changes of the map), the
//       longest wait from the first move to a frame or between two frames and the time from the
//       first move to the first frame (ms), and the processor time the process PID took from
//       the first move on (ms); "thumb not found" or "timeout" (exit 1) when it cannot
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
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

// Waits until the screen's rectangle has shown the same pixels for a second, and gives them;
// false when it does not rest within 30 s.
bool untilStill(Display* display, int x, int y, int w, int h, std::vector<char>* pixels) {
  const Clock::time_point start = Clock::now();
  *pixels = grab(display, x, y, w, h);
  Clock::time_point still = Clock::now();
  while (msSince(still) < 1000) {
    if (msSince(start) > 30000) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<char> now = grab(display, x, y, w, h);
    if (now != *pixels) {
      *pixels = std::move(now);
      still = Clock::now();
    }
  }
  return true;
}

int keyToChange(int x, int y, int w, int h) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display || w <= 0 || h <= 0) return 2;
  std::vector<char> before;
  if (!untilStill(display.get(), x, y, w, h, &before)) {
    std::puts("timeout");
    return 1;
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

// The slider of the toolkit's scroll bars, as its theme draws it.
constexpr uint32_t kThumb = 0x7E8182;

struct Thumb {
  int x = -1, top = -1;
};

// The thumb of the first vertical scroll bar right of x: the first column from x on that holds
// a tall run of the slider's colour, and the run's middle column and top.
Thumb findThumb(Display* display, int x) {
  const int width = DisplayWidth(display, DefaultScreen(display));
  const int height = DisplayHeight(display, DefaultScreen(display));
  std::unique_ptr<XImage, ImageDestroyer> shot(
      XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap));
  if (!shot) return {};
  // The top of the column's tall run, -1 when it has none.
  auto runAt = [&](int column) {
    constexpr int kTall = 24;
    int start = -1;
    for (int row = 0; row <= height; ++row) {
      const bool on = row < height && (XGetPixel(shot.get(), column, row) & 0xFFFFFF) == kThumb;
      if (on && start < 0) start = row;
      if (!on && start >= 0) {
        if (row - start >= kTall) return start;
        start = -1;
      }
    }
    return -1;
  };
  for (int column = std::max(x, 0); column < width; ++column) {
    const int top = runAt(column);
    if (top < 0) continue;
    int last = column;
    while (last + 1 < width && runAt(last + 1) >= 0) ++last;
    return {(column + last) / 2, top};
  }
  return {};
}

// The processor time (user and system) a process has taken, in ms; -1 when unknown.
double cpuMs(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return -1;
  // The fields after the command's name, which ends with the last ')': the state is field 3,
  // the user and system times fields 14 and 15.
  const size_t name = line.rfind(')');
  if (name == std::string::npos) return -1;
  std::istringstream fields(line.substr(name + 1));
  std::string field;
  for (int i = 3; i < 14 && fields >> field; ++i) {
  }
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return 1000.0 * static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int dragThumb(int x, int y, int step, int count, int ms, int pid) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display || count <= 0 || ms <= 0) return 2;
  // The pointer out of the way first: a thumb under it is drawn lighter.
  wxUIActionSimulator hand;
  hand.MouseMove(DisplayWidth(display.get(), DefaultScreen(display.get())) - 1,
                 DisplayHeight(display.get(), DefaultScreen(display.get())) - 1);
  Thumb thumb;
  for (int look = 0; look < 20 && thumb.x < 0; ++look) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    thumb = findThumb(display.get(), x);
  }
  if (thumb.x < 0) {
    std::puts("thumb not found");
    return 1;
  }
  // A piece of the map beside the bar, clear of the bar itself, which moves with every step;
  // small, so that looking at it often keeps the X server from drawing little.
  const int wx = std::max(thumb.x - 170, 0), wy = std::max(y - 64, 0), ww = thumb.x - 20 - wx,
            wh = 128;
  hand.MouseMove(thumb.x, thumb.top + 8);
  std::vector<char> before;
  if (!untilStill(display.get(), wx, wy, ww, wh, &before)) {
    std::puts("timeout");
    return 1;
  }
  hand.MouseDown();
  // The press itself changes nothing of the map; the moves begin a beat later.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  before = grab(display.get(), wx, wy, ww, wh);
  std::vector<double> frames;
  const double cpu0 = cpuMs(pid);
  const Clock::time_point first = Clock::now();
  auto watchUntil = [&](double until) {
    while (msSince(first) < until) {
      std::vector<char> now = grab(display.get(), wx, wy, ww, wh);
      if (now != before) {
        frames.push_back(msSince(first));
        before = std::move(now);
      }
      // The X server draws the editor's frames too: it gets a breath between two looks.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  for (int i = 0; i < count; ++i) {
    hand.MouseMove(thumb.x, thumb.top + 8 + (i + 1) * step);
    watchUntil(static_cast<double>(i + 1) * ms);
  }
  // The last moves' frames, until the map rests for half a second.
  double rest = msSince(first);
  while (msSince(first) - rest < 500 && msSince(first) < 30000) {
    const size_t seen = frames.size();
    watchUntil(msSince(first) + 20);
    if (frames.size() != seen) rest = frames.back();
  }
  const double cpu = cpuMs(pid) - cpu0;
  hand.MouseUp();
  double longest = frames.empty() ? msSince(first) : frames.front(), last = 0;
  for (double t : frames) {
    longest = std::max(longest, t - last);
    last = t;
  }
  std::printf("%zu %.0f %.0f %.0f\n", frames.size(), longest,
              frames.empty() ? -1.0 : frames.front(), cpu);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  const bool move = what == "move" && argc == 4;
  const bool key = what == "key-to-change" && argc == 6;
  const bool drag = what == "drag-thumb" && argc == 8;
  if (!move && !key && !drag) {
    std::fputs("usage: kv_xdrive move X Y | kv_xdrive key-to-change X Y W H | "
               "kv_xdrive drag-thumb X Y STEP COUNT MS PID\n", stderr);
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
  } else if (key) {
    status = keyToChange(n[0], n[1], n[2], n[3]);
  } else {
    status = dragThumb(n[0], n[1], n[2], n[3], n[4], n[5]);
  }
  wxEntryCleanup();
  return status;
}
