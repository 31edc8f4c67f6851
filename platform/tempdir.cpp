#include "platform/tempdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace kv {

namespace {

std::mutex g_lock;
std::string g_dir;         // with its trailing '/'
pid_t g_owner = 0;         // the process that made it
int g_lockFd = -1;         // the folder's lock file, held while the process lives
bool g_exitHook = false;
std::atomic<unsigned long> g_counter{0};

constexpr char kLockName[] = ".lock";

std::string tempRoot() {
  const char* root = std::getenv("TMPDIR");
  std::string base = root != nullptr && root[0] != '\0' ? root : "/tmp";
  if (base.back() != '/') base += '/';
  return base;
}

// The pid in a folder name of ours, "kv-<pid>-" and six letters or digits; 0 for other names.
pid_t pidOfName(const std::string& name) {
  if (name.rfind("kv-", 0) != 0) return 0;
  size_t at = 3;
  unsigned long pid = 0;
  while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at < 3 + 10)
    pid = pid * 10 + static_cast<unsigned long>(name[at++] - '0');
  if (at == 3 || at >= name.size() || name[at] != '-' || name.size() != at + 1 + 6) return 0;
  for (size_t i = at + 1; i < name.size(); ++i)
    if (std::isalnum(static_cast<unsigned char>(name[i])) == 0) return 0;
  return pid > 0 && pid <= 0x7fffffffUL ? static_cast<pid_t>(pid) : 0;
}

void removeLocked() {
  if (g_dir.empty()) return;
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = -1;
  // A child that was forked and exits must not take the parent's folder with it.
  if (g_owner == ::getpid()) {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  }
  g_dir.clear();
}

void removeAtExit() {
  std::lock_guard<std::mutex> hold(g_lock);
  removeLocked();
}

}  // namespace

std::string privateTempDir(int* err) {
  if (err != nullptr) *err = 0;
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_dir.empty()) return g_dir;
  // The name shows the process, and a lock held while it lives tells a sweep at the next start
  // that the folder is still in use (even where its pid means another process).
  std::string pattern = tempRoot() + "kv-" + std::to_string(::getpid()) + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    if (err != nullptr) *err = errno;
    return std::string();
  }
  g_dir = std::string(name.data()) + "/";
  g_owner = ::getpid();
  g_lockFd = ::open((g_dir + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (g_lockFd >= 0 && ::flock(g_lockFd, LOCK_EX | LOCK_NB) != 0) {
    ::close(g_lockFd);
    g_lockFd = -1;
  }
  if (!g_exitHook) {
    std::atexit(removeAtExit);
    g_exitHook = true;
  }
  return g_dir;
}

std::string privateTempName(const char* prefix, int* err) {
  std::string dir = privateTempDir(err);
  if (dir.empty()) return dir;
  return dir + (prefix != nullptr ? prefix : "") + std::to_string(++g_counter);
}

std::string privateTempFile(const char* prefix, const char* extension, int* err) {
  // The counter makes every name new; O_EXCL still refuses to take over a file that is there.
  for (int tries = 0; tries < 100; ++tries) {
    std::string path = privateTempName(prefix, err);
    if (path.empty()) return path;
    if (extension != nullptr) path += extension;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST) {
      if (err != nullptr) *err = errno;
      return std::string();
    }
  }
  if (err != nullptr) *err = EEXIST;
  return std::string();
}

int privateTempSweep(const std::string& root) {
  std::string base = root.empty() ? tempRoot() : root;
  if (base.back() != '/') base += '/';
  DIR* d = ::opendir(base.c_str());
  if (d == nullptr) return 0;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
  ::closedir(d);
  int removed = 0;
  for (const std::string& name : names) {
    const pid_t pid = pidOfName(name);
    if (pid == 0 || pid == ::getpid()) continue;
    const std::string path = base + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
      continue;
    // A process that is there (ours or, refusing the signal, another user's) keeps its folder.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    // Its lock still held: a live process whose pid we do not see.
    int fd = ::open((path + "/" + kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
      ::close(fd);
      if (held) continue;
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (!ec) ++removed;
  }
  return removed;
}

void privateTempRemove() {
  std::lock_guard<std::mutex> hold(g_lock);
  removeLocked();
}

}  // namespace kv
