#include "platform/tempdir.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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
bool g_exitHook = false;
std::atomic<unsigned long> g_counter{0};

void removeLocked() {
  if (g_dir.empty()) return;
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
  const char* root = std::getenv("TMPDIR");
  std::string base = root != nullptr && root[0] != '\0' ? root : "/tmp";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "kv-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (::mkdtemp(name.data()) == nullptr) {
    if (err != nullptr) *err = errno;
    return std::string();
  }
  g_dir = std::string(name.data()) + "/";
  g_owner = ::getpid();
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

void privateTempRemove() {
  std::lock_guard<std::mutex> hold(g_lock);
  removeLocked();
}

}  // namespace kv
