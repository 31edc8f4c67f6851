// Ready-made source callbacks: script files, and texts held in memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "lib/exc/exc.h"
#include "lib/fio/fio.h"
#include "lib/lex/lex.h"
#include "platform/path.h"

namespace {

// A script file is read whole when it opens, and only as far as the size it had then: a file that
// grows while it is read (or claims no size, as under /proc) cannot keep the compile reading.
struct FileText {
  std::string text;
  size_t position = 0;
};

// Only a regular file is a script: a FIFO, a device or a folder is refused as not openable.
void* fileOpen(const char* path, void*) {
  uint64_t size = 0;
  const int fd = kv::fileOpenRegular(path, &size);
  if (fd < 0) return nullptr;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  if (size > SIZE_MAX / 2) EXC_THROW(ERR_NOMEM);
  auto* f = new (std::nothrow) FileText;
  if (f == nullptr) EXC_THROW(ERR_NOMEM);
  std::unique_ptr<FileText> owned(f);
  try {
    f->text.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    EXC_THROW(ERR_NOMEM);
  }
  size_t done = 0;
  while (done < f->text.size()) {
    const ssize_t r = ::read(fd, f->text.data() + done, f->text.size() - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) EXC_THROW(ERR_READ);
    if (r == 0) break;  // it became shorter: what is there is the script
    done += static_cast<size_t>(r);
  }
  f->text.resize(done);
  return owned.release();
}
void fileClose(void* handle, void*) { delete static_cast<FileText*>(handle); }
long fileReadLine(void* handle, std::string& line, void*) {
  auto* f = static_cast<FileText*>(handle);
  return textReadLine(f->text, f->position, line);
}

struct MemHandle {
  std::string_view text;
  size_t position;
};

void* memOpen(const char* path, void* user) {
  const auto* files = static_cast<const LexMemFiles*>(user);
  if (path == nullptr || files == nullptr) return nullptr;
  for (const LexMemFile& f : files->files)
    if (f.path != nullptr && std::strcmp(f.path, path) == 0) return new MemHandle{f.text, 0};
  return nullptr;
}
void memClose(void* handle, void*) { delete static_cast<MemHandle*>(handle); }
long memReadLine(void* handle, std::string& line, void*) {
  auto* h = static_cast<MemHandle*>(handle);
  return textReadLine(h->text, h->position, line);
}

}  // namespace

std::string lexFileUnreadable(const char* path) {
  std::string real;
  if (path == nullptr || kv::pathResolve(path, real) != kv::PATH_OK) return std::strerror(ENOENT);
  int fd;
  do {
    fd = ::open(real.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  const int err = ::fstat(fd, &st) != 0 ? errno : 0;
  ::close(fd);
  if (err != 0) return std::strerror(err);
  if (S_ISDIR(st.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(st.st_mode)) return "Not a regular file";
  return "";
}

LexSource lexFileSource() {
  return LexSource{fileOpen, fileClose, fileReadLine, nullptr, nullptr, nullptr, nullptr};
}

LexSource lexMemSource(const LexMemFiles* files) {
  return LexSource{memOpen, memClose, memReadLine, nullptr, nullptr, nullptr,
                   const_cast<LexMemFiles*>(files)};
}
