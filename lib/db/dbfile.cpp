// The database pair: heap and index opened, changed and closed together.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/db/btint.h"
#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmem.h"
#include "platform/bytes.h"
#include "platform/filesync.h"
#include "platform/syserr.h"

namespace {

// Runs the index step that makes a newly written heap block reachable; when it raises, the block
// is given back (a failure to free only leaves it unreachable) and the code goes on up.
template <class Step>
void freeBlockOnRaise(FMap* heap, int32_t at, Step&& step) {
  try {
    step();
  } catch (...) {
    try {
      fmemFree(heap, at);
    } catch (...) {
    }
    throw;
  }
}

constexpr uint32_t kStep = 1U << 20;

// Counts the keys that hold each data offset, over the whole index, the first time a change
// would free a block; from then on every change keeps the counts.
void countOwners(DbFile* db) {
  if (db->ownersBuilt) return;
  std::vector<uint32_t> held;
  bt::values(db->index, &held);
  std::unordered_map<uint32_t, uint32_t> counts;
  counts.reserve(held.size());
  for (uint32_t v : held) ++counts[v];
  db->owners.swap(counts);
  db->ownersBuilt = true;
}

// A block that another key holds too is never freed: the pair is damaged (-5), and freeing it
// would hand that key's record to the next write.
void requireSoleOwner(DbFile* db, uint32_t offset) {
  countOwners(db);
  auto it = db->owners.find(offset);
  if (it != db->owners.end() && it->second > 1) EXC_THROW(ERR_INVDATA);
}

// After a change: `added` is held by one key more, `dropped` (0: none) by one key less. Counts
// that cannot be kept are dropped, to be made again when next needed.
void keepOwners(DbFile* db, uint32_t added, uint32_t dropped) {
  if (!db->ownersBuilt) return;
  try {
    auto& owners = db->owners;
    auto gone = dropped != 0 ? owners.find(dropped) : owners.end();
    if (gone != owners.end() && gone->second == 1 && added != 0 && owners.count(added) == 0) {
      // A replacement: the entry moves to the new block (no allocation).
      auto node = owners.extract(gone);
      node.key() = added;
      owners.insert(std::move(node));
      return;
    }
    if (gone != owners.end() && --gone->second == 0) owners.erase(gone);
    if (added != 0) ++owners[added];  // last: an insertion may move every entry
  } catch (...) {
    db->owners.clear();
    db->ownersBuilt = false;
  }
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool hasExt(const std::string& p, size_t dot, const char* ext) {
  if (p.size() - dot - 1 != std::strlen(ext)) return false;
  for (size_t i = 0; ext[i] != '\0'; ++i)
    if (std::toupper(static_cast<unsigned char>(p[dot + 1 + i])) != ext[i]) return false;
  return true;
}

// Whether the data block at `offset` is in use and holds `length` bytes.
bool blockHolds(FMap* heap, uint32_t offset, uint32_t length) {
  if (offset < FMEM_FIRST_BLOCK + 4 || offset % 4 != 0) return false;
  uint32_t word = 0;
  if (heap->view != nullptr && offset <= heap->mappedSize) word = kv::getU32(heap->view + offset - 4);
  else if (fmapGetLong(heap, offset - 4ULL, &word) != 0) return false;
  uint32_t size = word & ~3U;
  return (word & 3) == 1 && size >= 8 && length <= size - 4 &&
         kv::rangeInside(offset, length, heap->mappedSize);
}

int32_t readData(FMap* heap, uint32_t offset, void* dst, uint32_t length) {
  FMapLock lock(heap);
  // Callers go on to read the block through the view.
  if (offset >= 4 && fmapPendingOverlaps(heap, offset - 4ULL, length + 4ULL) &&
      fmapFlushPending(heap) != 0)
    return -1;
  if (!blockHolds(heap, offset, length)) return -1;
  if (dst != nullptr && length != 0) {
    if (heap->view != nullptr) std::memcpy(dst, heap->view + offset, length);
    else if (fmapReadRaw(heap, offset, dst, length) != 0) return -1;
  }
  return static_cast<int32_t>(offset);
}

// When an enumeration that reads data arrives in a leaf, the data blocks of the records of the
// next leaf are asked for at once (those of this leaf were asked for one leaf earlier): records
// were rarely written in key order, and reading one block at a time would wait for each in turn.
void prefetchEntries(DbFile* db, uint32_t pg) {
  BtTree* t = db->index;
  FMap* heap = db->heap;
  BtPageTab& tb = bt::tab(t, pg);
  unsigned char* p = t->fm.view + pg;
  for (int i = 0; i < bt::count(tb); ++i) {
    uint32_t v = kv::getU32(bt::entryAt(p, tb, i) + 4);
    if (v < heap->mappedSize) __builtin_prefetch(heap->view + v);
  }
}

void prefetchAhead(DbFile* db, bool forward) {
  BtTree* t = db->index;
  int lv = t->desc.level, h = btHeight(t);
  const BtLevel& c = t->desc.stack[static_cast<size_t>(lv)];
  if (c.page == db->prefetched || db->heap->view == nullptr || lv != h - 1) return;
  if (db->prefetched == 0) prefetchEntries(db, c.page);  // the first leaf of a walk
  db->prefetched = c.page;
  if (lv == 0) return;
  // The neighbour leaf under the same parent, in the walk's direction.
  const BtLevel& up = t->desc.stack[static_cast<size_t>(lv - 1)];
  BtPageTab& ut = bt::tab(t, up.page);
  unsigned char* pp = t->fm.view + up.page;
  int s = forward ? up.idx + 1 : up.idx - 1;
  if (s < -1 || s >= bt::count(ut)) return;
  uint32_t next = s < 0 ? bt::pgLeftmost(pp) : kv::getU32(bt::entryAt(pp, ut, s));
  prefetchEntries(db, next);
}

int dupFd(int fd) {
  int d = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (d < 0) {
    int code = kv::sysErrToCode(errno);
    EXC_THROW(code != 0 ? code : ERR_OS);
  }
  return d;
}

uint64_t lengthOf(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int code = kv::sysErrToCode(errno);
    EXC_THROW(code != 0 ? code : ERR_OS);
  }
  return static_cast<uint64_t>(st.st_size);
}

// Whether this is the first change since the last checkpoint. Then every place it is likely to
// change is saved to the journal ahead, so that they all wait for one sync rather than one each.
bool firstChange(DbFile* db) {
  return db->journal != nullptr && fmap_internal::journalIdle(db->journal);
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pair being opened: what it holds so far is given back when the open fails. A creation that
// got as far as changing the files leaves both empty before its journal goes, so the pair never
// looks damaged, only absent.
struct Pending {
  DbFile* db;
  std::string index, heap;
  bool madeIndex = false, madeHeap = false;
  bool creating = false;
  ~Pending() {
    if (db == nullptr) return;
    if (db->index != nullptr) {
      fmapClose(&db->index->fm, db->index->fm.openedLength);
      delete db->index;
    }
    if (db->heap != nullptr) fmapClose(db->heap, db->heap->openedLength);
    if (creating) {
      for (int fd : {db->lockIndex, db->lockHeap})
        if (fd >= 0 && ftruncate(fd, 0) != 0) {
        }
    }
    if (madeIndex && ::unlink(index.c_str()) == 0) kv::fileNoteNames(kv::folderOf(index));
    if (madeHeap && ::unlink(heap.c_str()) == 0) kv::fileNoteNames(kv::folderOf(heap));
    if (db->journal != nullptr) fmapJournalClose(db->journal, true);
    closeFd(db->lockIndex);
    closeFd(db->lockHeap);
    delete db;
  }
};

void syncFolder(const std::string& folder) {
  if (int err = kv::folderSync(folder); err != 0) {
    int code = kv::sysErrToCode(err);
    EXC_THROW(code != 0 ? code : ERR_OS);
  }
}

// Creates both files afresh over the locked pair. The journal marks the creation unfinished,
// and the mark and the names of all three files reach the disk before the files change. The
// mark goes at the first checkpoint (flush or close), after the files reached the disk: until
// then the pair counts as absent, whether the process dies or the power goes.
void createPair(Pending& p, const BtKeyType* keyType, int duplicates, uint32_t lockFlag,
                const std::string& journal) {
  DbFile* db = p.db;
  bool journalIsNew = false;
  db->journal = fmapJournalCreate(journal.c_str(), lockFlag, FMAP_JOURNAL_CREATING, &journalIsNew);
  if (db->journal == nullptr) EXC_THROW(ERR_CREATE);
  p.creating = true;
  // A new journal's sync takes its folder along, and with it the files the locks created.
  fmapJournalSync(db->journal);
  std::string folder = kv::folderOf(journal);
  if (p.madeIndex && (!journalIsNew || kv::folderOf(p.index) != folder))
    syncFolder(kv::folderOf(p.index));
  if (p.madeHeap && (!journalIsNew || kv::folderOf(p.heap) != folder))
    syncFolder(kv::folderOf(p.heap));
  db->index = btCreate(p.index.c_str(), keyType, duplicates, kStep, lockFlag, dupFd(db->lockIndex));
  if (db->index == nullptr) EXC_THROW(ERR_CREATE);
  db->heap = fmemCreate(nullptr, p.heap.c_str(), kStep, kStep, lockFlag, dupFd(db->lockHeap));
  if (db->heap == nullptr) EXC_THROW(ERR_CREATE);
  p.creating = false;
}

}  // namespace

namespace db_internal {

ReadLock::~ReadLock() {
  closeFd(index);
  closeFd(heap);
}

namespace {
void (*g_afterSettle)() = nullptr;
}  // namespace

void setReaderRelock(void (*fn)()) { g_afterSettle = fn; }

void lockForReading(ReadLock& lock, const std::string& ix, const std::string& hp,
                    bool heapOptional) {
  std::string jn = dbPath(ix.c_str(), "NVJ");
  // The intent that the last settling left in place (one this reader cannot finish because
  // nothing can be renamed here, or one that does not read whole), as it was then: while that one
  // is still there unchanged, the pair is read as it stands.
  std::string kept;
  int settles = 0, replays = 0;
  for (;;) {
    closeFd(lock.index);
    closeFd(lock.heap);
    lock.index = fmapLockedOpen(ix.c_str(), O_RDONLY, false);
    if (!heapOptional || exists(hp)) lock.heap = fmapLockedOpen(hp.c_str(), O_RDONLY, false);
    // A replacement of the pair that a writer left half-way is finished first, under exclusive
    // locks, before the journal is looked at: a journal beside it is the old pair's. It is looked
    // for each time the locks are taken again: another save may have died while they were free.
    const std::string intent = db_internal::intentStamp(ix);
    if (intent.empty()) lock.keepIntent = false;
    if (!intent.empty() && intent != kept) {
      if (++settles > 8) EXC_THROW(ERR_SHARING);
      closeFd(lock.index);
      closeFd(lock.heap);
      {
        ReadLock w;
        w.index = fmapLockedOpen(ix.c_str(), O_RDONLY, true);
        if (!heapOptional || exists(hp)) w.heap = fmapLockedOpen(hp.c_str(), O_RDONLY, true);
        // Where nothing can be renamed (a read-only folder), a pair still untouched is read as
        // it stands, and the intent waits. The files renamed in stay locked until it is done.
        const std::string before = db_internal::intentStamp(ix);
        const db_internal::Settle settled =
            db_internal::settleReplace(ix, hp, {{&w.heap, &w.index}}, O_RDONLY, true);
        lock.keepIntent = settled == db_internal::Settle::KeptOld;
        kept = settled == db_internal::Settle::KeptOld || settled == db_internal::Settle::Left
                   ? before
                   : "";
      }
      if (g_afterSettle != nullptr) g_afterSettle();
      continue;
    }
    // With the locks held no writer is alive: what the journal says is what it left.
    int state = fmapJournalProbe(jn.c_str());
    if ((state & FMAP_JOURNAL_UNFINISHED) != 0 ||
        (lengthOf(lock.index) == 0 && lock.heap >= 0 && lengthOf(lock.heap) == 0))
      EXC_THROW(ERR_FILE_NOT_FOUND);
    if ((state & FMAP_JOURNAL_HOT) == 0) return;
    // A writer died while its flush was reaching the files: finish that under exclusive locks,
    // then take the shared ones again.
    if (replays++ >= 3) EXC_THROW(ERR_SHARING);
    closeFd(lock.index);
    closeFd(lock.heap);
    ReadLock w;
    w.index = fmapLockedOpen(ix.c_str(), O_RDWR, true);
    w.heap = fmapLockedOpen(hp.c_str(), O_RDWR, true);
    const int fds[] = {w.heap, w.index};
    fmapJournalReplay(jn.c_str(), fds, 2);
  }
}

}  // namespace db_internal

std::string dbPath(const char* path, const char* ext) {
  std::string p = path != nullptr ? path : "";
  size_t slash = p.find_last_of("/\\");
  size_t dot = p.find_last_of('.');
  bool ours = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
              (hasExt(p, dot, "NVX") || hasExt(p, dot, "NVD"));
  std::string e = ext;
  if (ours) {
    bool lower = std::islower(static_cast<unsigned char>(p[dot + 1])) != 0;
    if (lower)
      for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p.substr(0, dot + 1) + e;
  }
  return p + "." + e;
}


DbFile* dbFileInit(const char* path, const BtKeyType* keyType, int duplicates, int mode, int lock,
                   uint32_t flags) {
  return excGuard(EXC_HERE, "dbFileInit", [&] {
    if (path == nullptr || *path == '\0') EXC_THROW(ERR_PARAM);
    std::string ix = dbPath(path, "NVX"), hp = dbPath(path, "NVD");
    DbFile* db =
        dbFileInitPair(ix.c_str(), hp.c_str(), keyType, duplicates, mode, lock, flags);
    if (db == nullptr) EXC_THROW(ERR_OPEN);
    return db;
  });
}

DbFile* dbFileInitPair(const char* indexPath, const char* heapPath, const BtKeyType* keyType,
                       int duplicates, int mode, int lock, uint32_t flags) {
  return excGuard(EXC_HERE, "dbFileInitPair", [&] {
    if (indexPath == nullptr || *indexPath == '\0' || heapPath == nullptr || *heapPath == '\0' ||
        mode < DB_READ || mode > DB_OPEN_OR_CREATE)
      EXC_THROW(ERR_PARAM);
    db_internal::setRefusal("");
    std::string jn = dbPath(indexPath, "NVJ");
    uint32_t lockFlag = lock != 0 ? static_cast<uint32_t>(FMAP_LOCKED) : 0u;
    Pending p{new DbFile, indexPath, heapPath};
    DbFile* db = p.db;
    if (mode == DB_READ) {
      db_internal::ReadLock rl;
      db_internal::lockForReading(rl, p.index, p.heap, false);
      std::swap(db->lockIndex, rl.index);
      std::swap(db->lockHeap, rl.heap);
      db->index = btOpen(indexPath, keyType, BT_READ, 0, lockFlag, dupFd(db->lockIndex));
      db->heap = fmemOpen(nullptr, heapPath, (flags & FMAP_UNMAPPED) | lockFlag,
                          dupFd(db->lockHeap));
      if (db->index == nullptr || db->heap == nullptr) EXC_THROW(ERR_OPEN);
      db_internal::removeReplaceLeftovers(p.index, p.heap, rl.keepIntent);
      p.db = nullptr;
      return db;
    }
    // A writer: the index is always locked first, so two openers never each hold one file.
    bool create = mode == DB_CREATE || mode == DB_OPEN_OR_CREATE;
    // A new pair is made of new files: a link under either name is replaced, not written through.
    int oflags = create ? O_RDWR | O_CREAT : O_RDWR;
    if (mode == DB_CREATE) oflags |= O_NOFOLLOW;
    db->lockIndex = fmapLockedOpen(indexPath, oflags, true, &p.madeIndex);
    db->lockHeap = fmapLockedOpen(heapPath, oflags, true, &p.madeHeap);
    // A replacement left half-way is finished before anything else; the files renamed into the
    // pair come locked in place of the old ones, so that no other opener takes them sooner.
    const db_internal::HeldLocks held{{&db->lockHeap, &db->lockIndex}, {&p.madeHeap, &p.madeIndex}};
    db_internal::settleReplace(p.index, p.heap, held, O_RDWR);
    int state = fmapJournalProbe(jn.c_str());
    bool blankIndex = p.madeIndex || lengthOf(db->lockIndex) == 0;
    bool blankHeap = p.madeHeap || lengthOf(db->lockHeap) == 0;
    bool absent = (state & FMAP_JOURNAL_UNFINISHED) != 0 || (blankIndex && blankHeap);
    if (mode == DB_CREATE || (absent && mode == DB_OPEN_OR_CREATE)) {
      createPair(p, keyType, duplicates, lockFlag, jn);
    } else {
      if (absent) EXC_THROW(ERR_FILE_NOT_FOUND);
      // Only a pair that does not exist is created: one file without the other is damage, and
      // creating over it would throw away what the other file holds.
      if (blankIndex || blankHeap) EXC_THROW(ERR_INVDATA);
      if ((state & FMAP_JOURNAL_HOT) != 0) {
        const int fds[] = {db->lockHeap, db->lockIndex};
        fmapJournalReplay(jn.c_str(), fds, 2);
      }
      db->index = btOpen(indexPath, keyType, BT_WRITE, kStep, lockFlag, dupFd(db->lockIndex));
      db->heap = fmemOpenRW(nullptr, heapPath, kStep, lockFlag, dupFd(db->lockHeap));
      if (db->index == nullptr || db->heap == nullptr) EXC_THROW(ERR_OPEN);
      db->journal = fmapJournalCreate(jn.c_str(), lockFlag);
      if (db->journal == nullptr) EXC_THROW(ERR_CREATE);
    }
    fmapJournalAttach(db->journal, db->heap, 0);
    fmapJournalAttach(db->journal, &db->index->fm, 1);
    db_internal::removeReplaceLeftovers(p.index, p.heap);
    p.madeIndex = p.madeHeap = false;
    p.db = nullptr;
    return db;
  });
}

DbFile* dbCreate(const char* path, const BtKeyType* keyType, int lock) {
  return dbFileInit(path, keyType, 0, DB_CREATE, lock, 0);
}

DbFile* dbOpenOrCreate(const char* path, const BtKeyType* keyType, int lock) {
  return dbFileInit(path, keyType, 0, DB_OPEN_OR_CREATE, lock, 0);
}

DbFile* dbOpen(const char* path, const BtKeyType* keyType, uint32_t flags) {
  return dbFileInit(path, keyType, 0, DB_READ, 0, flags);
}

bool dbExists(const char* path) {
  return btIsIndexFile(dbPath(path, "NVX").c_str()) && exists(dbPath(path, "NVD"));
}

int dbFlush(DbFile* db) {
  return excGuard(EXC_HERE, "dbFlush", [&] {
    FMapLock li(&db->index->fm);
    FMapLock lh(db->heap);
    fmap_internal::forgetPending(db->heap);  // stores still held in memory reach the file
    if (btFlush(db->index) != 0) EXC_THROW(ERR_WRITE);
    if (db->journal != nullptr) fmapJournalCommit(db->journal);
    return 0;
  });
}

int dbClose(DbFile* db) {
  if (db == nullptr) return 0;
  int code = 0;
  // Called inside a guarded frame, the flush and the checkpoint raise rather than return: the
  // files are closed all the same, and the first code is returned.
  auto run = [&code](auto&& step) {
    int c;
    try {
      c = step();
    } catch (...) {
      c = ExcCurrentCode();
    }
    if (code == 0) code = c;
  };
  {
    FMapLock li(db->index != nullptr ? &db->index->fm : nullptr);
    FMapLock lh(db->heap);
    if (db->index != nullptr) run([&] { return btFlush(db->index); });
    // Sync the files and remove the journal (syncing its folder) before the files are cut to
    // their used ends. A flush or sync that failed leaves the journal, so that the next open
    // puts the pair back to the last checkpoint rather than trust what may not have reached the
    // disk. The cut itself needs no sync: a file left longer holds its used end.
    if (db->journal != nullptr) {
      if (code == 0) run([&] { return fmapJournalCommit(db->journal, true); });
      int removed = fmapJournalClose(db->journal, code == 0);
      if (code == 0) code = removed;
      db->journal = nullptr;
    }
  }
  int c2 = btClose(db->index);
  int c3 = fmemClose(db->heap);
  closeFd(db->lockIndex);
  closeFd(db->lockHeap);
  delete db;
  return code != 0 ? code : c2 != 0 ? c2 : c3;
}

int32_t dbRecPut(DbFile* db, void* key, const void* data, uint32_t length) {
  int32_t r = excGuard(EXC_HERE, "dbRecPut", [&] {
    if (data == nullptr || length == 0) EXC_THROW(ERR_PARAM);
    FMapLock li(&db->index->fm);
    FMapLock lh(db->heap);
    if (firstChange(db)) {
      if (key != nullptr) bt::prepare(db->index, key);
      fmemPrepare(db->heap, length, 0);
    }
    int32_t at = fmRecPut(db->heap, 1, data, length);
    if (at < 0) EXC_THROW(ERR_NOMEM);
    if (key != nullptr) {
      freeBlockOnRaise(db->heap, at, [&] { btKeyPut(db->index, key, static_cast<uint32_t>(at)); });
      keepOwners(db, static_cast<uint32_t>(at), 0);
    }
    return at;
  });
  return r < 0 ? -1 : r;
}

int32_t dbRecReplace(DbFile* db, void* key, const void* data, uint32_t length, bool writeBehind) {
  int32_t r = excGuard(EXC_HERE, "dbRecReplace", [&] {
    if (key == nullptr || data == nullptr || length == 0) EXC_THROW(ERR_PARAM);
    FMapLock li(&db->index->fm);
    FMapLock lh(db->heap);
    struct Behind {
      FMap* heap;
      ~Behind() { heap->behind = false; }
    } behind{db->heap};
    db->heap->behind = writeBehind;
    bt::requireWritable(db->index);
    // The lookup runs on a copy: it hands the stored key's bytes back into its key.
    uint32_t len = bt::callerKeyLen(db->index, key);
    std::vector<unsigned char> probe(static_cast<unsigned char*>(key),
                                     static_cast<unsigned char*>(key) + len);
    bool first = firstChange(db);
    if (first) bt::prepare(db->index, key);
    uint32_t old = 0;
    bool found = btKeyGet(db->index, probe.data(), &old) == 0;
    if (first) fmemPrepare(db->heap, length, found ? static_cast<int32_t>(old) : 0);
    if (found) {
      fmemCapacity(db->heap, static_cast<int32_t>(old));  // -5 for a damaged block
      requireSoleOwner(db, old);
    }
    int32_t at = fmRecPut(db->heap, 1, data, length);
    if (at < 0) EXC_THROW(ERR_NOMEM);
    freeBlockOnRaise(db->heap, at, [&] {
      if (found) {
        // Room for freeing the old block is made now, so that the last step does not fail on
        // a journal that cannot grow.
        fmapTouchReserve(db->heap, 4 * FMAP_JOURNAL_TOUCH_MAX);
        btKeyReplace(db->index, key, static_cast<uint32_t>(at), nullptr);
      } else {
        btKeyPut(db->index, key, static_cast<uint32_t>(at));
      }
    });
    keepOwners(db, static_cast<uint32_t>(at), found ? old : 0);
    if (found) fmemFree(db->heap, static_cast<int32_t>(old));
    return at;
  });
  return r < 0 ? -1 : r;
}

int32_t dbRecGet(DbFile* db, void* key, void* dst, uint32_t length) {
  return excGuard(EXC_HERE, "dbRecGet", [&] {
    uint32_t v = 0;
    int r = btKeyGet(db->index, key, &v);
    if (r != 0) return r;
    return dst != nullptr ? readData(db->heap, v, dst, length) : static_cast<int32_t>(v);
  });
}

namespace {

// One step of a walk in key order; the data blocks of the records ahead are asked for early.
int32_t stepRecord(DbFile* db, void* keyBuffer, void* dst, uint32_t length, bool forward,
                   const char* function) {
  return excGuard(EXC_HERE, function, [&] {
    FMapLock lock(&db->index->fm);
    uint32_t v = 0;
    int r = bt::step(db->index, keyBuffer, &v, forward);
    if (r != 0) {
      db->prefetched = 0;
      return r;
    }
    if (dst == nullptr) return static_cast<int32_t>(v);
    prefetchAhead(db, forward);
    return readData(db->heap, v, dst, length);
  });
}

}  // namespace

// A walk over keys alone mostly steps within a leaf, where nothing can fail: those steps skip
// the guard.
int32_t dbRecGetNext(DbFile* db, void* keyBuffer, void* dst, uint32_t length) {
  uint32_t v = 0;
  if (dst == nullptr && db != nullptr && bt::stepInLeaf(db->index, keyBuffer, &v, true))
    return static_cast<int32_t>(v);
  return stepRecord(db, keyBuffer, dst, length, true, "dbRecGetNext");
}

int32_t dbRecGetPrev(DbFile* db, void* keyBuffer, void* dst, uint32_t length) {
  uint32_t v = 0;
  if (dst == nullptr && db != nullptr && bt::stepInLeaf(db->index, keyBuffer, &v, false))
    return static_cast<int32_t>(v);
  return stepRecord(db, keyBuffer, dst, length, false, "dbRecGetPrev");
}

int dbRecDel(DbFile* db, void* key) {
  return excGuard(EXC_HERE, "dbRecDel", [&] {
    FMapLock li(&db->index->fm);
    FMapLock lh(db->heap);
    bool first = firstChange(db);
    if (first) bt::prepare(db->index, key);
    uint32_t v = 0;
    int r = btKeyGet(db->index, key, &v);
    if (r != 0) return r;
    if (first) fmemPrepare(db->heap, 0, static_cast<int32_t>(v));
    // A key whose block is damaged is refused before anything changes.
    if (fmemCapacity(db->heap, static_cast<int32_t>(v)) < 0) EXC_THROW(ERR_INVDATA);
    bt::requireWritable(db->index);
    requireSoleOwner(db, v);  // walks pages of its own: the cursor stays on the entry
    bt::deleteAtCursor(db->index, key);  // the lookup left the cursor on the entry
    keepOwners(db, 0, v);
    fmemFree(db->heap, static_cast<int32_t>(v));
    return 0;
  });
}

int dbCheck(DbFile* db, std::string* why) {
  if (db == nullptr || db->index == nullptr || db->heap == nullptr) {
    if (why != nullptr) *why = "no pair";
    return ERR_INVDATA;
  }
  FMapLock li(&db->index->fm);
  FMapLock lh(db->heap);
  std::vector<uint32_t> held;
  if (int r = btCheck(db->index, why, &held); r != 0) return r;
  std::sort(held.begin(), held.end());
  return fmemCheck(db->heap, why, &held);
}

int32_t dbDataRead(FMap* heap, int32_t offset, void* dst, uint32_t length) {
  return readData(heap, static_cast<uint32_t>(offset), dst, length);
}

bool dbIsMapped(const DbFile* db, const void* address) {
  return db != nullptr && (fmapInView(db->heap, address) ||
                           (db->index != nullptr && fmapInView(&db->index->fm, address)));
}
