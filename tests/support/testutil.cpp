/*
 * Test helpers built on POSIX and Linux proc files: scoped temporary folders and working folders,
 * whole-file reads and writes, hex masking for logs, a pipe filled to capacity, and control of a
 * forked child through signals and waitpid. The polling helpers sleep 5 ms a round and give up
 * after a fixed count. childLimit narrows what an exec'd program may do, and canLimitPermissions
 * tells beforehand whether that can work.
 */
#include "tests/support/testutil.h"

#include "tests/support/childlimit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace kvtest {

namespace {

// TMPDIR when set; else a memory file system when there is one. Only the power-cut tests care
// whether a sync reaches a disk, and they follow the syncs themselves: elsewhere a sync to a
// real disk would only make the tests slow.
std::string tempBase() {
  const char* base = std::getenv("TMPDIR");
  if (base != nullptr && *base != '\0') return base;
  struct stat st {};
  // /dev/shm is taken only when it is a folder that this process may write into and search.
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  return "/tmp";
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = tempBase() + "/kvtest-XXXXXX";
  // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy; the
  // folder it makes has mode 0700.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors are swallowed so that the destructor never throws.
  std::filesystem::remove_all(path_, ec);
}

// back_ is captured before the body moves; a missing path throws, and then no destructor runs to
// move back.
ScopedCwd::ScopedCwd(const std::string& path) : back_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(path);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ignored;
  std::filesystem::current_path(back_, ignored);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string maskHex(const std::string& text, size_t digits) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
    // A run counts only when no letter or digit touches either end: with 8 digits, "at 7ffe1234,"
    // becomes "at XXXXXXXX,", while "deadbeef1" (9 digits) and "0x7ffe1234" (the x touches it)
    // stay unchanged.
    bool bounded = (i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]))) &&
                   (j == text.size() || !std::isalnum(static_cast<unsigned char>(text[j])));
    if (j - i == digits && bounded) {
      out.append(digits, 'X');
      i = j;
    } else if (j > i) {
      out.append(text, i, j - i);
      i = j;
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string sourcePath(const std::string& relative) {
  return std::string(KV_SOURCE_DIR) + "/" + relative;
}

bool fullPipe(int fds[2]) {
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
  // Byte by byte at the end, so that not even a short write finds room.
  char chunk[4096] = {};
  // A non-blocking 4096-byte write fails with EAGAIN once less than that is free; the byte loop
  // then takes the rest.
  while (::write(fds[1], chunk, sizeof chunk) > 0) {
  }
  while (::write(fds[1], chunk, 1) > 0) {
  }
  // Only EAGAIN from the last write means full; afterwards the descriptor is made blocking again,
  // so a writer waits instead of failing.
  const bool full = errno == EAGAIN;
  ::fcntl(fds[1], F_SETFL, 0);
  return full;
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !waited_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ChildProcess::ended() {
  // WNOHANG gives 0 while the child runs; once it is reaped, waited_ stops further waitpid calls.
  if (!waited_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) waited_ = true;
  return waited_;
}

bool ChildProcess::endsSoon() {
  // 1000 rounds of 5 ms: about five seconds.
  for (int i = 0; i < 1000 && !ended(); ++i) ::usleep(5000);
  return ended();
}

bool ChildProcess::stop() {
  ::kill(pid_, SIGSTOP);
  for (;;) {
    const pid_t r = ::waitpid(pid_, &status_, WUNTRACED);
    if (r == pid_) {
      // WUNTRACED reports a stop or an end; an end, as when the child exited first, counts as
      // waited.
      waited_ = !WIFSTOPPED(status_);
      return !waited_;
    }
    if (r < 0 && errno != EINTR) return false;
  }
}

void ChildProcess::resume() { ::kill(pid_, SIGCONT); }

int ChildProcess::wait() {
  while (!waited_) {
    if (::waitpid(pid_, &status_, 0) == pid_) waited_ = true;
    else if (errno != EINTR) break;
  }
  return status_;
}

bool waitFor(const std::string& path) {
  for (int i = 0; i < 2000; ++i) {
    if (fileExists(path)) return true;
    ::usleep(5000);
  }
  return false;
}

bool waitAsleep(int pid) {
  for (int i = 0; i < 2000; ++i) {
    std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The state letter follows ") " after the command name, which may itself hold ')' or spaces,
    // hence the last ')'.
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
    ::usleep(5000);
  }
  return false;
}

bool childLimit(bool permissions, long fileLimit) {
  // Dropping from the bounding set needs CAP_SETPCAP; a non-root process has no such capabilities
  // to drop.
  if (permissions && ::geteuid() == 0) {
    // Dropped from the bounding set, the capabilities are gone from the program exec starts.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  }
  if (fileLimit >= 0) {
    // Soft and hard limits are set alike, so they cannot be raised; with SIGXFSZ ignored, a write
    // past the limit fails with EFBIG instead of killing.
    const rlimit limit{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
    if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
  }
  return true;
}

bool canLimitPermissions() {
  if (::geteuid() != 0) return true;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("CapEff:", 0) == 0)
      return ((std::stoull(line.substr(7), nullptr, 16) >> CAP_SETPCAP) & 1) != 0;
  return false;
}

}  // namespace kvtest
