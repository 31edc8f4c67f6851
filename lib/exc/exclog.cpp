// The log file, reports and message boxes.
#include <dlfcn.h>
#include <execinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "lib/exc/exc.h"
#include "lib/exc/exc_internal.h"
#include "platform/filereplace.h"
#include "platform/strtable.h"

namespace {

// Limit on formatted user text. Longer text is cut here and kTooLong is appended.
constexpr size_t kUserTextMax = 512;
constexpr const char kTooLong[] = "User message too long";

struct OpenTime {
  int day, month, year, hour, minute, second, millis;
};

// Guarded by logLock. boxMode is set by an empty path in ExcLogOpen and cleared by a successful
// file open.
struct LogState {
  FILE* log = nullptr;
  int number = 0;
  OpenTime opened{};
  bool boxMode = false;
  bool registered = false;
  // A log that could not be opened leaves reports on stderr rather than losing them.
  bool toStderr = false;
};

// A function-local static, so it exists before any static-initialization-time report. It must be
// recursive because endProgram locks it again while reportImpl already holds it.
std::recursive_mutex& logLock() {
  static std::recursive_mutex m;
  return m;
}
LogState g_log;
// Set by every ExcLogOpen. exchange in writePendingHeader lets only the first writer, a report or
// the crash dump, print the dated header.
std::atomic<bool> g_headerPending{false};
// The descriptor the crash dump writes to, read without the lock: -1 when nothing is open, 2 when
// reports go to stderr.
std::atomic<int> g_logFd{-1};
// 0 silences reports entirely; ExcSetMode swaps it and returns the old mode.
std::atomic<int> g_mode{1};

// Answers IDIGNORE to abort/retry/ignore boxes, so reportImpl neither debugs nor aborts. Only a
// fatal report then ends the program.
int defaultPresenter(const char* text, const char* caption, unsigned type) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return (type & 0xF) == MB_ABORTRETRYIGNORE ? IDIGNORE : IDOK;
}
std::atomic<ExcPresenter> g_presenter{defaultPresenter};
std::atomic<ExcDisplay*> g_display{nullptr};
std::atomic<bool> g_boxUp{false};
// Saved by ExcShowBox in full-screen mode. reportImpl puts it back on Retry.
unsigned char g_savedPalette[256][4];

// Caller holds logLock. Afterwards the dump writes to stderr if the open had fallen back to it,
// otherwise nowhere.
void closeLocked() {
  if (g_log.log != nullptr) {
    std::fclose(g_log.log);
    g_log.log = nullptr;
  }
  g_logFd.store(g_log.toStderr ? 2 : -1);
}

// Formats into at most 512 characters; an overflow keeps what fits and says so.
std::string formatUser(const char* format, va_list args) {
  if (format == nullptr) return std::string();
  char buf[kUserTextMax + 1];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(buf, sizeof buf, format, copy);
  va_end(copy);
  if (n < 0) return std::string(kTooLong);
  std::string text(buf, static_cast<size_t>(n) < kUserTextMax ? static_cast<size_t>(n) : kUserTextMax);
  if (static_cast<size_t>(n) > kUserTextMax) text += kTooLong;
  return text;
}

std::string cutPath(const char* path, size_t max) {
  char out[512];
  excCutPath(path, max, out, sizeof out);
  return out;
}

std::string programForBox() {
  std::string p = kv::programPath();
  return p.empty() ? std::string("unknown") : cutPath(p.c_str(), 64);
}

// A code address as an offset in its module, so that addr2line resolves it.
unsigned moduleOffset(void* addr) {
  Dl_info info{};
  uintptr_t a = reinterpret_cast<uintptr_t>(addr);
  if (dladdr(addr, &info) != 0 && info.dli_fbase != nullptr)
    a -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  return static_cast<unsigned>(a);
}

// Closes the log under the lock so buffered reports reach the file. _Exit then skips the atexit
// handlers.
[[noreturn]] void endProgram() {
  {
    std::lock_guard<std::recursive_mutex> lock(logLock());
    closeLocked();
  }
  std::fflush(stderr);
  std::_Exit(255);
}

// Returns 1 only when the user presses Retry, which ExcTrace turns into a debug break. Otherwise
// it returns 0 or does not return when the report is fatal or aborted.
int reportImpl(const char* file, int line, int fatal, int code, void* const* callers, int ncallers,
               const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> lock(logLock());
  // The first-raise record is cleared even when silent, so it cannot attach to a later report.
  if (g_mode.load() == 0) {
    ExcClearFirstRaise();
    return 0;
  }
  std::string user = formatUser(format, args);
  FILE* out = g_log.log != nullptr ? g_log.log : (g_log.toStderr ? stderr : nullptr);
  bool logging = out != nullptr;
  // A report's header rule has 40 '=' signs, against 43 for a crash dump.
  if (logging) exc_internal::writePendingHeader(fileno(out), 40);

  std::string text;
  char num[64];
  if (g_log.boxMode && !logging) text = "Program: " + programForBox();
  text += "\n";
  if (file != nullptr) {
    text += "File: " + cutPath(file, 64);
    // In the log, file and line share one line; in a box, each goes on its own line.
    text += logging ? "  " : "\n";
    if (line > 0) {
      std::snprintf(num, sizeof num, "Line: %d", line);
      text += num;
    }
    // Up to two caller offsets are shown; only ExcReport supplies them.
    if (logging && ncallers > 0) {
      std::snprintf(num, sizeof num, " (%08X", moduleOffset(callers[0]));
      text += num;
      if (ncallers > 1) {
        std::snprintf(num, sizeof num, " %08X", moduleOffset(callers[1]));
        text += num;
      }
      text += ")";
    }
    text += "\n";
  }
  ExcFirstRaise first = ExcGetFirstRaise();
  // The raise site is shown only when its code matches this report's code.
  if (first.file != nullptr && first.code == code) {
    text += "ExcRaise: " + cutPath(first.file, 54);
    std::snprintf(num, sizeof num, " %d\n", first.line);
    text += num;
  }
  ExcClearFirstRaise();
  if (code != 0) {
    // The low 16 bits are also shown signed. Example: 0xFFFFFFF4 prints "0xFFFFFFF4 (-12)", and
    // 0x00010005 prints "(5)".
    std::snprintf(num, sizeof num, "Error Code: 0x%08X (%d)", static_cast<unsigned>(code),
                  static_cast<int>(static_cast<int16_t>(code & 0xFFFF)));
    text += num;
  }
  text += "\n";
  if (!user.empty()) {
    if (g_log.boxMode && !logging) text += "\n";
    text += user;
    text += "\n";
  }

  if (logging) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
    // Synced so the report survives a crash that follows.
    if (out != stderr) ::fdatasync(fileno(out));
    if (fatal != 0) endProgram();
    return 0;
  }
  // Without a log and outside box mode nothing is shown.
  if (!g_log.boxMode) {
    // No log opened yet: nothing is shown, but a fatal report still ends the program.
    if (fatal != 0) endProgram();
    return 0;
  }

  text += "\n(Press Retry to debug the application)";
  std::string caption = fatal != 0 ? "Debug Error Message" : "Debug Message";
  ExcDisplay* display = g_display.load();
  bool released = false;
  // A held drawing context is released before the box and retaken afterwards only on the non-fatal
  // Ignore path.
  if (display != nullptr && display->holdsDc()) {
    display->releaseDc();
    released = true;
    caption += " (UNSAFE)";
  }
  // A page-flipping full-screen display is returned to normal mode so the box can be seen.
  if (display != nullptr && (display->mode() & DD_MODE_FLIP) != 0) {
    display->clearMode(DD_MODE_FLIP | DDSCL_FULLSCREEN);
    display->setCooperativeLevel(DDSCL_NORMAL);
    display->restoreDisplayMode();
  }
  int answer = ExcShowBox(text.c_str(), caption.c_str(), MB_ABORTRETRYIGNORE);
  if (answer == IDRETRY) {
    if (display != nullptr && (display->mode() & DDSCL_FULLSCREEN) != 0) {
      display->clearMode(DD_MODE_FLIP | DDSCL_FULLSCREEN);
      display->setCooperativeLevel(DDSCL_NORMAL);
      display->setPalette(g_savedPalette, 0, 256);
    }
    return 1;
  }
  if (answer == IDABORT) endProgram();
  if (fatal != 0) endProgram();
  if (released) display->retakeDc();
  return 0;
}

}  // namespace

namespace exc_internal {

int logFdForDump() { return g_logFd.load(); }

// Digits are produced lowest first, zero-padded to width, then reversed, with no terminator.
// Example: 0x1A with width 8 gives "0000001A" and returns 8; with width 0 it gives "1A".
size_t fmtHex(char* out, unsigned long long value, int width) {
  static const char digits[] = "0123456789ABCDEF";
  char tmp[32];
  size_t n = 0;
  do {
    tmp[n++] = digits[value & 0xF];
    value >>= 4;
  } while (value != 0 && n < sizeof tmp);
  while (n < static_cast<size_t>(width) && n < sizeof tmp) tmp[n++] = '0';
  for (size_t i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  return n;
}

size_t fmtDec(char* out, long long value, int minWidth) {
  char tmp[32];
  size_t n = 0;
  bool neg = value < 0;
  // Negating in unsigned arithmetic keeps LLONG_MIN correct. Example: -7 with minWidth 2 gives
  // "-07" and returns 3.
  unsigned long long v = neg ? 0ULL - static_cast<unsigned long long>(value)
                             : static_cast<unsigned long long>(value);
  do {
    tmp[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n < static_cast<size_t>(minWidth)) tmp[n++] = '0';
  size_t k = 0;
  if (neg) out[k++] = '-';
  for (size_t i = 0; i < n; ++i) out[k++] = tmp[n - 1 - i];
  return k;
}

// Retries on EINTR and continues after partial writes. Any other error drops the rest without
// reporting.
void writeAll(int fd, const char* text, size_t len) {
  while (len > 0) {
    ssize_t w = ::write(fd, text, len);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += w;
    len -= static_cast<size_t>(w);
  }
}

// Writes a header of the form "\n<number> <equals '=' signs>  DD.MM.YYYY  H:MM:SS.mmm\n"; it fits
// well inside 160 bytes for the widths used here (40 or 43).
void writePendingHeader(int fd, int equals) {
  if (fd < 0 || !g_headerPending.exchange(false)) return;
  char buf[160];
  size_t k = 0;
  buf[k++] = '\n';
  k += fmtDec(buf + k, g_log.number, 0);
  buf[k++] = ' ';
  for (int i = 0; i < equals; ++i) buf[k++] = '=';
  buf[k++] = ' ';
  buf[k++] = ' ';
  const OpenTime& t = g_log.opened;
  k += fmtDec(buf + k, t.day, 2);
  buf[k++] = '.';
  k += fmtDec(buf + k, t.month, 2);
  buf[k++] = '.';
  k += fmtDec(buf + k, t.year, 0);
  buf[k++] = ' ';
  buf[k++] = ' ';
  k += fmtDec(buf + k, t.hour, 0);
  buf[k++] = ':';
  k += fmtDec(buf + k, t.minute, 2);
  buf[k++] = ':';
  k += fmtDec(buf + k, t.second, 2);
  buf[k++] = '.';
  k += fmtDec(buf + k, t.millis, 3);
  buf[k++] = '\n';
  // Without a stream the header is written directly. Otherwise the stream is flushed first so
  // earlier buffered text stays ahead of it.
  if (fd == 2 || g_log.log == nullptr) {
    writeAll(fd, buf, k);
  } else {
    // Keep the stream's own buffer in order with the header.
    std::fflush(g_log.log);
    writeAll(fd, buf, k);
  }
}

}  // namespace exc_internal

// Keeps the tail of a long path. Example: a 70-character path with max 64 becomes "..." plus its
// last 61 characters. max below 3 never cuts, and the result is clipped to outSize - 1.
void excCutPath(const char* path, size_t max, char* out, size_t outSize) {
  if (outSize == 0) return;
  if (path == nullptr) path = "";
  size_t len = std::strlen(path);
  std::string s;
  if (len > max && max >= 3) {
    s = "...";
    s.append(path + len - (max - 3));
  } else {
    s = path;
  }
  size_t n = s.size() < outSize - 1 ? s.size() : outSize - 1;
  std::memcpy(out, s.data(), n);
  out[n] = '\0';
}

// Always closes the previous log first. An empty path switches to box mode. A failed open falls
// back to stderr and returns the errno of the failure.
int ExcLogOpen(int number, const char* path, int append) {
  std::lock_guard<std::recursive_mutex> lock(logLock());
  closeLocked();
  g_log.number = number;
  if (!g_log.registered) {
    g_log.registered = true;
    // Registered once so the log is closed at normal exit.
    std::atexit(ExcLogClose);
  }
  if (path == nullptr || *path == '\0') {
    g_log.boxMode = true;
    g_log.toStderr = false;
    g_logFd.store(-1);
    return 0;
  }
  // The log is a file of its own: a link under its name is replaced, and anything else that is no
  // regular file (a pipe, a device) is refused, in both modes.
  int fd = append != 0 ? kv::fileOpenAppendOwn(path) : kv::fileCreateFresh(path);
  FILE* f = fd >= 0 ? ::fdopen(fd, append != 0 ? "a" : "w") : nullptr;
  // errno is captured before close can change it.
  const int err = errno;
  if (f == nullptr && fd >= 0) ::close(fd);
  // The reports of this opening are dated, on stderr as well.
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm tm{};
  ::localtime_r(&tv.tv_sec, &tm);
  // Stamped even when the open fails, so the stderr header carries this opening's time.
  g_log.opened = OpenTime{tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour,
                          tm.tm_min,  tm.tm_sec,      static_cast<int>(tv.tv_usec / 1000)};
  if (f == nullptr) {
    g_log.toStderr = true;
    g_logFd.store(2);
    g_headerPending.store(true);
    return err;
  }
  g_log.log = f;
  g_log.toStderr = false;
  g_log.boxMode = false;
  g_headerPending.store(true);
  g_logFd.store(fileno(f));
  return 0;
}

void ExcLogClose() {
  std::lock_guard<std::recursive_mutex> lock(logLock());
  closeLocked();
}

int ExcSetMode(int mode) { return g_mode.exchange(mode); }

int ExcReportV(const char* file, int line, int fatal, int code, const char* format, va_list args) {
  return reportImpl(file, line, fatal, code, nullptr, 0, format, args);
}

// noinline keeps backtrace's frame 0 as ExcReport itself, so frames + 1 are its caller and the
// caller's caller.
__attribute__((noinline)) int ExcReport(const char* file, int line, int fatal, int code,
                                        const char* format, ...) {
  void* frames[3];
  int n = backtrace(frames, 3);
  va_list args;
  va_start(args, format);
  int r = reportImpl(file, line, fatal, code, frames + 1, n - 1, format, args);
  va_end(args);
  return r;
}

__attribute__((noinline)) int ExcTrace(const char* file, int line, int code, const char* format,
                                       ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatUser(format, args);
  va_end(args);
  // The text goes through "%s" so that '%' characters in it are not formatted again. The code is
  // returned for use in expressions.
  if (ExcReport(file, line, 0, code, "%s", text.c_str()) != 0) exc_internal::debugBreak();
  return code;
}

int ExcMessageBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formatUser(format, args);
  va_end(args);
  std::string caption = kv::programPath();
  caption = caption.empty() ? std::string("unknown") : cutPath(caption.c_str(), 64);
  return ExcShowBox(text.c_str(), caption.c_str(), MB_ICONINFORMATION);
}

int ExcShowBox(const char* text, const char* caption, unsigned type) {
  ExcPresenter present = g_presenter.load();
  // Without a modality it becomes system-modal, and without an icon it gets the hand icon.
  if ((type & (MB_SYSTEMMODAL | MB_TASKMODAL)) == 0) type |= MB_SYSTEMMODAL;
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONHAND;
  type |= MB_SETFOREGROUND;
  // A box requested while another is up, from a nested report or another thread, skips the palette
  // work and is marked as a second call.
  if (g_boxUp.exchange(true)) {
    // A box while another is up: shown at once, palette untouched.
    unsigned second = (type & ~(MB_TASKMODAL | MB_ICONMASK)) | MB_SYSTEMMODAL | MB_ICONHAND;
    return present(text, "Debug Message - SECOND CALL", second);
  }
  ExcDisplay* display = g_display.load();
  bool fullScreen = display != nullptr && (display->mode() & DDSCL_FULLSCREEN) != 0;
  if (fullScreen) {
    // Saves all 256 entries, then sets entries 0, 4, 7 and 255 to fixed values for the box. The
    // full palette is restored after the answer.
    display->palGetEntries(g_savedPalette, 0, 256);
    static const unsigned char legible[4][4] = {
        {0, 0, 0, 0}, {0, 0, 128, 0}, {192, 192, 192, 0}, {255, 255, 255, 0}};
    display->palSetEntries(&legible[0], 0, 1);
    display->palSetEntries(&legible[1], 4, 1);
    display->palSetEntries(&legible[2], 7, 1);
    display->palSetEntries(&legible[3], 255, 1);
  }
  int answer = present(text, caption, type);
  if (fullScreen) display->palSetEntries(g_savedPalette, 0, 256);
  g_boxUp.store(false);
  return answer;
}

ExcPresenter ExcSetPresenter(ExcPresenter presenter) {
  // Passing null restores the default presenter. The previous presenter is returned.
  return g_presenter.exchange(presenter != nullptr ? presenter : defaultPresenter);
}

ExcDisplay* ExcSetDisplay(ExcDisplay* display) { return g_display.exchange(display); }

const char* excErrorText(int code) {
  // Clamped to ±300 before the lookup of id 7500 - code. Example: -12 looks up 7512, and 1000 is
  // clamped to 300 and looks up 7200. An id that is not found gives "".
  if (code < -300) code = -300;
  if (code > 300) code = 300;
  const std::string* s = kv::stringTable().find(7500 - code);
  return s != nullptr ? s->c_str() : "";
}

void ExcFatal() {
  std::string caption = kv::programPath();
  char cut[64];
  // The caption is the program path cut to 40 characters, or "unknown".
  excCutPath(caption.empty() ? "unknown" : caption.c_str(), 40, cut, sizeof cut);
  ExcShowBox("Runtime Error", cut, MB_SETFOREGROUND | MB_TASKMODAL | MB_ICONHAND);
  endProgram();
}
