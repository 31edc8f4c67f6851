// Helpers shared by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// A fresh folder under TMPDIR (by default /dev/shm where there is one, else /tmp), removed with
// everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs the rest of the scope in another working folder and goes back to the one before at its end.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& path);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::string back_;
};

std::string readFile(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

// Replaces every run of hexadecimal digits of the given length (exactly) with "X"s; for masking
// addresses in logs.
std::string maskHex(const std::string& text, size_t digits);

// Source tree path of a test fixture.
std::string sourcePath(const std::string& relative);

// A pipe whose buffer is already full: a program that writes to fds[1] waits until someone reads.
bool fullPipe(int fds[2]);

// A program that a test runs (a derived class forks it and sets pid_): how it ends. A program
// never waited for is killed when this goes.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  int pid() const { return pid_; }
  // Whether it has ended (without waiting).
  bool ended();
  // Whether it ends within a few seconds.
  bool endsSoon();
  // Stops it where it is (SIGSTOP): false when it had already ended.
  bool stop();
  void resume();
  // Waits for it to end: the status waitpid gives.
  int wait();

 protected:
  int pid_ = -1;

 private:
  int status_ = 0;
  bool waited_ = false;
};

// Waits (a bounded number of rounds) until the file exists.
bool waitFor(const std::string& path);
// Waits until the process sleeps (for example, in a write nobody reads).
bool waitAsleep(int pid);

}  // namespace kvtest
