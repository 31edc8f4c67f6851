#include "lib/fmm/fmap.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "lib/exc/exc.h"
#include "lib/fmm/fmjournal.h"
#include "lib/mem/mem.h"
#include "platform/bytes.h"
#include "platform/filereplace.h"
#include "platform/filesync.h"
#include "platform/syserr.h"

namespace {

// Gives the unnamed file `fd` the name `name`: -1 with errno (EEXIST when it is taken).
int linkUnnamed(int fd, const std::string& name) {
  if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno == EEXIST) return -1;
  // Without the right to link by descriptor, through its name under /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
}

}  // namespace

namespace fmap_internal {

std::string tempName(const std::string& of, int slot) {
  char digits[3] = {static_cast<char>('0' + slot / 10 % 10), static_cast<char>('0' + slot % 10), 0};
  return of + kTempTag + digits;
}

namespace {
bool g_unnamedTemps = true;
}  // namespace

void setUnnamedTemps(bool on) { g_unnamedTemps = on; }

FolderLock::FolderLock(const std::string& path, bool exclusive) {
  fd_ = ::open(kv::folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // One who clears up holds the folder for a few calls that never wait.
  constexpr int kTries = 2000;
  for (int i = 0;; ++i) {
    if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK) return;
    if (exclusive || i >= kTries) {
      busy_ = true;
      return;
    }
    ::usleep(500);
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

int createTemp(const std::string& of, mode_t mode, std::string* path) {
  const std::string folder = kv::folderOf(of);
  int fd = g_unnamedTemps ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode) : -1;
  if (!g_unnamedTemps) errno = EOPNOTSUPP;
  const bool unnamed = fd >= 0;
  if (unnamed && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  if (!unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  bool named = !unnamed;
  // Held while a file made under its name is not yet locked: whoever clears up removes an empty
  // temporary only under the folder's exclusive lock.
  std::optional<FolderLock> naming;
  for (int slot = 0; slot < kTempSlots; ++slot) {
    const std::string name = tempName(of, slot);
    if (!named) {
      if (linkUnnamed(fd, name) == 0) {
        kv::fileNoteNames(folder);
        *path = name;
        return fd;
      }
      if (errno == EEXIST) continue;
      // No way to name it here (no /proc): made under its name as below.
      ::close(fd);
      named = true;
    }
    if (!naming) {
      naming.emplace(of, false);
      if (naming->busy()) {
        errno = EWOULDBLOCK;
        return -1;
      }
    }
    // A file system without unnamed files: the name is there unlocked for a moment.
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    kv::fileNoteNames(folder);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(name.c_str());
      errno = err;
      return -1;
    }
    *path = name;
    return fd;
  }
  if (!named) ::close(fd);
  errno = EEXIST;
  return -1;
}

bool nameIsFile(const std::string& name, int fd) {
  struct stat named {}, held {};
  return ::lstat(name.c_str(), &named) == 0 && ::fstat(fd, &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

int renameOwnTemp(int fd, const std::string& temp, const std::string& to) {
  if (!nameIsFile(temp, fd)) {
    errno = ESTALE;
    return -1;
  }
  return ::rename(temp.c_str(), to.c_str());
}

void removeOwnTemp(int fd, const std::string& temp) {
  if (nameIsFile(temp, fd) && ::unlink(temp.c_str()) == 0) kv::fileNoteNames(kv::folderOf(temp));
}

}  // namespace fmap_internal

namespace {

uint64_t osPage() {
  static const uint64_t size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return size;
}

uint64_t roundUp(uint64_t v, uint64_t to) { return (v + to - 1) / to * to; }

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux 5.14
#endif

[[noreturn]] void throwSys(int err, const char* path = nullptr) {
  int code = path != nullptr ? kv::sysErrForPath(err, path) : kv::sysErrToCode(err);
  EXC_THROW(code != 0 ? code : ERR_OS);
}

// A file that writes ahead (FMap::writeAhead) starts the disk on its bytes in steps of this many,
// those further than the lag behind its end.
constexpr uint64_t kAheadStep = 4u << 20;
constexpr uint64_t kAheadLag = 1u << 20;

// Bytes a write-behind map gathers before it sends them. The last few bytes sent stay behind as
// well: the next record's header lands on them.
constexpr uint64_t kWriteBehind = 256u << 10;
constexpr uint64_t kWriteBehindKeep = 64;

void writeAt(int fd, const unsigned char* src, uint64_t length, uint64_t offset) {
  while (length > 0) {
    ssize_t r = pwrite(fd, src, static_cast<size_t>(length), static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throwSys(errno);
    if (r == 0) throwSys(EIO);
    kv::fileNoteWrite(fd, offset, static_cast<uint64_t>(r));
    src += r;
    length -= static_cast<uint64_t>(r);
    offset += static_cast<uint64_t>(r);
  }
}

uint64_t pendingEnd(const FMap* fm) { return fm->pendingAt + fm->pending.size(); }

// Sends the pending bytes not sent yet below `upTo` to the file, then forgets those below `keep`.
void sendPending(FMap* fm, uint64_t upTo, uint64_t keep) {
  const uint64_t end = pendingEnd(fm);
  upTo = std::min(upTo, end);
  const uint64_t from = fm->pendingSent;
  if (upTo > from) {
    writeAt(fm->fd, fm->pending.data() + (from - fm->pendingAt), upTo - from, from);
    fm->pendingSent = upTo;
  }
  keep = std::min(std::max(keep, fm->pendingAt), fm->pendingSent);
  if (keep >= end) {
    fm->pending.clear();
    fm->pendingAt = fm->pendingSent = 0;
  } else if (keep > fm->pendingAt) {
    fm->pending.erase(fm->pending.begin(),
                      fm->pending.begin() + static_cast<ptrdiff_t>(keep - fm->pendingAt));
    fm->pendingAt = keep;
  }
}

// Sends every pending byte and forgets them all.
void dropPending(FMap* fm) { sendPending(fm, UINT64_MAX, UINT64_MAX); }

// Takes a write into the pending bytes; false when it is to go through the view. The bytes start
// past everything written since the open and past the journal's committed part, so the file holds
// zeros under the part not sent yet, and a gap between them and a write beyond is zeros too.
bool writeBehind(FMap* fm, uint64_t offset, const void* src, uint64_t length) {
  const uint64_t end = offset + length;
  if (fmapInView(fm, src)) {
    // A copy out of the view itself reads what the view shows.
    dropPending(fm);
    return false;
  }
  if (fm->pending.empty()) {
    if (offset < fm->fresh || offset < fm->journalEnd) return false;
    fm->pendingAt = fm->pendingSent = offset;
    fm->pending.reserve(static_cast<size_t>(kWriteBehind + (4u << 10)));
  } else {
    if (end <= fm->pendingAt) return false;
    if (offset < fm->pendingAt || (offset > pendingEnd(fm) && pendingEnd(fm) < fm->fresh)) {
      dropPending(fm);
      return false;
    }
  }
  if (end > pendingEnd(fm)) fm->pending.resize(static_cast<size_t>(end - fm->pendingAt), 0);
  std::memcpy(fm->pending.data() + (offset - fm->pendingAt), src, static_cast<size_t>(length));
  fm->pendingSent = std::min(fm->pendingSent, offset);
  if (fm->pending.size() >= kWriteBehind) {
    uint64_t cut = (pendingEnd(fm) - kWriteBehindKeep) / osPage() * osPage();
    sendPending(fm, cut, cut);
  }
  return true;
}

// What an open has acquired so far; released unless handed over to the map.
struct Pending {
  int fd = -1;
  void* base = MAP_FAILED;
  uint64_t reserve = 0;
  FMap* owned = nullptr;
  char* path = nullptr;
  int64_t restoreLength = -1;  // a writable open that fails leaves the file as long as it found it
  ~Pending() {
    if (base != MAP_FAILED) munmap(base, reserve);
    if (fd >= 0 && restoreLength >= 0 && ftruncate(fd, restoreLength) == 0) kv::fileNoteSize(fd);
    if (fd >= 0) ::close(fd);
    memFree(path);
    delete owned;
  }
};

FMap* takeObject(FMap* fm, Pending& p) {
  if (fm == nullptr) {
    fm = new (std::nothrow) FMap;
    if (fm == nullptr) EXC_THROW(ERR_NOMEM);
    p.owned = fm;
  } else {
    *fm = FMap{};
  }
  return fm;
}

int openFile(const char* path, int oflags) {
  if (path == nullptr || *path == '\0') EXC_THROW(ERR_PARAM);
  int fd = fmap_internal::openRegular(path, oflags);
  if (fd < 0) throwSys(errno, path);
  return fd;
}

// Closes a descriptor unless it was handed over.
struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

void lockFile(int fd, int op) {
  while (flock(fd, op | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) EXC_THROW(ERR_SHARING);
    throwSys(errno);
  }
}

uint64_t fileLength(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) throwSys(errno);
  return static_cast<uint64_t>(st.st_size);
}

void* reserveRange(uint64_t size) {
  void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) EXC_THROW(ERR_NOMEM);
  return p;
}

// Gives the file real blocks up to `length`, so that touching the mapping can never fault.
void allocFile(int fd, uint64_t from, uint64_t length) {
  if (length <= from) return;
  int r;
  do {
    r = posix_fallocate(fd, static_cast<off_t>(from), static_cast<off_t>(length - from));
  } while (r == EINTR);
  if (r != 0) throwSys(r);
  kv::fileNoteSize(fd);
}

// Maps file pages into the reserved range up to `upTo` (a multiple of the page size).
void mapPages(FMap* fm, uint64_t upTo) {
  if (upTo <= fm->osMapped) return;
  int prot = PROT_READ | ((fm->flags & FMAP_WRITABLE) != 0 ? PROT_WRITE : 0);
  void* at = fm->view + fm->osMapped;
  size_t len = static_cast<size_t>(upTo - fm->osMapped);
  void* p = mmap(at, len, prot, MAP_SHARED | MAP_FIXED, fm->fd, static_cast<off_t>(fm->osMapped));
  if (p == MAP_FAILED) {
    int err = errno;
    // A failed fixed mapping may have dropped the reservation there: take it back.
    mmap(at, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    throwSys(err);
  }
  fm->osMapped = upTo;
}

void readHeaderCopy(FMap* fm) {
  uint64_t n = std::min<uint64_t>(32, fm->mappedSize);
  std::memset(fm->header, 0, sizeof fm->header);
  if (n == 0) return;
  if (fm->view != nullptr) {
    std::memcpy(fm->header, fm->view, static_cast<size_t>(n));
  } else {
    ssize_t r;
    do {
      r = pread(fm->fd, fm->header, static_cast<size_t>(n), 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) throwSys(errno);
  }
  fm->used = kv::getU32(fm->header + 8);
}

// Maps a writable file: reserves `reserve` bytes of address space and maps `mapSize` of them.
void mapWritable(FMap* fm, Pending& p, uint64_t mapSize, uint64_t reserve) {
  if (reserve == 0) reserve = FMAP_DEFAULT_RESERVE;
  reserve = roundUp(std::max(reserve, mapSize), osPage());
  if (mapSize > reserve) EXC_THROW(ERR_NOMEM);
  uint64_t len = fileLength(p.fd);
  p.restoreLength = static_cast<int64_t>(len);
  allocFile(p.fd, len, mapSize);
  p.base = reserveRange(reserve);
  p.reserve = reserve;
  fm->view = static_cast<unsigned char*>(p.base);
  fm->reserveSize = reserve;
  mapPages(fm, roundUp(mapSize, osPage()));
  fm->mappedSize = mapSize;
}

FMap* finish(FMap* fm, Pending& p, const char* path, uint32_t flags) {
  p.path = strDup(path);
  if ((flags & FMAP_LOCKED) != 0) {
    fm->mutex = new (std::nothrow) std::recursive_mutex;
    if (fm->mutex == nullptr) EXC_THROW(ERR_NOMEM);
    fm->flags |= FMAP_LOCKED;
  }
  if (p.owned != nullptr) fm->flags |= FMAP_OWNED;
  fm->path = p.path;
  fm->fd = p.fd;
  // Everything now belongs to the map.
  p.path = nullptr;
  p.fd = -1;
  p.restoreLength = -1;
  p.base = MAP_FAILED;
  p.owned = nullptr;
  return fm;
}

int readCode(FMap* fm, uint64_t offset, void* dst, uint64_t length) {
  if (fm == nullptr || !kv::rangeInside(offset, length, fm->mappedSize)) return ERR_EOF;
  if (fmapPendingOverlaps(fm, offset, std::max<uint64_t>(length, 1))) {
    int code = excRun([&] { fmap_internal::flushPending(fm); });
    if (code != 0) return code;
  }
  if ((fm->flags & FMAP_UNMAPPED) != 0) {
    if (dst == nullptr || length == 0) return 0;
    auto* out = static_cast<unsigned char*>(dst);
    uint64_t done = 0;
    while (done < length) {
      ssize_t r = pread(fm->fd, out + done, static_cast<size_t>(length - done),
                        static_cast<off_t>(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        int code = kv::sysErrToCode(errno);
        return code != 0 ? code : ERR_OS;
      }
      if (r == 0) return ERR_EOF;
      done += static_cast<uint64_t>(r);
    }
    return 0;
  }
  if (fm->view == nullptr) return ERR_NOTMAPPED;
  if (dst != nullptr && length != 0)
    std::memcpy(dst, fm->view + offset, static_cast<size_t>(length));
  return 0;
}

}  // namespace

namespace fmap_internal {

void grow(FMap* fm, uint64_t extra) {
  if ((fm->flags & FMAP_UNMAPPED) != 0 || (fm->flags & FMAP_WRITABLE) == 0)
    EXC_THROW(ERR_READONLY);
  if (fm->view == nullptr) EXC_THROW(ERR_NOTMAPPED);
  uint64_t want = fm->mappedSize + extra;
  if (want > fm->reserveSize) EXC_THROW(ERR_NOMEM);
  // On failure the old mapping stays as it was.
  allocFile(fm->fd, fm->mappedSize, want);
  fm->unsynced = true;
  uint64_t before = fm->osMapped;
  mapPages(fm, std::min(roundUp(want, osPage()), fm->reserveSize));
  // The new pages are there to be written: ready them for writing in one call rather than a
  // fault each (systems without the call just fault as before). A run of stores that gathers
  // its bytes fills them through the handle instead.
  if (!fm->behind) readyForWriting(fm, before, fm->osMapped);
  fm->mappedSize = want;
}

uint64_t pageSize() { return osPage(); }

void readyForWriting(FMap* fm, uint64_t from, uint64_t to) {
  to = std::min(to, fm->osMapped);
  if (to > from) madvise(fm->view + from, static_cast<size_t>(to - from), kPopulateWrite);
}

int openRegular(const char* path, int oflags) {
  // Without O_NONBLOCK, opening a pipe that nobody writes to waits for a writer forever.
  int fd;
  do {
    fd = ::open(path, oflags | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  int err = 0;
  if (fstat(fd, &st) != 0) err = errno;
  else if (!S_ISREG(st.st_mode)) err = EACCES;
  else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

namespace {

void saveRange(FMap* fm, uint64_t offset, uint64_t length, bool sync) {
  uint64_t end = std::min(offset + length, fm->journalEnd);
  uint64_t first = offset / osPage(), last = (end - 1) / osPage();
  for (uint64_t i = first; i <= last; ++i)
    if (((fm->journalBits[i >> 6] >> (i & 63)) & 1) == 0) {
      // The journal copies whole pages out of the view.
      if (fmapPendingOverlaps(fm, 0, roundUp(fm->journalEnd, osPage()))) dropPending(fm);
      journalSave(fm, i, sync);
    }
}

}  // namespace

void touch(FMap* fm, uint64_t offset, uint64_t length) {
  fm->unsynced = true;
  if (fm->journal == nullptr || length == 0 || offset >= fm->journalEnd) return;
  saveRange(fm, offset, length, true);
  // Pages saved ahead of this change reach the disk before it.
  if (journalSyncOwed(fm->journal)) journalSyncNow(fm->journal);
}

void pretouch(FMap* fm, uint64_t offset, uint64_t length) {
  if (fm->journal == nullptr || length == 0 || offset >= fm->journalEnd) return;
  saveRange(fm, offset, length, false);
}

void journalEnsureFor(FMap* fm, uint64_t bytes) {
  if (fm->journal != nullptr) journalEnsure(fm->journal, bytes);
}

void setUsed(FMap* fm, uint64_t used) {
  const uint64_t before = fm->used;
  fm->used = used;
  fm->unsynced = true;
  // A file that grows at its end (a heap's run of stores) has its bytes sent to the disk while
  // it grows, those well behind the end, so that the sync of the next checkpoint has few left
  // to wait for. Only a start: nothing waits here.
  if (fm->writeAhead && used > before && used >= fm->sentAhead + kAheadStep + kAheadLag) {
    uint64_t from = fm->sentAhead / osPage() * osPage();
    uint64_t to = (used - kAheadLag) / osPage() * osPage();
    if (to > from)
      sync_file_range(fm->fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
    fm->sentAhead = to;
  }
  kv::putU32(fm->header + 8, static_cast<uint32_t>(used));
  fm->flags |= FMAP_HDR_DIRTY;
  if ((fm->flags & FMAP_HDR_LIVE) != 0 && (fm->flags & FMAP_WRITABLE) != 0 &&
      fm->mappedSize >= 12) {
    touch(fm, 8, 4);
    kv::putU32(fm->view + 8, static_cast<uint32_t>(used));
  }
}

void write(FMap* fm, uint64_t offset, const void* src, uint64_t length) {
  if ((fm->flags & FMAP_UNMAPPED) != 0) EXC_THROW(ERR_READONLY);
  if (fm->view == nullptr) EXC_THROW(ERR_NOTMAPPED);
  if ((fm->flags & FMAP_WRITABLE) == 0) return;
  uint64_t end = offset + length;
  if (end < offset || end > fm->reserveSize) EXC_THROW(ERR_NOMEM);
  if (end > fm->mappedSize) {
    uint64_t extra = std::max<uint64_t>(end - fm->mappedSize, fm->growStep);
    extra = std::min(extra, fm->reserveSize - fm->mappedSize);
    grow(fm, extra);
  }
  fm->unsynced = true;
  if (src != nullptr && length != 0) {
    touch(fm, offset, length);
    bool taken = false;
    if (fm->behind)
      taken = writeBehind(fm, offset, src, length);
    else
      forgetPending(fm);
    if (!taken) std::memmove(fm->view + offset, src, static_cast<size_t>(length));
    fm->fresh = std::max(fm->fresh, end);
  }
  if (end > fm->used) setUsed(fm, end);
}

void sync(FMap* fm) {
  if ((fm->flags & FMAP_WRITABLE) == 0 || !fm->unsynced) return;
  forgetPending(fm);
  // The pages changed through the view are the file's own pages: the file's sync writes them.
  if (int err = kv::fileSync(fm->fd); err != 0) throwSys(err);
  fm->unsynced = false;
}

void flushPending(FMap* fm) {
  if (fm == nullptr || fm->pending.empty()) return;
  const uint64_t end = pendingEnd(fm);
  sendPending(fm, end, end - std::min(end, kWriteBehindKeep));
}

void forgetPending(FMap* fm) {
  if (fm != nullptr && !fm->pending.empty()) dropPending(fm);
}

const unsigned char* pendingBytes(FMap* fm, uint64_t offset, uint64_t length) {
  if (fm->pending.empty()) return nullptr;
  if (offset >= fm->pendingAt && offset + length <= pendingEnd(fm))
    return fm->pending.data() + (offset - fm->pendingAt);
  if (fmapPendingOverlaps(fm, offset, length)) flushPending(fm);
  return nullptr;
}

}  // namespace fmap_internal

FMap* fmapCreate(FMap* fm, const char* path, uint64_t mapSize, uint32_t growStep, uint32_t flags,
                 uint64_t reserve, int fd) {
  return excGuard(EXC_HERE, "fmapCreate", [&] {
    Pending p;
    p.fd = fd;
    fm = takeObject(fm, p);
    // Lock before cutting: a file someone else holds open is never truncated under them.
    if (fd < 0) p.fd = fmapLockedOpen(path, O_RDWR | O_CREAT, true);
    if (ftruncate(p.fd, 0) != 0) throwSys(errno);
    kv::fileNoteSize(p.fd);
    fm->fd = p.fd;
    fm->flags = FMAP_WRITABLE;
    fm->unsynced = true;
    fm->growStep = growStep;
    mapWritable(fm, p, mapSize, reserve);
    fm->used = 0;
    return finish(fm, p, path, flags);
  });
}

FMap* fmapOpen(FMap* fm, const char* path, uint32_t flags, int fd) {
  return excGuard(EXC_HERE, "fmapOpen", [&] {
    Pending p;
    p.fd = fd;
    fm = takeObject(fm, p);
    if (fd < 0) p.fd = fmapLockedOpen(path, O_RDONLY, false);
    fm->fd = p.fd;
    uint64_t len = fileLength(p.fd);
    fm->openedLength = len;
    if ((flags & FMAP_UNMAPPED) != 0) {
      fm->flags = FMAP_UNMAPPED;
    } else {
      uint64_t reserve = roundUp(std::max<uint64_t>(len, 1), osPage());
      p.base = reserveRange(reserve);
      p.reserve = reserve;
      fm->view = static_cast<unsigned char*>(p.base);
      fm->reserveSize = reserve;
      if (len > 0) mapPages(fm, reserve);
    }
    fm->mappedSize = len;
    readHeaderCopy(fm);
    return finish(fm, p, path, flags);
  });
}

FMap* fmapOpenRW(FMap* fm, const char* path, uint32_t growStep, uint32_t flags,
                 uint64_t reserve, int fd) {
  return excGuard(EXC_HERE, "fmapOpenRW", [&] {
    Pending p;
    p.fd = fd;
    fm = takeObject(fm, p);
    if (fd < 0)
      p.fd = fmapLockedOpen(path, (flags & FMAP_NOCREATE) != 0 ? O_RDWR : O_RDWR | O_CREAT, true);
    fm->fd = p.fd;
    fm->flags = FMAP_WRITABLE;
    fm->growStep = growStep;
    uint64_t len = fileLength(p.fd);
    fm->openedLength = len;
    fm->fresh = len;
    mapWritable(fm, p, len + growStep, reserve);
    readHeaderCopy(fm);
    return finish(fm, p, path, flags);
  });
}

namespace {

int closeMap(FMap* fm, uint64_t length, bool sync) {
  if (fm == nullptr) return 0;
  int saved = errno;
  int code = 0;
  if (!fm->pending.empty()) code = excRun([&] { dropPending(fm); });
  if (fm->journal != nullptr) fmap_internal::journalDetach(fm);
  if (fm->view != nullptr) munmap(fm->view, static_cast<size_t>(fm->reserveSize));
  if (fm->fd >= 0) {
    if ((fm->flags & FMAP_WRITABLE) != 0) {
      uint64_t cut = length != 0 ? length : fm->used;
      if (ftruncate(fm->fd, static_cast<off_t>(cut)) != 0) {
        if (code == 0) code = kv::sysErrToCode(errno);
      } else {
        kv::fileNoteSize(fm->fd);
      }
      if (sync && code == 0) {
        int err = kv::fileSync(fm->fd);
        if (err != 0) code = kv::sysErrToCode(err) != 0 ? kv::sysErrToCode(err) : ERR_OS;
      }
    }
    ::close(fm->fd);
  }
  memFree(fm->path);
  if (fm->ext != nullptr && fm->extFree != nullptr) fm->extFree(fm->ext);
  delete fm->mutex;
  if ((fm->flags & FMAP_OWNED) != 0) delete fm;
  else *fm = FMap{};
  errno = saved;
  return code;
}

}  // namespace

int fmapClose(FMap* fm, uint64_t length) { return closeMap(fm, length, false); }

int fmapCloseSync(FMap* fm) { return closeMap(fm, 0, true); }

int fmapGrow(FMap* fm, uint64_t extra) {
  return excGuard(EXC_HERE, "fmapGrow", [&] {
    FMapLock lock(fm);
    fmap_internal::grow(fm, extra);
    return 0;
  });
}

int fmapWrite(FMap* fm, uint64_t offset, const void* src, uint64_t length) {
  return excGuard(EXC_HERE, "fmapWrite", [&] {
    FMapLock lock(fm);
    fmap_internal::write(fm, offset, src, length);
    return 0;
  });
}

int fmapReserve(FMap* fm, uint64_t offset, uint64_t length) {
  return excGuard(EXC_HERE, "fmapReserve", [&] {
    FMapLock lock(fm);
    fmap_internal::write(fm, offset, nullptr, length);
    return 0;
  });
}

int fmapReadRaw(FMap* fm, uint64_t offset, void* dst, uint64_t length) {
  FMapLock lock(fm);
  return readCode(fm, offset, dst, length);
}

int fmapRead(FMap* fm, uint64_t offset, void* dst, uint64_t length) {
  return excGuard(EXC_HERE, "fmapRead", [&] {
    FMapLock lock(fm);
    int code = readCode(fm, offset, dst, length);
    if (code != 0) EXC_THROW(code);
    return 0;
  });
}

int fmapGetLong(FMap* fm, uint64_t offset, uint32_t* value) {
  unsigned char b[4];
  int code = fmapReadRaw(fm, offset, b, 4);
  if (code == 0 && value != nullptr) *value = kv::getU32(b);
  return code;
}

int fmapPutLong(FMap* fm, uint64_t offset, uint32_t value) {
  unsigned char b[4];
  kv::putU32(b, value);
  return excRun([&] {
    FMapLock lock(fm);
    fmap_internal::write(fm, offset, b, 4);
  });
}

uint32_t fmapLong(FMap* fm, uint64_t offset) {
  return excGuard(EXC_HERE, "fmapLong", [&] {
    unsigned char b[4];
    FMapLock lock(fm);
    int code = readCode(fm, offset, b, 4);
    if (code != 0) EXC_THROW(code);
    return kv::getU32(b);
  });
}

int fmapSetLong(FMap* fm, uint64_t offset, uint32_t value) {
  return excGuard(EXC_HERE, "fmapSetLong", [&] {
    unsigned char b[4];
    kv::putU32(b, value);
    FMapLock lock(fm);
    fmap_internal::write(fm, offset, b, 4);
    return 0;
  });
}

int fmapTouch(FMap* fm, uint64_t offset, uint64_t length) {
  return excGuard(EXC_HERE, "fmapTouch", [&] {
    FMapLock lock(fm);
    // The caller writes through the view next.
    fmap_internal::forgetPending(fm);
    fmap_internal::touch(fm, offset, length);
    return 0;
  });
}

int fmapTouchReserve(FMap* fm, uint64_t bytes) {
  return excGuard(EXC_HERE, "fmapTouchReserve", [&] {
    FMapLock lock(fm);
    fmap_internal::journalEnsureFor(fm, bytes);
    return 0;
  });
}

int fmapSync(FMap* fm) {
  return excGuard(EXC_HERE, "fmapSync", [&] {
    FMapLock lock(fm);
    fmap_internal::sync(fm);
    return 0;
  });
}

int fmapFlushPending(FMap* fm) {
  if (fm == nullptr) return 0;
  return excGuard(EXC_HERE, "fmapFlushPending", [&] {
    FMapLock lock(fm);
    fmap_internal::flushPending(fm);
    return 0;
  });
}

int fmapLockedOpen(const char* path, int oflags, bool exclusive, bool* created) {
  return excGuard(EXC_HERE, "fmapLockedOpen", [&] {
    // A file renamed over the path between the open and the lock would leave us holding the lock
    // of a file nobody finds any more: then the path is opened again.
    for (int attempt = 0;; ++attempt) {
      FdGuard f;
      bool made = false;
      const bool own = (oflags & (O_CREAT | O_NOFOLLOW)) == (O_CREAT | O_NOFOLLOW);
      if ((oflags & O_CREAT) != 0) {
        int fd = ::open(path != nullptr ? path : "", (oflags | O_EXCL) | O_CLOEXEC, 0666);
        if (fd >= 0) {
          made = true;
          f.fd = fd;
          kv::fileNoteNames(kv::folderOf(path != nullptr ? path : ""));
        } else if (errno != EEXIST) {
          throwSys(errno, path);
        }
      }
      if (f.fd < 0 && own) {
        // Only a regular file with no other name is taken as it is: a link (symbolic or hard)
        // in its place is replaced by a new file, never written through; anything else there is
        // refused as before.
        int fd = fmap_internal::openRegular(path, (oflags & ~(O_CREAT | O_EXCL)) | O_NOFOLLOW);
        struct stat st {};
        if (fd >= 0 && (fstat(fd, &st) != 0 || st.st_nlink != 1)) {
          ::close(fd);
          fd = -1;
          errno = EMLINK;
        }
        if (fd < 0 && (errno == ELOOP || errno == EMLINK)) {
          // A new file under a temporary name, renamed over the link.
          std::string temp;
          fd = fmap_internal::createTemp(path, 0666, &temp);
          if (fd < 0) throwSys(errno, path);
          if (fmap_internal::renameOwnTemp(fd, temp, path) != 0) {
            const int err = errno;
            fmap_internal::removeOwnTemp(fd, temp);
            ::close(fd);
            // Its name was taken from it meanwhile: another program is at work here, so try
            // again as when the file changed under the lock.
            if (err == ESTALE && attempt < 8) continue;
            throwSys(err == ESTALE ? EWOULDBLOCK : err, path);
          }
          kv::fileNoteNames(kv::folderOf(path));
          made = true;
        } else if (fd < 0) {
          throwSys(errno, path);
        }
        f.fd = fd;
      }
      if (f.fd < 0) f.fd = openFile(path, oflags & ~(O_CREAT | O_EXCL));
      lockFile(f.fd, exclusive ? LOCK_EX : LOCK_SH);
      struct stat held {}, named {};
      if (fstat(f.fd, &held) != 0) throwSys(errno);
      if (::stat(path, &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
        if (created != nullptr) *created = made;
        return f.release();
      }
      if (attempt >= 8) EXC_THROW(ERR_SHARING);
    }
  });
}
