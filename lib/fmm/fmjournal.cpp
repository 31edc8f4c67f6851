#include "lib/fmm/fmjournal.h"

#include <endian.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "platform/bytes.h"
#include "platform/syserr.h"

struct FMapJournal {
  FMap file;
  std::mutex mutex;
  uint64_t committed = 0;  // bytes of entries after the head
  std::vector<FMap*> maps;
};

namespace {

constexpr uint64_t kHead = 64;
constexpr uint64_t kEntryHead = 16;
constexpr uint32_t kVersion = 1;
// Address space for the journal: it can hold a whole 1 GiB heap and a 2 GiB index and more.
constexpr uint64_t kReserve = 8ULL << 30;
constexpr uint32_t kGrowStep = 1U << 20;

[[noreturn]] void throwSys(int err) {
  int code = kv::sysErrToCode(err);
  EXC_THROW(code != 0 ? code : ERR_OS);
}

void storeCommitted(FMapJournal* j, uint64_t value) {
  // One aligned 8-byte store: the journal is either before or after it, never in between.
  __atomic_store_n(reinterpret_cast<uint64_t*>(j->file.view + 8), htole64(value),
                   __ATOMIC_RELEASE);
  j->committed = value;
}

void resetMap(FMap* fm) {
  fm->journalEnd = fm->used;
  uint64_t granules = (fm->journalEnd + FMAP_JOURNAL_GRANULE - 1) / FMAP_JOURNAL_GRANULE;
  fm->journalBits.assign(static_cast<size_t>((granules + 63) / 64), 0);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

void readAll(int fd, uint64_t offset, void* dst, uint64_t length) {
  auto* out = static_cast<unsigned char*>(dst);
  uint64_t done = 0;
  while (done < length) {
    ssize_t r = pread(fd, out + done, static_cast<size_t>(length - done),
                      static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throwSys(errno);
    if (r == 0) EXC_THROW(ERR_INVDATA);
    done += static_cast<uint64_t>(r);
  }
}

void writeAll(int fd, uint64_t offset, const void* src, uint64_t length) {
  auto* in = static_cast<const unsigned char*>(src);
  uint64_t done = 0;
  while (done < length) {
    ssize_t r = pwrite(fd, in + done, static_cast<size_t>(length - done),
                       static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throwSys(errno);
    done += static_cast<uint64_t>(r);
  }
}

void lockOrRefuse(int fd) {
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) EXC_THROW(ERR_SHARING);
    throwSys(errno);
  }
}

}  // namespace

namespace fmap_internal {

void journalEnsure(FMapJournal* j, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(j->mutex);
  uint64_t end = kHead + j->committed + bytes;
  if (end > j->file.mappedSize) write(&j->file, kHead + j->committed, nullptr, bytes);
}

void journalSave(FMapJournal* j, uint32_t id, uint64_t offset, const unsigned char* src,
                 uint64_t length) {
  std::lock_guard<std::mutex> lock(j->mutex);
  uint64_t size = kEntryHead + (length + 7) / 8 * 8;
  uint64_t at = kHead + j->committed;
  write(&j->file, at, nullptr, size);
  unsigned char* e = j->file.view + at;
  kv::putU32(e, id);
  kv::putU32(e + 4, static_cast<uint32_t>(length));
  kv::putU64(e + 8, offset);
  std::memcpy(e + kEntryHead, src, static_cast<size_t>(length));
  std::memset(e + kEntryHead + length, 0, static_cast<size_t>(size - kEntryHead - length));
  // The entry is complete before it counts; the caller changes the bytes only after this.
  storeCommitted(j, j->committed + size);
}

void journalDetach(FMap* fm) {
  FMapJournal* j = fm->journal;
  if (j == nullptr) return;
  std::lock_guard<std::mutex> lock(j->mutex);
  j->maps.erase(std::remove(j->maps.begin(), j->maps.end(), fm), j->maps.end());
  fm->journal = nullptr;
  fm->journalEnd = 0;
  fm->journalBits.clear();
}

}  // namespace fmap_internal

FMapJournal* fmapJournalCreate(const char* path, uint32_t flags) {
  return excGuard(EXC_HERE, "fmapJournalCreate", [&]() -> FMapJournal* {
    std::unique_ptr<FMapJournal> j(new (std::nothrow) FMapJournal);
    if (!j) EXC_THROW(ERR_NOMEM);
    if (fmapCreate(&j->file, path, kGrowStep, kGrowStep, flags & FMAP_LOCKED, kReserve) ==
        nullptr)
      EXC_THROW(ERR_OS);
    FMapPtr guard(&j->file);
    unsigned char head[kHead] = {};
    std::memcpy(head, "NVJL", 4);
    kv::putU32(head + 4, kVersion);
    kv::putU32(head + 16, FMAP_JOURNAL_GRANULE);
    fmap_internal::write(&j->file, 0, head, kHead);
    (void)guard.release();
    return j.release();
  });
}

int fmapJournalAttach(FMapJournal* j, FMap* fm, uint32_t id) {
  return excGuard(EXC_HERE, "fmapJournalAttach", [&] {
    if (j == nullptr || fm == nullptr || (fm->flags & FMAP_WRITABLE) == 0) EXC_THROW(ERR_PARAM);
    FMapLock mapLock(fm);
    std::lock_guard<std::mutex> lock(j->mutex);
    fm->journal = j;
    fm->journalId = id;
    resetMap(fm);
    j->maps.push_back(fm);
    return 0;
  });
}

int fmapJournalCommit(FMapJournal* j) {
  return excGuard(EXC_HERE, "fmapJournalCommit", [&] {
    std::lock_guard<std::mutex> lock(j->mutex);
    storeCommitted(j, 0);
    for (FMap* fm : j->maps) resetMap(fm);
    return 0;
  });
}

int fmapJournalClose(FMapJournal* j, bool remove) {
  if (j == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(j->mutex);
    for (FMap* fm : j->maps) {
      fm->journal = nullptr;
      fm->journalEnd = 0;
      fm->journalBits.clear();
    }
    j->maps.clear();
  }
  int saved = errno;
  // Unlinked while still locked, so no other opener can take it for a live journal.
  if (remove && j->file.path != nullptr) ::unlink(j->file.path);
  errno = saved;
  fmapClose(&j->file);
  delete j;
  return 0;
}

bool fmapJournalIsHot(const char* path) {
  Fd f;
  f.fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (f.fd < 0) return false;
  // A writer that is alive holds the journal locked; its journal is its own business.
  if (flock(f.fd, LOCK_SH | LOCK_NB) != 0) return false;
  unsigned char head[16];
  if (pread(f.fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return false;
  return std::memcmp(head, "NVJL", 4) == 0 && kv::getU64(head + 8) != 0;
}

int fmapJournalRecover(const char* path, const char* const* paths, uint32_t count) {
  return excGuard(EXC_HERE, "fmapJournalRecover", [&] {
    Fd jf;
    jf.fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (jf.fd < 0) {
      if (errno == ENOENT) return 0;
      throwSys(errno);
    }
    lockOrRefuse(jf.fd);
    off_t end = lseek(jf.fd, 0, SEEK_END);
    if (end < 0) throwSys(errno);
    uint64_t length = static_cast<uint64_t>(end);
    if (length < 16) return 0;  // never written past its creation: nothing to undo
    unsigned char head[16];
    readAll(jf.fd, 0, head, sizeof head);
    if (std::memcmp(head, "NVJL", 4) != 0 || kv::getU32(head + 4) != kVersion)
      EXC_THROW(ERR_INVDATA);
    uint64_t committed = kv::getU64(head + 8);
    if (committed == 0) return 0;
    if (!kv::rangeInside(kHead, committed, length)) EXC_THROW(ERR_INVDATA);

    std::vector<Fd> files(count);
    for (uint32_t i = 0; i < count; ++i) {
      files[i].fd = ::open(paths[i], O_RDWR | O_CLOEXEC);
      if (files[i].fd < 0) throwSys(errno);
      lockOrRefuse(files[i].fd);
    }
    // Every granule is saved once per checkpoint, so the entries never overlap and their
    // order does not matter.
    std::vector<unsigned char> buf;
    uint64_t at = kHead, stop = kHead + committed;
    while (at < stop) {
      if (stop - at < kEntryHead) EXC_THROW(ERR_INVDATA);
      unsigned char e[kEntryHead];
      readAll(jf.fd, at, e, kEntryHead);
      uint32_t id = kv::getU32(e), len = kv::getU32(e + 4);
      uint64_t off = kv::getU64(e + 8);
      uint64_t size = kEntryHead + (static_cast<uint64_t>(len) + 7) / 8 * 8;
      if (id >= count || size > stop - at || off > UINT32_MAX) EXC_THROW(ERR_INVDATA);
      buf.resize(len);
      readAll(jf.fd, at + kEntryHead, buf.data(), len);
      writeAll(files[id].fd, off, buf.data(), len);
      at += size;
    }
    for (auto& f : files)
      if (fsync(f.fd) != 0) throwSys(errno);
    unsigned char zero[8] = {};
    writeAll(jf.fd, 8, zero, 8);
    if (fsync(jf.fd) != 0) throwSys(errno);
    return 1;
  });
}
