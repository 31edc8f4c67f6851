#include "lib/fmm/fmjournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "platform/filesync.h"
#include "platform/syserr.h"

struct FMapJournal {
  int fd = -1;
  std::string path;
  std::mutex mutex;
  uint64_t epoch = 0;
  uint64_t end = 0;        // where the next entry goes
  uint64_t allocated = 0;  // bytes of the file with space reserved
  bool folderOwed = false;  // the file is new: its name is not on the disk until its folder is synced
  bool headOwed = false;    // the head changed (epoch, state) since the journal was last synced
  uint64_t groupsSaved = 0;  // groups of pages saved since the last checkpoint
  uint32_t state = 0;        // as in the head
  // The end that callers were promised the journal can reach without growing (fmapTouchReserve).
  uint64_t promised = 0;
  // Entries were written that are not synced yet: no page they guard may change before.
  std::atomic<bool> syncOwed{false};
  // The code of a sync of the pair that failed. The system may have dropped the bytes it could
  // not write, so a later sync that succeeds proves nothing: from then on every checkpoint fails
  // with this code (and so does every change the journal does not cover yet), and the journal
  // keeps the last checkpoint for the next open.
  int failed = 0;
  std::vector<FMap*> maps;
};

namespace {

constexpr uint64_t kHead = 64;
constexpr uint64_t kEntryHead = 16;
constexpr uint32_t kVersion = 3;
// Version 3 closes an entry with {epoch, offset, checksum}, version 2 without the checksum.
uint64_t tailSize(uint32_t version) { return version >= 3 ? 24 : version == 2 ? 16 : 0; }
constexpr uint64_t kEntryTail = 24;
constexpr uint64_t kGroup = 64u << 10;
// Space is reserved ahead in steps of at least this many bytes.
constexpr uint64_t kReserveStep = 4u << 20;
// Entries are read back in pieces of at most this many bytes.
constexpr uint64_t kChunk = 4u << 20;
// The most a batch of saves takes on beyond what it must save.
constexpr uint64_t kSpeculateMax = 16u << 20;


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

// The checksum of an entry, over whole 64-bit words: its head, its saved bytes padded to 8, and
// the epoch and offset that close it. A power cut may leave any 512-byte sector of an entry that
// was not synced yet as it was before: such an entry must not count, or its stale bytes would be
// written into the files.
struct Checksum {
  uint64_t h = 0x243F6A8885A308D3ULL;
  void add(const unsigned char* p, uint64_t n) {
    for (uint64_t i = 0; i + 8 <= n; i += 8) {
      h = (h ^ kv::getU64(p + i)) * 0x9E3779B97F4A7C15ULL;
      h ^= h >> 29;
    }
  }
};

void syncFailed(FMapJournal* j, int err) {
  if (j->failed == 0) {
    int code = kv::sysErrToCode(err);
    j->failed = code != 0 ? code : ERR_OS;
  }
  EXC_THROW(j->failed);
}

void requireHealthy(FMapJournal* j) {
  if (j->failed != 0) EXC_THROW(j->failed);
}

// The journal's bytes (and, for a new journal, its name) reach the disk.
void syncLocked(FMapJournal* j) {
  requireHealthy(j);
  if (int err = kv::fileSync(j->fd); err != 0) syncFailed(j, err);
  if (j->folderOwed) {
    if (int err = kv::folderSync(kv::folderOf(j->path)); err != 0) syncFailed(j, err);
    j->folderOwed = false;
  }
  j->headOwed = false;
  j->syncOwed.store(false, std::memory_order_release);
}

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
    kv::fileNoteWrite(fd, offset + done, static_cast<uint64_t>(r));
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
    kv::fileNoteWrite(fd, offset, static_cast<uint64_t>(r));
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
  j->promised = std::max(j->promised, j->end + bytes);
  if (j->end + bytes <= j->allocated) return;
  // Ahead by a step, or on a nearly full disk by just what is asked.
  uint64_t need = j->end + bytes - j->allocated;
  for (uint64_t grow : {std::max(need, kReserveStep), need}) {
    int r;
    do {
      r = posix_fallocate(j->fd, static_cast<off_t>(j->allocated), static_cast<off_t>(grow));
    } while (r == EINTR);
    if (r == 0) {
      kv::fileNoteSize(j->fd);
      j->allocated += grow;
      return;
    }
    if (grow == need) throwSys(r);
  }
}

// What the map holds now counts as committed. Nothing does while the pair is being created: until
// its first checkpoint it counts as absent, whatever its files hold.
void resetMap(FMap* fm) {
  fm->journalEnd = (fm->journal->state & FMAP_JOURNAL_CREATING) != 0 ? 0 : fm->used;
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

// The head, or version 0 for a journal never written; a foreign file raises -5.
Head readHead(int fd) {
  unsigned char h[kHead];
  uint64_t n = readSome(fd, 0, h, kHead);
  Head out;
  // A head is written whole by one call: nothing, or zeros, means nothing was ever written.
  if (n == 0 || std::all_of(h, h + n, [](unsigned char c) { return c == 0; })) return out;
  if (n < kHead || std::memcmp(h, "NVJL", 4) != 0) EXC_THROW(ERR_INVDATA);
  out.version = kv::getU32(h + 4);
  if (out.version < 1 || out.version > kVersion) EXC_THROW(ERR_INVDATA);
  out.word8 = kv::getU64(h + 8);
  if (out.version >= 2) out.state = kv::getU32(h + 20);
  return out;
}

// Whether the saved bytes of a version 3 entry, whose head `e` and tail `t` were read, agree with
// its checksum.
bool checksumHolds(int fd, const Entry& x, const unsigned char* e, const unsigned char* t) {
  Checksum sum;
  sum.add(e, kEntryHead);
  std::vector<unsigned char> buf;
  for (uint64_t done = 0, total = pad8(x.length); done < total;) {
    uint64_t n = std::min<uint64_t>(total - done, kChunk);
    buf.resize(static_cast<size_t>(n));
    readAll(fd, x.at + done, buf.data(), n);
    sum.add(buf.data(), n);
    done += n;
  }
  sum.add(t, 16);
  return sum.h == kv::getU64(t + 16);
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
    const uint64_t tail = tailSize(head.version);
    uint64_t size = kEntryHead + pad8(x.length) + tail;
    if (size > stop - at) {
      if (head.version == 1) EXC_THROW(ERR_INVDATA);
      break;  // cut short: never closed
    }
    if (head.version != 1) {
      unsigned char t[kEntryTail];
      readAll(fd, x.at + pad8(x.length), t, tail);
      if (kv::getU64(t) != head.word8 || kv::getU64(t + 8) != x.offset) break;
      // Torn by a power cut before it was synced: its page was never changed.
      if (head.version >= 3 && !checksumHolds(fd, x, e, t)) break;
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

void journalSave(FMap* fm, uint64_t page, bool sync) {
  FMapJournal* j = fm->journal;
  std::lock_guard<std::mutex> lock(j->mutex);
  requireHealthy(j);
  const uint64_t ps = pageSize(), per = std::max<uint64_t>(1, kGroup / ps);
  auto pagesOf = [ps](const FMap* m) { return (m->journalEnd + ps - 1) / ps; };
  auto saved = [](const FMap* m, uint64_t i) {
    return ((m->journalBits[i >> 6] >> (i & 63)) & 1) != 0;
  };
  auto unsavedIn = [&](const FMap* m, uint64_t g) {
    for (uint64_t i = g * per, e = std::min((g + 1) * per, pagesOf(m)); i < e; ++i)
      if (!saved(m, i)) return true;
    return false;
  };
  // Every batch costs a sync, so a batch saves more than the page asked for: its group, and,
  // when earlier batches saved groups already, about as many more groups of this map not saved
  // yet, next in order. The syncs of a checkpoint that changes many groups grow with the
  // logarithm of their number, the bytes saved at most twofold. A save ahead of the changes
  // (which waits for its sync) saves the page alone: it is one of a few places an operation
  // names, which share one sync anyway.
  struct Range {
    FMap* m;
    uint64_t from, to;  // pages
  };
  std::vector<Range> groups;
  if (!sync) {
    groups.push_back({fm, page, page + 1});
  } else {
    groups.push_back({fm, page / per * per, std::min(page / per * per + per, pagesOf(fm))});
    const uint64_t groupCount = (pagesOf(fm) + per - 1) / per;
    uint64_t extra = std::min<uint64_t>(j->groupsSaved, kSpeculateMax / kGroup);
    for (uint64_t g = page / per + 1; extra > 0 && g < groupCount; ++g)
      if (unsavedIn(fm, g)) {
        groups.push_back({fm, g * per, std::min(g * per + per, pagesOf(fm))});
        --extra;
      }
  }

  // One entry for each run of pages not saved yet, all in one write.
  size_t maxEntries = 0;
  for (const Range& r : groups) maxEntries += static_cast<size_t>(r.to - r.from);
  std::vector<unsigned char> heads(maxEntries * (kEntryHead + kEntryTail));
  static const unsigned char zeros[8] = {};
  std::vector<iovec> iov;
  uint64_t total = 0, required = 0;
  size_t n = 0, requiredIov = 0;
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    FMap* m = groups[gi].m;
    const uint64_t g0 = groups[gi].from, g1 = groups[gi].to;
    for (uint64_t i = g0; i < g1;) {
      if (saved(m, i)) {
        ++i;
        continue;
      }
      uint64_t k = i;
      while (k < g1 && !saved(m, k)) ++k;
      uint64_t from = i * ps, to = std::min(k * ps, m->mappedSize);
      if (to > from) {
        unsigned char* h = heads.data() + (n++) * (kEntryHead + kEntryTail);
        uint64_t len = to - from;
        kv::putU32(h, m->journalId);
        kv::putU32(h + 4, static_cast<uint32_t>(len));
        kv::putU64(h + 8, from);
        kv::putU64(h + kEntryHead, j->epoch);
        kv::putU64(h + kEntryHead + 8, from);
        Checksum sum;
        sum.add(h, kEntryHead);
        sum.add(m->view + from, len & ~7ULL);
        if (pad8(len) != len) {
          unsigned char last[8] = {};
          std::memcpy(last, m->view + (from + (len & ~7ULL)), len & 7);
          sum.add(last, 8);
        }
        sum.add(h + kEntryHead, 16);
        kv::putU64(h + kEntryHead + 16, sum.h);
        iov.push_back({h, kEntryHead});
        iov.push_back({m->view + from, static_cast<size_t>(len)});
        if (pad8(len) != len) iov.push_back({const_cast<unsigned char*>(zeros), pad8(len) - len});
        iov.push_back({h + kEntryHead, kEntryTail});
        total += kEntryHead + pad8(len) + kEntryTail;
      }
      i = k;
    }
    if (gi == 0) {
      required = total;
      requiredIov = iov.size();
    }
  }
  if (total != 0) {
    // What is saved beyond the group asked for must leave the journal the room its callers made
    // (fmapTouchReserve): when the journal cannot grow for it, only that group is saved.
    const uint64_t promised = j->promised;
    const ExcFirstRaise before = ExcGetFirstRaise();
    try {
      if (total != required)
        ensureLocked(j, std::max(promised > j->end ? promised - j->end : 0, required) +
                            (total - required));
    } catch (const KvError&) {
      if (before.file == nullptr) ExcClearFirstRaise();
      groups.resize(1);
      iov.resize(requiredIov);
      total = required;
    }
    j->promised = promised;
    ensureLocked(j, total);
    writeVector(j->fd, j->end, iov);
    j->end += total;
    // The promise stands beyond what was saved on top of it.
    j->promised = std::max(j->end, promised + (total - required));
    // The saved pages are on the disk before any of them changes: the system may write a
    // changed page of the view back at any moment. A batch made ahead of the changes waits for
    // the first of them (journalSyncOwed).
    if (sync) syncLocked(j);
    else j->syncOwed.store(true, std::memory_order_release);
  }
  // Only now may the caller change the pages. (They are not readied for writing ahead: a page
  // made writable counts as changed, and the next sync would write it.)
  for (const Range& r : groups) {
    for (uint64_t i = r.from; i < r.to; ++i) r.m->journalBits[i >> 6] |= 1ULL << (i & 63);
    if (sync) ++j->groupsSaved;
  }
}

bool journalSyncOwed(const FMapJournal* j) {
  return j->syncOwed.load(std::memory_order_acquire);
}

void journalSyncNow(FMapJournal* j) {
  std::lock_guard<std::mutex> lock(j->mutex);
  if (j->syncOwed.load(std::memory_order_relaxed)) syncLocked(j);
}

bool journalIdle(FMapJournal* j) {
  std::lock_guard<std::mutex> lock(j->mutex);
  return j->end == kHead;
}

void journalDetach(FMap* fm) {
  FMapJournal* j = fm->journal;
  if (j == nullptr) return;
  std::lock_guard<std::mutex> lock(j->mutex);
  detachLocked(j, fm);
}

}  // namespace fmap_internal

void fmapJournalSetHook(void (*h)()) { g_hook = h; }

FMapJournal* fmapJournalCreate(const char* path, uint32_t flags, uint32_t state, bool* isNew) {
  (void)flags;  // the journal always serialises its own callers
  return excGuard(EXC_HERE, "fmapJournalCreate", [&]() -> FMapJournal* {
    std::unique_ptr<FMapJournal> j(new (std::nothrow) FMapJournal);
    if (!j) EXC_THROW(ERR_NOMEM);
    j->path = path != nullptr ? path : "";
    bool created = false;
    // A link under the journal's name is replaced, never written through.
    j->fd = fmapLockedOpen(path, O_RDWR | O_CREAT | O_NOFOLLOW, true, &created);
    j->folderOwed = created;
    if (isNew != nullptr) *isNew = created;
    // A journal this call made and could not start (a full disk) goes again: the failed open
    // leaves nothing behind. One that was there before is only emptied below.
    struct Closer {
      FMapJournal* j;
      bool created;
      ~Closer() {
        if (j == nullptr) return;
        if (created && ::unlink(j->path.c_str()) == 0) kv::fileNoteNames(kv::folderOf(j->path));
        ::close(j->fd);
      }
    } closer{j.get(), created};
    // A new epoch, so that no entry the file still holds counts; one write replaces the head.
    uint64_t epoch = 0;
    try {
      Head old = readHead(j->fd);
      if (old.version >= 2) epoch = old.word8 + 1;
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
      if (ftruncate(j->fd, 0) == 0) kv::fileNoteSize(j->fd);
      throw;
    }
    if (ftruncate(j->fd, static_cast<off_t>(kHead)) != 0) throwSys(errno);
    kv::fileNoteSize(j->fd);
    j->epoch = epoch;
    j->end = j->allocated = j->promised = kHead;
    j->state = state;
    j->headOwed = true;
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

int fmapJournalCommit(FMapJournal* j, bool last) {
  return excGuard(EXC_HERE, "fmapJournalCommit", [&] {
    std::lock_guard<std::mutex> lock(j->mutex);
    requireHealthy(j);
    // Bytes the maps still hold in memory reach the files, and the files reach the disk, before
    // the undo pages stop counting: the checkpoint must never stand on data only the process
    // has, nor on data only the system has.
    for (FMap* fm : j->maps) {
      fmap_internal::forgetPending(fm);
      if (!fm->unsynced) continue;
      if (int err = kv::fileSync(fm->fd); err != 0) syncFailed(j, err);
      fm->unsynced = false;
    }
    if (last) return 0;  // the journal is about to be removed
    // A new epoch (every entry written so far stops counting) and, for a pair being created,
    // the end of its creation; on the disk too, or a journal that came back after a power cut
    // would undo the checkpoint (or say that the pair's creation never finished).
    const uint64_t epoch = j->end != kHead ? j->epoch + 1 : j->epoch;
    const uint32_t state = j->state & ~static_cast<uint32_t>(FMAP_JOURNAL_CREATING);
    auto writeHead = [j](uint64_t e, uint32_t st) {
      unsigned char b[16];
      kv::putU64(b, e);
      kv::putU32(b + 8, static_cast<uint32_t>(fmap_internal::pageSize()));
      kv::putU32(b + 12, st);
      writeAll(j->fd, 8, b, 16);
    };
    if (epoch != j->epoch || state != j->state) {
      writeHead(epoch, state);
      j->headOwed = true;
    }
    if (j->headOwed) {
      try {
        syncLocked(j);
      } catch (...) {
        // The checkpoint did not reach the disk: the old head again, so that its saved pages
        // count for the next open, as they do for the changes made after this failure.
        try {
          writeHead(j->epoch, j->state);
        } catch (...) {
        }
        throw;
      }
    }
    j->epoch = epoch;
    j->state = state;
    j->end = j->promised = kHead;
    j->groupsSaved = 0;
    for (FMap* fm : j->maps) resetMap(fm);
    return 0;
  });
}

int fmapJournalSync(FMapJournal* j) {
  return excGuard(EXC_HERE, "fmapJournalSync", [&] {
    std::lock_guard<std::mutex> lock(j->mutex);
    syncLocked(j);
    return 0;
  });
}

int fmapJournalSetState(FMapJournal* j, uint32_t state) {
  return excGuard(EXC_HERE, "fmapJournalSetState", [&] {
    std::lock_guard<std::mutex> lock(j->mutex);
    unsigned char b[4];
    kv::putU32(b, state);
    writeAll(j->fd, 20, b, 4);
    j->state = state;
    j->headOwed = true;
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
  int code = 0;
  // Unlinked while still locked, so no other opener can take it for a live journal. Its folder
  // is synced so that it cannot come back after a power cut and undo the last checkpoint; a
  // journal whose name never reached the disk has never been synced either, so it held nothing.
  if (remove && ::unlink(j->path.c_str()) == 0) {
    std::string folder = kv::folderOf(j->path);
    kv::fileNoteNames(folder);
    if (!j->folderOwed) {
      int err = kv::folderSync(folder);
      code = err == 0 ? 0 : kv::sysErrToCode(err) != 0 ? kv::sysErrToCode(err) : ERR_OS;
    }
  }
  ::close(j->fd);
  errno = saved;
  delete j;
  return code;
}

int fmapJournalProbe(const char* path) {
  return excGuard(EXC_HERE, "fmapJournalProbe", [&] {
    Fd f;
    // A journal is always a file of its own: a symbolic link under its name is none.
    f.fd = fmap_internal::openRegular(path, O_RDONLY | O_NOFOLLOW);
    if (f.fd < 0) {
      if (errno == ENOENT || errno == ELOOP) return 0;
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
    jf.fd = fmap_internal::openRegular(path, O_RDWR | O_NOFOLLOW);
    if (jf.fd < 0) {
      if (errno == ENOENT || errno == ELOOP) return 0;
      throwSys(errno);
    }
    Head head = readHead(jf.fd);
    if (head.version == 0) return 0;
    std::vector<Entry> entries = readEntries(jf.fd, head, count, false);
    if (entries.empty()) return 0;
    if (g_hook != nullptr) g_hook();
    // Every page is saved once per checkpoint: the entries never overlap, their order is free.
    std::vector<unsigned char> buf;
    std::vector<bool> written(count, false);
    for (const Entry& e : entries) {
      for (uint64_t done = 0; done < e.length;) {
        uint64_t n = std::min<uint64_t>(e.length - done, kChunk);
        buf.resize(static_cast<size_t>(n));
        readAll(jf.fd, e.at + done, buf.data(), n);
        writeAll(fds[e.id], e.offset + done, buf.data(), n);
        done += n;
      }
      written[e.id] = true;
    }
    // The files are whole on the disk before the journal lets go of them. Emptying it needs no
    // sync of its own: until a writer changes the files again (after syncing its journal), a
    // second replay writes the same bytes.
    for (uint32_t id = 0; id < count; ++id)
      if (written[id])
        if (int err = kv::fileSync(fds[id]); err != 0) throwSys(err);
    empty(jf.fd, head);
    return 1;
  });
}
