// A child process that works on a database while the test watches it: it reports numbers (the
// ops counted at each flush) through a pipe, and the test kills it or waits for it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace killtest {

struct Child {
  pid_t pid = -1;
  int fd = -1;  // read end of the reports
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (fd >= 0) close(fd);
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Reads one report; false at the end of the pipe.
  bool report(int* n) { return read(fd, n, sizeof *n) == static_cast<ssize_t>(sizeof *n); }
  // Kills it after `us` microseconds (0: at once) and collects the last count it reported.
  void killAfter(int us, int* last) {
    if (us > 0) usleep(static_cast<useconds_t>(us));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    for (int n; report(&n);) *last = n;
  }
  // Waits for it to end by itself; returns its wait status.
  int wait(int* last) {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    for (int n; report(&n);) *last = n;
    return status;
  }
};

// Runs `body(reportFd)` in a child that never returns into the test.
template <class F>
void start(Child& c, F&& body) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  c.pid = fork();
  ASSERT_GE(c.pid, 0);
  if (c.pid == 0) {
    close(p[0]);
    body(p[1]);
    _exit(0);
  }
  close(p[1]);
  c.fd = p[0];
}

// Sends one report from the child.
inline void say(int fd, int n) {
  if (write(fd, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(6);
}

}  // namespace killtest
