// Error codes, guarded frames, raising, reports and the log.
//
// Every failure is an integer code that is raised, not returned. A guarded function links an
// ExcFrame (an RAII scope) into its thread's chain; a raise with a frame linked throws KvError,
// which unwinds to the innermost guard. With no frame linked, the raise simply gives the code
// back to its caller. Cleanup is destructors; `excGuard` adds the report and the re-raise.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

// Codes of the base library (negative) and of the operating system (positive, Windows numbers).
enum : int {
  ERR_OK = 0,
  ERR_FUNCTION = 1,
  ERR_FILE_NOT_FOUND = 2,
  ERR_PATH_NOT_FOUND = 3,
  ERR_TOO_MANY_FILES = 4,
  ERR_ACCESS = 5,
  ERR_INVALID_DRIVE = 15,
  ERR_SHARING = 32,
  ERR_UNKNOWN = -1,
  ERR_NOMEM = -2,
  ERR_TOOLONG = -3,
  ERR_NOTFOUND = -4,
  ERR_INVDATA = -5,
  ERR_ABSENT = -6,
  ERR_IO = -9,
  ERR_OPEN = -10,
  ERR_CREATE = -11,
  ERR_READ = -12,
  ERR_WRITE = -13,
  ERR_EOF = -14,
  ERR_PROTECT = -15,
  ERR_INTERRUPTED = -16,
  ERR_MEDIATYPE = -17,
  ERR_DISKFULL = -18,
  ERR_READONLY = -48,
  ERR_ELEMSIZE = -50,
  ERR_LENGTH = -51,
  ERR_PARAM = -52,
  ERR_VERSION = -53,
  ERR_RANGE = -60,
  ERR_DUPKEY = -61,
  ERR_NOTMAPPED = -81,
  ERR_BREAK = -101,
  ERR_STACK = -102,
  ERR_RECNAME = -150,
  ERR_OS = -253,
};

// The exception that carries a raised code to the innermost guarded frame.
class KvError : public std::exception {
 public:
  explicit KvError(int code) noexcept : code_(code) {}
  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return "KvError"; }

 private:
  int code_;
};

// A guarded frame: while it lives, raises on this thread unwind instead of returning.
class ExcFrame {
 public:
  ExcFrame() noexcept;
  ~ExcFrame();
  ExcFrame(const ExcFrame&) = delete;
  ExcFrame& operator=(const ExcFrame&) = delete;
  ExcFrame* previous() const noexcept { return prev_; }

 private:
  ExcFrame* prev_;
};

// The calling thread's chain record: the innermost frame and a word kept at 0.
struct ExcChain {
  ExcFrame* head;
  uint32_t reserved;
};
ExcChain* ExcThreadChain();
int ExcThreadInit();

// Where a code was first raised; `file` null means empty. Kept per thread.
struct ExcFirstRaise {
  const char* file;
  int line;
  int code;
};
ExcFirstRaise ExcGetFirstRaise();
void ExcClearFirstRaise();

// Records the place (always with `force`, else only when the record is empty), then unwinds to
// the innermost frame. Returns the code only when no frame is linked.
int ExcRaise(int code, int force, const char* file, int line);
// Unwinds but leaves the first-raise record alone; with no frame linked it gives the code back.
int ExcRaiseCode(int code);
// For code that runs only inside guarded functions: records like ExcRaise and always unwinds.
[[noreturn]] void ExcThrow(int code, const char* file, int line);

#define EXC_RAISE(code) ExcRaise((code), 0, __FILE__, __LINE__)
#define EXC_THROW(code) ExcThrow((code), __FILE__, __LINE__)

// Whether guarded frames write a report before re-raising: the tools do, the editor and the
// sound tool only re-raise. Chosen by each program at start; off by default.
void ExcSetGuardReports(bool on);
bool ExcGuardReports();

// Reports (when the program asks for it) and re-raises a code caught by a guard; returns the
// code when there is no outer frame. `detail` may add text after the function name (the media
// database names its file, section and record there).
int ExcGuardFailed(int code, const char* module, int line, const char* function,
                   const char* detail = nullptr);

// Ends a caught code here instead of raising it again: writes the report when the program asks
// for reports, else forgets the place of the first raise. For operations whose callers learn
// only success or failure.
void ExcConsume(int code, const char* module, int line, const char* function);

// The code carried by the exception being handled: KvError's, -2 for allocation failures.
// Other exceptions are not ours and are rethrown.
int ExcCurrentCode();

// Runs `body` inside a frame of its own and hands a raised code to `onRaise`, which decides the
// result (report, raise again, a failure value). Every guard below is built on it.
template <class Body, class OnRaise>
auto excGuardWith(Body&& body, OnRaise&& onRaise) -> decltype(body()) {
  int code;
  try {
    ExcFrame frame;
    return body();
  } catch (...) {
    code = ExcCurrentCode();
  }
  return onRaise(code);
}

// What a guarded function returns when its raise finds no outer frame: the code for integer
// results, an empty value otherwise.
template <class R>
R excFailValue(int code) {
  if constexpr (std::is_void_v<R>) {
    return;
  } else if constexpr (std::is_integral_v<R>) {
    return static_cast<R>(code);
  } else {
    return R{};
  }
}

// Runs `body` as a guarded function: on a raised code, destructors free what it acquired, the
// report is written when the program asks for it, and the code is raised again to the next outer
// frame. When no outer frame exists the function returns its failure value: the code for integer
// results, an empty value otherwise.
template <class Body>
auto excGuard(const char* module, int line, const char* function, Body&& body)
    -> decltype(body()) {
  using R = decltype(body());
  return excGuardWith(std::forward<Body>(body), [&](int code) {
    return excFailValue<R>(ExcGuardFailed(code, module, line, function));
  });
}

#define EXC_HERE __FILE__, __LINE__

// As excGuard, without the report: for functions whose raise is an expected answer that the
// caller handles (a packer whose output does not fit is stored unpacked), so that the log is not
// filled with them.
template <class Body>
auto excGuardQuiet(Body&& body) -> decltype(body()) {
  using R = decltype(body());
  return excGuardWith(std::forward<Body>(body),
                      [](int code) { return excFailValue<R>(ExcRaiseCode(code)); });
}

// Runs `body` at an outer edge (a main function, a callback of the toolkit): links the outermost
// frame, catches every raised code and returns it (0 on success). Nothing is reported.
template <class Body>
int excRun(Body&& body) {
  return excGuardWith(
      [&] {
        body();
        return 0;
      },
      [](int code) { return code; });
}

// Log and reports.
int ExcLogOpen(int number, const char* path, int append);
void ExcLogClose();
int ExcSetMode(int mode);
int ExcReport(const char* file, int line, int fatal, int code, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
int ExcReportV(const char* file, int line, int fatal, int code, const char* format, va_list args);
int ExcTrace(const char* file, int line, int code, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int ExcMessageBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ExcShowBox(const char* text, const char* caption, unsigned type);

// Message-box types and results of the box protocol.
enum : unsigned {
  MB_OK = 0,
  MB_ABORTRETRYIGNORE = 2,
  MB_ICONHAND = 0x10,
  MB_ICONINFORMATION = 0x40,
  MB_ICONMASK = 0xF0,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_SETFOREGROUND = 0x10000,
};
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5;

// Shows a box and returns the button chosen. Each program sets its own; the default writes the
// caption and the text to stderr and answers without waiting (IDIGNORE for Abort/Retry/Ignore
// boxes, IDOK otherwise).
using ExcPresenter = int (*)(const char* text, const char* caption, unsigned type);
ExcPresenter ExcSetPresenter(ExcPresenter presenter);

// What a box needs of the display library: leaving full screen, the palette and the device
// context. The display library implements it; until then no display is set.
enum : unsigned { DDSCL_FULLSCREEN = 0x1, DDSCL_NORMAL = 0x8, DD_MODE_FLIP = 0x2000000 };
class ExcDisplay {
 public:
  virtual ~ExcDisplay() = default;
  virtual unsigned mode() const = 0;
  virtual void clearMode(unsigned bits) = 0;
  virtual void setCooperativeLevel(unsigned level) = 0;
  virtual void restoreDisplayMode() = 0;
  virtual bool holdsDc() const = 0;
  virtual void releaseDc() = 0;
  virtual void retakeDc() = 0;
  // Palette entries as {red, green, blue, flags}.
  virtual void palGetEntries(unsigned char (*entries)[4], int first, int count) = 0;
  virtual void palSetEntries(const unsigned char (*entries)[4], int first, int count) = 0;
  virtual void setPalette(const unsigned char (*entries)[4], int first, int count) = 0;
};
ExcDisplay* ExcSetDisplay(ExcDisplay* display);

// The message text of a code: string 7500 - code, the code clamped to -300..300 first. Empty when
// the table has no text for it.
const char* excErrorText(int code);

// Processor flags read at start: bit 0 MMX, bit 1 an Intel family 6 model 3 or later, bit 2 an
// Intel family 6 model 7.
struct ExcCpuInfo {
  unsigned flags;
  unsigned family;
  unsigned model;
  long pageSize;
  long processors;
};
void ExcStaticInit();
const ExcCpuInfo& ExcCpu();

// Installs the processor-exception dump for SIGSEGV, SIGBUS, SIGFPE and SIGILL: it writes the
// dump into the log (stderr without one) and ends the program; it never resumes.
int ExcInstallFilter();

// Shows the fatal "Runtime Error" box and ends the program.
[[noreturn]] void ExcFatal();

// Cuts a path to its last `max` characters with the first three of them replaced by "...".
void excCutPath(const char* path, size_t max, char* out, size_t outSize);
