// Frames, the chain per thread, raising and the guard protocol.
#include "lib/exc/exc.h"

#include <sys/ptrace.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "lib/exc/exc_internal.h"

namespace {

// Each ExcFrame constructor pushes onto this head and its destructor pops it. Frames are scoped,
// so they unlink in reverse order.
thread_local ExcChain t_chain{nullptr, 0};
thread_local ExcFirstRaise t_first{nullptr, 0, 0};
std::atomic<bool> g_guardReports{false};

}  // namespace

// A nonzero TracerPid in /proc/self/status means a tracer is attached. When the file or the line
// is missing, nothing happens.
void exc_internal::debugBreak() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  if (traced) std::raise(SIGTRAP);
}

ExcFrame::ExcFrame() noexcept : prev_(t_chain.head) {
  t_chain.head = this;
  exc_internal::noteThreadStack();
}

ExcFrame::~ExcFrame() { t_chain.head = prev_; }

ExcChain* ExcThreadChain() { return &t_chain; }

int ExcThreadInit() {
  exc_internal::noteThreadStack();
  exc_internal::prepareAltStack();
  return 0;
}

ExcFirstRaise ExcGetFirstRaise() { return t_first; }
void ExcClearFirstRaise() { t_first = ExcFirstRaise{nullptr, 0, 0}; }

// Without `force`, a later raise keeps the first recorded place; with `force`, it overwrites it.
int ExcRaise(int code, int force, const char* file, int line) {
  if (force != 0 || t_first.file == nullptr) t_first = ExcFirstRaise{file, line, code};
  if (t_chain.head != nullptr) throw KvError(code);
  return code;
}

int ExcRaiseCode(int code) {
  if (t_chain.head != nullptr) throw KvError(code);
  return code;
}

void ExcThrow(int code, const char* file, int line) {
  ExcRaise(code, 0, file, line);
  throw KvError(code);
}

void ExcSetGuardReports(bool on) { g_guardReports.store(on); }
bool ExcGuardReports() { return g_guardReports.load(); }

// Must run inside a catch handler: it rethrows the current exception, and any exception type other
// than these two passes on to the caller.
int ExcCurrentCode() {
  try {
    throw;
  } catch (const KvError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return ERR_NOMEM;
  }
}

int ExcGuardFailed(int code, const char* module, int line, const char* function,
                   const char* detail) {
  if (g_guardReports.load()) {
    int r = detail ? ExcReport(module, line, 0, code, "%s %s", function, detail)
                   : ExcReport(module, line, 0, code, "%s", function);
    // A report answering 1 breaks into an attached debugger.
    if (r == 1) exc_internal::debugBreak();
  }
  // The place of the first raise stays as it was: only the innermost report names it.
  return ExcRaiseCode(code);
}

// Without reports the record is cleared, so the next raise records its own place.
void ExcConsume(int code, const char* module, int line, const char* function) {
  if (g_guardReports.load()) ExcReport(module, line, 0, code, "%s", function);
  else ExcClearFirstRaise();
}
