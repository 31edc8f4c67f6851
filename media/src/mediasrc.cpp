// Byte sources, the one place media files are named and opened, and the whole-file reader.
#include "media/src/mediasrc.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "lib/mem/mem.h"
#include "platform/path.h"

size_t mediaSrcRead(MediaSrc* s, void* buffer, size_t n) {
  uint64_t left = mediaSrcLeft(*s);
  size_t k = left < n ? static_cast<size_t>(left) : n;
  if (k > 0) std::memcpy(buffer, s->data + s->pos, k);
  s->pos += k;
  return k;
}

std::string mediaOpenPath(const char* path) {
  if (path == nullptr) return std::string();
  // Names from scripts may use `\` and another letter case than the file on disk; when nothing
  // matches, the name as given reaches the open call, which reports it.
  std::string found;
  return kv::pathResolve(path, found) == kv::PATH_OK ? found : std::string(path);
}

MediaFile::MediaFile(const char* path, int openCode) {
  std::string name = mediaOpenPath(path);
  // The file map's open would wait on a FIFO for ever; only a regular file is a picture.
  int code = 0;
  const int probe = kv::fileOpenRegular(name.c_str(), nullptr, &code);
  if (probe < 0) EXC_THROW(openCode != 0 ? openCode : code);
  ::close(probe);
  FMap fm;
  if (openCode == 0) {
    if (fmapOpen(&fm, name.c_str(), FMAP_UNMAPPED) == nullptr) EXC_THROW(ERR_OPEN);
  } else {
    int code = excRun([&] { fmapOpen(&fm, name.c_str(), FMAP_UNMAPPED); });
    if (code != 0) EXC_THROW(openCode);
  }
  FMapPtr open(&fm);  // closed once read, whatever the read raises
  if (fm.mappedSize > SIZE_MAX / 2) EXC_THROW(ERR_NOMEM);
  size_ = static_cast<size_t>(fm.mappedSize);
  bytes_.reset(static_cast<unsigned char*>(memAlloc(size_)));
  fmapRead(&fm, 0, bytes_.get(), size_);
}

namespace {

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void* ReadAllFile(const char* path, size_t* size) {
  return excGuard(EXC_HERE, "ReadAllFile", [&]() -> void* {
    std::string name = mediaOpenPath(path);
    Fd f;
    uint64_t length = 0;
    // Never a FIFO or a device: their open or read could wait for ever.
    f.fd = kv::fileOpenRegular(name.c_str(), &length);
    if (f.fd < 0) EXC_THROW(ERR_OPEN);
    if (length > SIZE_MAX / 2) EXC_THROW(ERR_IO);
    size_t n = static_cast<size_t>(length);
    MemPtr<unsigned char> block(static_cast<unsigned char*>(memAllocClear(n)));
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::read(f.fd, block.get() + done, n - done);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) EXC_THROW(ERR_READ);
      done += static_cast<size_t>(r);
    }
    if (size != nullptr) *size = n;
    return block.release();
  });
}
