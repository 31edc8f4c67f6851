#include "platform/spawn.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <system_error>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace kv {

namespace {

// The file actions' owner, so that every path out destroys them.
struct FileActions {
  posix_spawn_file_actions_t a;
  int err;
  FileActions() { err = posix_spawn_file_actions_init(&a); }
  ~FileActions() {
    if (err == 0) posix_spawn_file_actions_destroy(&a);
  }
};

void readToEnd(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
}

}  // namespace

int spawnProcess(SpawnRequest request, pid_t* pid) {
  if (request.argv.empty() || request.argv[0].empty()) return ENOENT;
  std::vector<int> keep;
  for (int fd : request.inherit)
    if (fd > 2) keep.push_back(fd);
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());

  FileActions fa;
  if (fa.err != 0) return fa.err;
  // A dup2 onto itself clears the close-on-exec flag in the child only.
  for (int fd : keep)
    if (int e = posix_spawn_file_actions_adddup2(&fa.a, fd, fd); e != 0) return e;
  // Everything above the standard streams that the child is not given is closed in it, so that
  // it holds no file or lock of ours.
  int next = 3;
  for (int fd : keep) {
    for (int f = next; f < fd; ++f)
      if (int e = posix_spawn_file_actions_addclose(&fa.a, f); e != 0) return e;
    next = fd + 1;
  }
  if (int e = posix_spawn_file_actions_addclosefrom_np(&fa.a, next); e != 0) return e;
  if (!request.dir.empty())
    if (int e = posix_spawn_file_actions_addchdir_np(&fa.a, request.dir.c_str()); e != 0) return e;

  std::vector<char*> argv;
  for (std::string& s : request.argv) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  if (int e = posix_spawn(&child, request.argv[0].c_str(), &fa.a, nullptr, argv.data(), environ);
      e != 0)
    return e;
  if (pid != nullptr) *pid = child;

  auto wait = [req = std::move(request), child]() mutable {
    SpawnExit out;
    if (req.collect >= 0) {
      readToEnd(req.collect, out.collected);
      ::close(req.collect);
    }
    int st = 0;
    pid_t r;
    do {
      r = ::waitpid(child, &st, 0);
    } while (r < 0 && errno == EINTR);
    if (r == child) {
      if (WIFEXITED(st)) out.status = WEXITSTATUS(st);
      if (WIFSIGNALED(st)) out.signal = WTERMSIG(st);
    }
    if (!req.onExit) return;
    if (req.post)
      req.post([fn = std::move(req.onExit), out = std::move(out)] { fn(out); });
    else
      req.onExit(out);
  };
  auto job = std::make_shared<decltype(wait)>(std::move(wait));
  try {
    std::thread([job] { (*job)(); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: wait here rather than leave the child without anyone to reap it.
    (*job)();
  }
  return 0;
}

}  // namespace kv
