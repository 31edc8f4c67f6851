#include "lib/fmm/fmjournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "platform/bytes.h"
#include "platform/syserr.h"

struct FMapJournal {
  int fd = -1;
  std::string path;
  std::mutex mutex;
  uint64_t epoch = 0;
  uint64_t end = 0;        // where the next entry goes
  uint64_t allocated = 0;  // bytes of the file with space reserved
  std::vector<FMap*> maps;
};

namespace {

constexpr uint64_t kHead = 64;
constexpr uint64_t kEntryHead = 16, kEntryTail = 16;
constexpr uint32_t kVersion = 2;
constexpr uint64_t kGroup = 64u << 10;
// Space is reserved ahead in steps of at least this many bytes.
constexpr uint64_t kReserveStep = 4u << 20;
// Entries are read back in pieces of at most this many bytes.
constexpr uint64_t kChunk = 4u << 20;


void (*g_hook)() = nullptr;

[[noreturn]] void throwSys(int err) {
  int code = kv::sysErrToCode(err);
  EXC_THROW(code != 0 ? code : ERR_OS);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

uint64_t pad8(uint64_t n) { return (n + 7) / 8 * 8; }

// Reads up to `length` bytes; returns how many there were.
uint64_t readSome(int fd, uint64_t offset, void* dst, uint64_t length) {
  auto* out = static_cast<unsigned char*>(dst);
  uint64_t done = 0;
  while (done < length) {
    ssize_t r = pread(fd, out + done, static_cast<size_t>(std::min<uint64_t>(length - done, kChunk)),
                      static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throwSys(errno);
    if (r == 0) break;
    done += static_cast<uint64_t>(r);
  }
  return done;
}

void readAll(int fd, uint64_t offset, void* dst, uint64_t length) {
  if (readSome(fd, offset, dst, length) != length) EXC_THROW(ERR_INVDATA);
}

void writeAll(int fd, uint64_t offset, const void* src, uint64_t length) {
  auto* in = static_cast<const unsigned char*>(src);
  uint64_t done = 0;
  while (done < length) {
    ssize_t r = pwrite(fd, in + done, static_cast<size_t>(std::min<uint64_t>(length - done, 1u << 30)),
                       static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throwSys(errno);
    if (r == 0) EXC_THROW(ERR_WRITE);
    done += static_cast<uint64_t>(r);
  }
}

// Writes the pieces one after the other from `offset`, in as few calls as the system allows.
void writeVector(int fd, uint64_t offset, std::vector<iovec>& iov) {
  size_t at = 0;
  while (at < iov.size()) {
    int n = static_cast<int>(std::min<size_t>(iov.size() - at, IOV_MAX));
    ssize_t r = pwritev(fd, iov.data() + at, n, static_cast<off_t>(offset));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throwSys(errno);
    if (r == 0) EXC_THROW(ERR_WRITE);
    offset += static_cast<uint64_t>(r);
    // Past the pieces written whole; a piece written in part goes on from where it stopped.
    auto left = static_cast<size_t>(r);
    while (at < iov.size() && left >= iov[at].iov_len) left -= iov[at++].iov_len;
    if (left != 0) {
      iov[at].iov_base = static_cast<unsigned char*>(iov[at].iov_base) + left;
      iov[at].iov_len -= left;
    }
  }
}

void ensureLocked(FMapJournal* j, uint64_t bytes) {
  if (j->end + bytes <= j->allocated) return;
  // Ahead by a step, or on a nearly full disk by just what is asked.
  uint64_t need = j->end + bytes - j->allocated;
  for (uint64_t grow : {std::max(need, kReserveStep), need}) {
    int r;
    do {
      r = posix_fallocate(j->fd, static_cast<off_t>(j->allocated), static_cast<off_t>(grow));
    } while (r == EINTR);
    if (r == 0) {
      j->allocated += grow;
      return;
    }
    if (grow == need) throwSys(r);
  }
}

void resetMap(FMap* fm) {
  fm->journalEnd = fm->used;
  uint64_t pages = (fm->journalEnd + fmap_internal::pageSize() - 1) / fmap_internal::pageSize();
  fm->journalBits.assign(static_cast<size_t>((pages + 63) / 64), 0);
}

void detachLocked(FMapJournal* j, FMap* fm) {
  j->maps.erase(std::remove(j->maps.begin(), j->maps.end(), fm), j->maps.end());
  fm->journal = nullptr;
  fm->journalEnd = 0;
  fm->journalBits.clear();
}

struct Entry {
  uint32_t id, length;
  uint64_t offset, at;  // `at`: where its bytes lie in the journal
};

struct Head {
  uint32_t version = 0;
  uint64_t word8 = 0;  // version 2: the epoch; version 1: bytes of committed entries
  uint32_t state = 0;
};

// The head, or nullopt-like version 0 for a journal never written; a foreign file raises -5.
Head readHead(int fd) {
  unsigned char h[kHead];
  uint64_t n = readSome(fd, 0, h, kHead);
  Head out;
  // A head is written whole by one call: nothing, or zeros, means nothing was ever written.
  if (n == 0 || std::all_of(h, h + n, [](unsigned char c) { return c == 0; })) return out;
  if (n < kHead || std::memcmp(h, "NVJL", 4) != 0) EXC_THROW(ERR_INVDATA);
  out.version = kv::getU32(h + 4);
  if (out.version != 1 && out.version != kVersion) EXC_THROW(ERR_INVDATA);
  out.word8 = kv::getU64(h + 8);
  if (out.version == kVersion) out.state = kv::getU32(h + 20);
  return out;
}

// The entries that count, each checked against the files before any is used. `first`: stop
// after the first one.
std::vector<Entry> readEntries(int fd, const Head& head, uint32_t count, bool first) {
  off_t length = lseek(fd, 0, SEEK_END);
  if (length < 0) throwSys(errno);
  uint64_t fileEnd = static_cast<uint64_t>(length);
  std::vector<Entry> out;
  uint64_t at = kHead, stop = fileEnd;
  if (head.version == 1) {
    if (!kv::rangeInside(kHead, head.word8, fileEnd)) EXC_THROW(ERR_INVDATA);
    stop = kHead + head.word8;
  }
  while (at < stop && !(first && !out.empty())) {
    unsigned char e[kEntryHead];
    if (stop - at < kEntryHead) {
      if (head.version == 1) EXC_THROW(ERR_INVDATA);
      break;
    }
    readAll(fd, at, e, kEntryHead);
    Entry x{kv::getU32(e), kv::getU32(e + 4), kv::getU64(e + 8), at + kEntryHead};
    uint64_t size = kEntryHead + pad8(x.length) + (head.version == 1 ? 0 : kEntryTail);
    if (size > stop - at) {
      if (head.version == 1) EXC_THROW(ERR_INVDATA);
      break;  // cut short: never closed
    }
    if (head.version != 1) {
      unsigned char t[kEntryTail];
      readAll(fd, x.at + pad8(x.length), t, kEntryTail);
      if (kv::getU64(t) != head.word8 || kv::getU64(t + 8) != x.offset) break;
    }
    if (x.id >= count || x.offset > UINT32_MAX) EXC_THROW(ERR_INVDATA);
    out.push_back(x);
    at += size;
  }
  return out;
}

// Empties the journal: a new epoch (version 2) or no committed bytes (version 1), in one store.
void empty(int fd, const Head& head) {
  unsigned char b[8];
  kv::putU64(b, head.version == 1 ? 0 : head.word8 + 1);
  writeAll(fd, 8, b, 8);
}

}  // namespace

namespace fmap_internal {

void journalEnsure(FMapJournal* j, uint64_t bytes) {
  std::lock_guard<std::mutex> lock(j->mutex);
  ensureLocked(j, bytes);
}

void journalSave(FMap* fm, uint64_t page) {
  FMapJournal* j = fm->journal;
  std::lock_guard<std::mutex> lock(j->mutex);
  const uint64_t ps = pageSize(), per = std::max<uint64_t>(1, kGroup / ps);
  const uint64_t pages = (fm->journalEnd + ps - 1) / ps;
  uint64_t g0 = page / per * per, g1 = std::min(g0 + per, pages);
  auto saved = [fm](uint64_t i) { return ((fm->journalBits[i >> 6] >> (i & 63)) & 1) != 0; };
  // One entry for each run of pages of the group not saved yet, all in one write.
  std::vector<unsigned char> heads(static_cast<size_t>(per) * (kEntryHead + kEntryTail));
  static const unsigned char zeros[8] = {};
  std::vector<iovec> iov;
  uint64_t total = 0;
  size_t n = 0;
  for (uint64_t i = g0; i < g1;) {
    if (saved(i)) {
      ++i;
      continue;
    }
    uint64_t k = i;
    while (k < g1 && !saved(k)) ++k;
    uint64_t from = i * ps, to = std::min(k * ps, fm->mappedSize);
    if (to > from) {
      unsigned char* h = heads.data() + (n++) * (kEntryHead + kEntryTail);
      uint64_t len = to - from;
      kv::putU32(h, fm->journalId);
      kv::putU32(h + 4, static_cast<uint32_t>(len));
      kv::putU64(h + 8, from);
      kv::putU64(h + kEntryHead, j->epoch);
      kv::putU64(h + kEntryHead + 8, from);
      iov.push_back({h, kEntryHead});
      iov.push_back({fm->view + from, static_cast<size_t>(len)});
      if (pad8(len) != len) iov.push_back({const_cast<unsigned char*>(zeros), pad8(len) - len});
      iov.push_back({h + kEntryHead, kEntryTail});
      total += kEntryHead + pad8(len) + kEntryTail;
    }
    i = k;
  }
  if (total != 0) {
    ensureLocked(j, total);
    writeVector(j->fd, j->end, iov);
    j->end += total;
    // A page of the group is about to change, and its neighbours are likely to.
    readyForWriting(fm, g0 * ps, g1 * ps);
  }
  // Only now may the caller change the pages.
  for (uint64_t i = g0; i < g1; ++i) fm->journalBits[i >> 6] |= 1ULL << (i & 63);
}

void journalDetach(FMap* fm) {
  FMapJournal* j = fm->journal;
  if (j == nullptr) return;
  std::lock_guard<std::mutex> lock(j->mutex);
  detachLocked(j, fm);
}

}  // namespace fmap_internal

void fmapJournalSetHook(void (*h)()) { g_hook = h; }

FMapJournal* fmapJournalCreate(const char* path, uint32_t flags, uint32_t state) {
  (void)flags;  // the journal always serialises its own callers
  return excGuard(EXC_HERE, "fmapJournalCreate", [&]() -> FMapJournal* {
    std::unique_ptr<FMapJournal> j(new (std::nothrow) FMapJournal);
    if (!j) EXC_THROW(ERR_NOMEM);
    j->path = path != nullptr ? path : "";
    j->fd = fmapLockedOpen(path, O_RDWR | O_CREAT, true);
    struct Closer {
      FMapJournal* j;
      ~Closer() {
        if (j != nullptr) ::close(j->fd);
      }
    } closer{j.get()};
    // A new epoch, so that no entry the file still holds counts; one write replaces the head.
    uint64_t epoch = 0;
    try {
      Head old = readHead(j->fd);
      if (old.version == kVersion) epoch = old.word8 + 1;
    } catch (const KvError&) {
      ExcClearFirstRaise();  // whatever the file held is replaced
    }
    if (epoch == 0) epoch = (std::random_device{}() | 1ULL) << 20;
    unsigned char head[kHead] = {};
    std::memcpy(head, "NVJL", 4);
    kv::putU32(head + 4, kVersion);
    kv::putU64(head + 8, epoch);
    kv::putU32(head + 16, static_cast<uint32_t>(fmap_internal::pageSize()));
    kv::putU32(head + 20, state);
    try {
      writeAll(j->fd, 0, head, kHead);
    } catch (...) {
      // Half a head would read as a foreign file: an empty one says there is nothing to do.
      if (ftruncate(j->fd, 0) != 0) {
      }
      throw;
    }
    if (ftruncate(j->fd, static_cast<off_t>(kHead)) != 0) throwSys(errno);
    j->epoch = epoch;
    j->end = j->allocated = kHead;
    closer.j = nullptr;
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
    // Bytes the maps still hold in memory reach the files before the undo pages stop counting:
    // the checkpoint must never stand on data only the process has.
    for (FMap* fm : j->maps) fmap_internal::forgetPending(fm);
    if (j->end != kHead) {
      unsigned char b[8];
      kv::putU64(b, j->epoch + 1);
      writeAll(j->fd, 8, b, 8);  // every entry written so far stops counting
      ++j->epoch;
      j->end = kHead;
    }
    for (FMap* fm : j->maps) resetMap(fm);
    return 0;
  });
}

int fmapJournalSetState(FMapJournal* j, uint32_t state) {
  return excGuard(EXC_HERE, "fmapJournalSetState", [&] {
    std::lock_guard<std::mutex> lock(j->mutex);
    unsigned char b[4];
    kv::putU32(b, state);
    writeAll(j->fd, 20, b, 4);
    return 0;
  });
}

int fmapJournalClose(FMapJournal* j, bool remove) {
  if (j == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(j->mutex);
    while (!j->maps.empty()) detachLocked(j, j->maps.back());
  }
  int saved = errno;
  // Unlinked while still locked, so no other opener can take it for a live journal.
  if (remove) ::unlink(j->path.c_str());
  ::close(j->fd);
  errno = saved;
  delete j;
  return 0;
}

int fmapJournalProbe(const char* path) {
  return excGuard(EXC_HERE, "fmapJournalProbe", [&] {
    Fd f;
    f.fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (f.fd < 0) {
      if (errno == ENOENT) return 0;
      throwSys(errno);
    }
    Head head = readHead(f.fd);
    if (head.version == 0) return 0;
    int bits = (head.state & FMAP_JOURNAL_CREATING) != 0 ? FMAP_JOURNAL_UNFINISHED : 0;
    if (!readEntries(f.fd, head, UINT32_MAX, true).empty()) bits |= FMAP_JOURNAL_HOT;
    return bits;
  });
}

int fmapJournalReplay(const char* path, const int* fds, uint32_t count) {
  return excGuard(EXC_HERE, "fmapJournalReplay", [&] {
    Fd jf;
    jf.fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (jf.fd < 0) {
      if (errno == ENOENT) return 0;
      throwSys(errno);
    }
    Head head = readHead(jf.fd);
    if (head.version == 0) return 0;
    std::vector<Entry> entries = readEntries(jf.fd, head, count, false);
    if (entries.empty()) return 0;
    if (g_hook != nullptr) g_hook();
    // Every page is saved once per checkpoint: the entries never overlap, their order is free.
    std::vector<unsigned char> buf;
    for (const Entry& e : entries) {
      for (uint64_t done = 0; done < e.length;) {
        uint64_t n = std::min<uint64_t>(e.length - done, kChunk);
        buf.resize(static_cast<size_t>(n));
        readAll(jf.fd, e.at + done, buf.data(), n);
        writeAll(fds[e.id], e.offset + done, buf.data(), n);
        done += n;
      }
    }
    empty(jf.fd, head);
    return 1;
  });
}
