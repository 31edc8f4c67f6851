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

// A named pipe that a program reads its script from, so that a test decides when each line
// arrives.
class Fifo {
 public:
  explicit Fifo(const std::string& path);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  // Opens the writing end once the program has opened the reading end.
  bool open();
  // Writes all of it (a failure fails the test).
  void write(const std::string& s);
  void close();

 private:
  std::string path_;
  int fd_ = -1;
};

// Waits (a bounded number of rounds) until the file exists.
bool waitFor(const std::string& path);
// Waits until the process sleeps (for example, for the next line of its script).
bool waitAsleep(int pid);

}  // namespace kvtest
