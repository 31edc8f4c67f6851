// The processor-exception dump and the processor flags.
//
// The dump runs inside a signal handler on its own stack: it only formats into local buffers and
// writes with write(2), then ends the program. It never resumes the faulting code.
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "lib/exc/exc.h"
#include "lib/exc/exc_internal.h"

namespace {

// Size of the signal stack that prepareAltStack allocates once for each thread.
constexpr size_t kAltStackSize = 64 * 1024;
// Limits both the frame-chain walk and the raw word dump to 400 entries each, which is 50 rows of
// eight.
constexpr int kMaxStackWords = 400;

// Bounds of the thread's stack, set by noteThreadStack. When that query fails they stay 0, and the
// dump then skips both stack sections.
thread_local uintptr_t t_stackLo = 0;
thread_local uintptr_t t_stackHi = 0;
thread_local bool t_stackNoted = false;
// Set once sigaltstack succeeds, so each thread installs its signal stack only once.
thread_local bool t_altStack = false;

std::atomic<bool> g_filterInstalled{false};
// Load range of the program. findMainModule sets it before the handlers are installed, and
// relative() reads it from inside the handler.
uintptr_t g_moduleLo = 0;
uintptr_t g_moduleHi = 0;
ExcCpuInfo g_cpu{};

// Callback for dl_iterate_phdr. The range runs from the load bias to the end of the highest
// PT_LOAD segment, and returning 1 stops the iteration after the first object.
int findMainModule(dl_phdr_info* info, size_t, void*) {
  // The first object listed is the program itself.
  uintptr_t lo = UINTPTR_MAX, hi = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t a = info->dlpi_addr + ph.p_vaddr;
    if (a < lo) lo = a;
    if (a + ph.p_memsz > hi) hi = a + ph.p_memsz;
  }
  g_moduleLo = info->dlpi_addr;
  g_moduleHi = hi;
  (void)lo;
  return 1;
}

// Code addresses inside the program are written as offsets, so that addr2line resolves them.
uintptr_t relative(uintptr_t a) {
  // Example: with the program loaded at 0x400000 and ending at 0x480000, 0x401234 is written as
  // 0x1234. An address in a shared library stays absolute.
  return (a >= g_moduleLo && a < g_moduleHi) ? a - g_moduleLo : a;
}

// Collects output in a fixed buffer and writes it with writeAll, so the handler never touches the
// heap. put flushes whenever the buffer fills.
struct Out {
  explicit Out(int f) : fd(f) {}
  int fd;
  char buf[1024];
  size_t n = 0;
  void flush() {
    exc_internal::writeAll(fd, buf, n);
    n = 0;
  }
  void put(const char* s) {
    while (*s) {
      if (n == sizeof buf) flush();
      buf[n++] = *s++;
    }
  }
  void hex(unsigned long long v, int width) {
    // fmtHex may emit up to 32 digits, so the buffer is flushed first unless 32 bytes are free.
    if (n + 32 > sizeof buf) flush();
    n += exc_internal::fmtHex(buf + n, v, width);
  }
};

// Hex digits in a pointer: 16 on 64-bit, 8 on 32-bit.
constexpr int kWordWidth = static_cast<int>(sizeof(void*) * 2);

// Reads raw stack words, redzones included: the sanitizers must not stop it.
__attribute__((no_sanitize("address", "undefined"))) void dumpHandler(int sig, siginfo_t* si,
                                                                       void* ucv) {
  // Uses the open log's descriptor, or stderr when none is recorded. The log's dated header is
  // written first if no earlier report has written it.
  int fd = exc_internal::logFdForDump();
  if (fd < 0) fd = 2;
  exc_internal::writePendingHeader(fd, 43);
  Out o(fd);
  o.put("\n=============================== Exception ");
  o.hex(static_cast<unsigned>(sig), 0);
  o.put("\n");
  uintptr_t ip = 0, sp = 0, fp = 0;
#if defined(__x86_64__)
  const auto* uc = static_cast<const ucontext_t*>(ucv);
  const greg_t* g = uc->uc_mcontext.gregs;
  ip = static_cast<uintptr_t>(g[REG_RIP]);
  sp = static_cast<uintptr_t>(g[REG_RSP]);
  fp = static_cast<uintptr_t>(g[REG_RBP]);
#elif defined(__i386__)
  const auto* uc = static_cast<const ucontext_t*>(ucv);
  const greg_t* g = uc->uc_mcontext.gregs;
  ip = static_cast<uintptr_t>(g[REG_EIP]);
  sp = static_cast<uintptr_t>(g[REG_ESP]);
  fp = static_cast<uintptr_t>(g[REG_EBP]);
#else
  (void)ucv;
#endif
  // The faulting instruction address, made module-relative when it lies inside the program. It
  // stays 0 on architectures whose registers are not read.
  o.hex(relative(ip), kWordWidth);
  o.put(" (");
  o.hex(static_cast<unsigned>(si->si_code), 8);
  o.put(", ");
  o.hex(reinterpret_cast<uintptr_t>(si->si_addr), kWordWidth);
  o.put(")\n");

  o.put("----------------\n");
#if defined(__x86_64__)
  static const int rows[][4] = {{REG_RAX, REG_RBX, REG_RCX, REG_RDX},
                                {REG_RSI, REG_RDI, REG_RBP, REG_RSP},
                                {REG_R8, REG_R9, REG_R10, REG_R11},
                                {REG_R12, REG_R13, REG_R14, REG_R15},
                                {REG_RIP, REG_EFL, REG_CSGSFS, REG_ERR}};
  for (const auto& row : rows) {
    for (int i = 0; i < 4; ++i) {
      o.hex(static_cast<unsigned long long>(g[row[i]]), 16);
      o.put(i == 3 ? "\n" : "  ");
    }
  }
#elif defined(__i386__)
  static const int rows[][8] = {
      {REG_EAX, REG_EBX, REG_ECX, REG_EDX, REG_ESI, REG_EDI, REG_EBP, REG_ESP},
      {REG_CS, REG_SS, REG_DS, REG_ES, REG_FS, REG_GS, REG_EFL, REG_EIP}};
  for (const auto& row : rows) {
    for (int i = 0; i < 8; ++i) {
      o.hex(static_cast<unsigned>(g[row[i]]), 8);
      o.put(i == 7 ? "\n" : "  ");
    }
  }
#endif

  // The walk stays inside the faulting thread's stack.
  uintptr_t limit = (t_stackNoted && sp >= t_stackLo && sp < t_stackHi) ? t_stackHi : 0;
  o.put("----------------\n");
  int count = 0;
  uintptr_t prev = 0;
  // Follows saved frame pointers: frame[0] is the caller's frame pointer and frame[1] is the
  // return address. fp must rise strictly, stay aligned and leave two words below the stack top,
  // so a corrupt or cyclic chain ends the walk instead of reading outside the stack.
  while (limit != 0 && fp >= sp && fp + 2 * sizeof(uintptr_t) <= limit && fp > prev &&
         fp % sizeof(uintptr_t) == 0 && count < kMaxStackWords) {
    const uintptr_t* frame = reinterpret_cast<const uintptr_t*>(fp);
    o.hex(relative(frame[1]), kWordWidth);
    o.put(++count % 8 == 0 ? "\n" : "  ");
    prev = fp;
    fp = frame[0];
  }
  // Ends a partial row of eight.
  if (count % 8 != 0) o.put("\n");

  o.put("----------------\n");
  count = 0;
  if (limit != 0) {
    // Dumps raw words upward from the aligned stack pointer to the stack top.
    for (uintptr_t a = sp & ~(sizeof(uintptr_t) - 1);
         a + sizeof(uintptr_t) <= limit && count < kMaxStackWords; a += sizeof(uintptr_t)) {
      o.hex(*reinterpret_cast<const uintptr_t*>(a), kWordWidth);
      o.put(++count % 8 == 0 ? "\n" : "  ");
    }
  }
  if (count % 8 != 0) o.put("\n");
  o.put("----------------\n");
  o.flush();
  // A log file is fsynced so the dump reaches the disk before the process dies; stderr is not.
  if (fd != 2) ::fsync(fd);

  // End the program with the signal's own status.
  struct sigaction dfl {};
  // Restores the default action so the re-raised signal ends the process with that signal's
  // status.
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // The signal stays blocked while its own handler runs, so raise only leaves it pending and
  // unblocking delivers it. _exit(255) runs only if the signal does not end the process.
  raise(sig);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  _exit(255);
}

}  // namespace

namespace exc_internal {

// The flag is set before the query, so a failed query is never retried and leaves the bounds at 0.
void noteThreadStack() {
  if (t_stackNoted) return;
  t_stackNoted = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0) {
    t_stackLo = reinterpret_cast<uintptr_t>(addr);
    t_stackHi = t_stackLo + size;
  }
  pthread_attr_destroy(&attr);
}

void prepareAltStack() {
  // Does nothing before ExcInstallFilter or when the thread already has its stack. SA_ONSTACK
  // needs this stack so that a fault caused by a stack overflow can still run the handler.
  if (!g_filterInstalled.load() || t_altStack) return;
  // Lives as long as the thread may fault; a few kilobytes per thread are not worth tracking.
  void* mem = std::malloc(kAltStackSize);
  if (mem == nullptr) return;
  stack_t ss{};
  ss.ss_sp = mem;
  ss.ss_size = kAltStackSize;
  // On failure the memory is freed and the flag stays false, so a later call tries again.
  if (sigaltstack(&ss, nullptr) == 0) t_altStack = true;
  else std::free(mem);
}

}  // namespace exc_internal

// The module range and the caller's stack bounds are recorded first. g_filterInstalled is set
// before prepareAltStack, which checks it. SA_RESETHAND makes a fault inside the handler take the
// default action. The function returns ERR_OS at the first sigaction failure, leaving signals
// installed before it in place.
int ExcInstallFilter() {
  dl_iterate_phdr(findMainModule, nullptr);
  exc_internal::noteThreadStack();
  g_filterInstalled.store(true);
  exc_internal::prepareAltStack();
  struct sigaction sa {};
  sa.sa_sigaction = dumpHandler;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    if (sigaction(sig, &sa, nullptr) != 0) return ERR_OS;
  }
  return 0;
}

void ExcStaticInit() {
  ExcCpuInfo info{};
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // Leaf 0 returns the highest leaf in a and the vendor string in b, d, c order. Leaf 1 is queried
  // only for "GenuineIntel".
  if (__get_cpuid(0, &a, &b, &c, &d) != 0 && a >= 1) {
    char vendor[13];
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
    vendor[12] = '\0';
    bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
    if (intel && __get_cpuid(1, &a, &b, &c, &d) != 0) {
      // Family is bits 8–11 and model is bits 4–7 of leaf 1's a, without the extended fields. Flag
      // 1 copies bit 23 of d, and flags 2 and 4 depend only on family 6 and the model.
      info.family = (a >> 8) & 0xF;
      info.model = (a >> 4) & 0xF;
      if ((d >> 23) & 1) info.flags |= 1;
      if (info.family == 6 && info.model >= 3) info.flags |= 2;
      if (info.family == 6 && info.model == 7) info.flags |= 4;
    }
  }
#endif
  // Filled on every architecture. The struct is published to g_cpu in one assignment, and ExcCpu
  // returns it.
  info.pageSize = sysconf(_SC_PAGESIZE);
  info.processors = sysconf(_SC_NPROCESSORS_ONLN);
  g_cpu = info;
}

const ExcCpuInfo& ExcCpu() { return g_cpu; }
