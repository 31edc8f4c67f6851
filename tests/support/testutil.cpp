#include "tests/support/testutil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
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
  if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK | X_OK) == 0)
    return "/dev/shm";
  return "/tmp";
}

}  // namespace

TempDir::TempDir() {
  std::string tmpl = tempBase() + "/kvtest-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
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

Fifo::Fifo(const std::string& path) : path_(path) {
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
}

Fifo::~Fifo() {
  if (fd_ >= 0) ::close(fd_);
}

bool Fifo::open() {
  for (int i = 0; i < 2000 && fd_ < 0; ++i) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) ::usleep(5000);
  }
  if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);
  return fd_ >= 0;
}

void Fifo::write(const std::string& s) {
  ASSERT_EQ(::write(fd_, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

void Fifo::close() {
  ::close(fd_);
  fd_ = -1;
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
    size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
    ::usleep(5000);
  }
  return false;
}

}  // namespace kvtest
