#include "platform/termstatus.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kv {

namespace {

constexpr auto kRedraw = std::chrono::milliseconds(100);

volatile sig_atomic_t g_break = 0;

void writeErr(const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(2, s.data() + done, s.size() - done);
    // A terminal that takes nothing more must not keep a cancelled run waiting.
    if (w < 0 && errno == EINTR && g_break == 0) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}
void (*g_lastWords)() = nullptr;

void onInterrupt(int sig) {
  if (g_break != 0) {
    int saved = errno;
    if (g_lastWords != nullptr) g_lastWords();
    errno = saved;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  g_break = 1;
}

}  // namespace

void StatusLine::Open(bool enabled) {
  *this = StatusLine();
  open_ = true;
  tty_ = enabled && ::isatty(2) != 0;
}

void StatusLine::Close() {
  Hide();
  open_ = false;
}

void StatusLine::Set(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  dirty_ = true;
}

void StatusLine::Pump() {
  if (!Shown() || !dirty_) return;
  if (std::chrono::steady_clock::now() - last_ >= kRedraw) draw();
}

void StatusLine::draw() {
  std::string text = text_;
  winsize ws{};
  size_t width = ::ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col - 1u : 79u;
  if (text.size() > width) {
    // Cut on a character boundary, so that a multi-byte name does not leave half a character.
    size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  writeErr("\r" + text + "\x1b[K");
  drawn_ = true;
  dirty_ = false;
  last_ = std::chrono::steady_clock::now();
}

void StatusLine::Hide() {
  if (!drawn_) return;
  writeErr("\r\x1b[K");
  drawn_ = false;
  dirty_ = true;
}

bool LineTotal::Advance(int line) {
  if (line == line_) return false;
  total_ += static_cast<uint32_t>(line > line_ ? line - line_ : line);
  line_ = line;
  return true;
}

void interruptInstall(void (*lastWords)()) {
  g_lastWords = lastWords;
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onInterrupt;
  // Not restarted: a call that waits (on a pipe nobody reads, say) returns at the cancel.
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool interruptRequested() { return g_break != 0; }
void interruptSet(bool on) { g_break = on ? 1 : 0; }

void termBeep() {
  if (::isatty(2)) {
    ssize_t r = ::write(2, "\a", 1);
    (void)r;
  }
}

}  // namespace kv
