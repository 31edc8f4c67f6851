#include "platform/filereplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/filesync.h"

namespace kv {

namespace {

// The process's umask without changing it (setting and restoring it would race other threads).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

// 0 when a new file may take the name: nothing is there, or a regular file or a link is (a link is
// replaced, never followed). A pipe, a device or a socket is never renamed over, and a folder
// cannot be: the errno that says why.
int nameTakeable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return 0;
  return S_ISDIR(st.st_mode) ? EISDIR : EACCES;
}

}  // namespace

int fileRenameOver(const std::string& temp, const std::string& target, bool* renamed) {
  if (renamed != nullptr) *renamed = false;
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
  if (renamed != nullptr) *renamed = true;
  std::string folder = folderOf(target);
  fileNoteNames(folder);
  return folderSync(folder);
}

int fileCreateFresh(const std::string& path, mode_t mode, const std::string& tempBase) {
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  if (int err = nameTakeable(path); err != 0) {
    errno = err;
    return -1;
  }
  std::string pattern = (tempBase.empty() ? path + "." : tempBase) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return -1;
  fileNoteNames(folderOf(path));
  int err = 0;
  if (::fchmod(fd, mode & ~currentUmask() & 07777) != 0)
    err = errno;
  // Looked at again just before the rename: what came in meanwhile is not replaced either.
  else if ((err = nameTakeable(path)) == 0 && ::rename(name.data(), path.c_str()) != 0)
    err = errno;
  if (err != 0) {
    ::close(fd);
    ::unlink(name.data());
    errno = err;
    return -1;
  }
  return fd;
}

int fileOpenAppendOwn(const std::string& path, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      // A pipe or a device is never appended to, nor replaced.
      ::close(fd);
      errno = EACCES;
      return -1;
    }
    if (st.st_nlink == 1) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    ::close(fd);
  } else if (errno != ENOENT && errno != ELOOP) {
    return -1;
  }
  fd = fileCreateFresh(path, mode);
  if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
  return fd;
}

FileReplace::~FileReplace() { discard(); }

void FileReplace::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  written_ = 0;
  if (!temp_.empty() && ::unlink(temp_.c_str()) == 0) fileNoteNames(folderOf(temp_));
  temp_.clear();
}

int FileReplace::open(const std::string& target, mode_t newMode, bool withUmask) {
  discard();
  target_ = target;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr); real != nullptr) {
      target_ = real;
      std::free(real);
    }
  }
  if (::stat(target_.c_str(), &st) == 0)
    mode_ = st.st_mode & 07777;
  else
    mode_ = withUmask ? newMode & ~currentUmask() : newMode;
  std::string pattern = target_ + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) return errno;
  temp_ = name.data();
  fileNoteNames(folderOf(temp_));
  return 0;
}

int FileReplace::write(const void* data, size_t size) {
  if (fd_ < 0) return EBADF;
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    fileNoteWrite(fd_, written_, static_cast<uint64_t>(n));
    written_ += static_cast<uint64_t>(n);
    p += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

int FileReplace::commit(bool* renamed) {
  if (renamed != nullptr) *renamed = false;
  if (fd_ < 0) return EBADF;
  // The whole new file, its permission bits included, is on the disk before its name replaces
  // the old one; then the folder makes the rename last.
  int err = ::fchmod(fd_, mode_) != 0 ? errno : fileSync(fd_, true);
  if (::close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err != 0) return err;  // the destructor removes the temporary
  bool done = false;
  err = fileRenameOver(temp_, target_, &done);
  // Once renamed, the temporary's name is the target's: it must not be removed.
  if (done) temp_.clear();
  if (renamed != nullptr) *renamed = done;
  return err;
}

}  // namespace kv
