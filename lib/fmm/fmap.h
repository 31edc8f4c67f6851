// FMap: a file mapped into memory. The data heap and the b-tree index live in such maps; the
// media readers open their input files through them, unmapped, and read them whole.
//
// Each open map reserves its address range once, so a pointer into the view stays valid while
// the file grows: growth allocates file space with posix_fallocate (a full disk is -18, never a
// fault on access) and maps the new pages behind the old ones. A writable open holds an exclusive
// flock, a read-only open a shared one; a refused lock is error 32.

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum : uint32_t {
  FMAP_HDR_DIRTY = 0x10,     // the header copy changed since the last flush
  FMAP_HDR_LIVE = 0x20,      // the used size is kept current at offset 8 of the file itself
  FMAP_NOCREATE = 0x40,      // fmapOpenRW: a missing file is an error, not a new file
  FMAP_UNMAPPED = 0x100000,  // read-only, read through the file handle, no view
  FMAP_LOCKED = 0x200000,    // the map owns a mutex that every operation takes
  FMAP_OWNED = 0x400000,     // open allocated the object, so close frees it
  FMAP_WRITABLE = 0x800000,  // read-write view that may grow; truncated to what is used on close
};

// Address space a writable map reserves unless the caller names another size: every offset of
// the index file (signed 32-bit) fits in it.
constexpr uint64_t FMAP_DEFAULT_RESERVE = 0x80000000ULL;

struct FMapJournal;

struct FMap {
  uint32_t flags = 0;
  char* path = nullptr;
  int fd = -1;
  // The first 32 bytes of the file; the third 32-bit word is the used size.
  unsigned char header[32] = {};
  unsigned char* view = nullptr;
  uint64_t mappedSize = 0;
  uint32_t growStep = 0;

  // Offset just past the last byte in use (mirrored in the header copy).
  uint64_t used = 0;
  // The reserved range starts at `view`; `osMapped` bytes of it (whole pages) map the file.
  uint64_t reserveSize = 0;
  uint64_t osMapped = 0;
  // Length of the file when it was opened: a failed open cuts it back to this.
  uint64_t openedLength = 0;
  // The file changed since its last sync (or its creation): set by every write, touch and
  // growth, so every change made through the view counts too.
  bool unsynced = false;
  // The file mostly grows at its end: its bytes below `sentAhead` were handed to the disk while
  // it grew (see setUsed).
  bool writeAhead = false;
  uint64_t sentAhead = 0;
  std::recursive_mutex* mutex = nullptr;

  // Undo journal of a database pair (see fmjournal.h); null when the file has none.
  FMapJournal* journal = nullptr;
  uint32_t journalId = 0;
  uint64_t journalEnd = 0;             // bytes that held committed data at the last checkpoint
  std::vector<uint64_t> journalBits;   // pages already saved since the last checkpoint

  // While `behind` is set (a heap's run of stores), writes that extend the file past everything
  // written since the open gather here, and new pages are not readied for writing through the
  // view. They are the bytes [pendingAt, pendingAt + pending.size()) as written; the file holds
  // those below `pendingSent` (never below pendingAt) too, and zeros in place of the others.
  // Every page first touched through a view costs a fault (the new tail of a growing file is all
  // such pages); one write through the handle fills many pages without them. Any other write, a
  // touch, a sync, a checkpoint and the close send and forget them, reads send those they cover
  // (fmapFlushPending sends them all), and the map's own reads and writes use them as they are.
  std::vector<unsigned char> pending;
  uint64_t pendingAt = 0;
  uint64_t pendingSent = 0;
  // Offset past the last byte written since the open: the file holds zeros from there on.
  uint64_t fresh = 0;
  bool behind = false;

  // Index files: the open tree (not owned). Heap files: the in-memory free-block index (owned).
  void* tree = nullptr;
  void* ext = nullptr;
  void (*extFree)(void*) = nullptr;
};

// Every open below takes, in place of opening `path` itself, a descriptor `fd` that the caller
// opened and locked (fmapLockedOpen) when `fd` is not -1; the map owns it from then on, also when
// the open fails.
//
// Creates or truncates the file, read-write with an exclusive lock, mapped with `mapSize` bytes
// (the file takes that length). `flags` may hold FMAP_LOCKED; `reserve` 0 takes the default.
FMap* fmapCreate(FMap* fm, const char* path, uint64_t mapSize, uint32_t growStep,
                 uint32_t flags = 0, uint64_t reserve = 0, int fd = -1);
// Opens an existing file read-only with a shared lock: mapped whole, or with FMAP_UNMAPPED read
// through the handle. The mapped size is the file length.
FMap* fmapOpen(FMap* fm, const char* path, uint32_t flags, int fd = -1);
// Opens or creates the file read-write with an exclusive lock and maps file length + growStep.
FMap* fmapOpenRW(FMap* fm, const char* path, uint32_t growStep, uint32_t flags = 0,
                 uint64_t reserve = 0, int fd = -1);
// Opens `path` with `oflags` (O_RDONLY, O_RDWR, O_CREAT...) and locks it, shared or exclusive,
// without waiting (32 when refused). The lock is checked to be on the file that the path names
// once it is held, so a file renamed over the path meanwhile is never taken for it. With `created`,
// tells whether this open created the file. With O_CREAT|O_NOFOLLOW, a symbolic link or a hard
// link (a regular file of more than one name) at the path is replaced by a new file, which counts
// as created. Raises; returns the descriptor.
int fmapLockedOpen(const char* path, int oflags, bool exclusive, bool* created = nullptr);
// Unmaps; a writable file is cut to `length`, or for 0 to its used size. Frees an object the open
// allocated. Never raises; errno is preserved.
int fmapClose(FMap* fm, uint64_t length = 0);
// fmapClose of a writable file cut to its used size, then synced (for a file about to replace
// another one): 0, or the code of the failed step.
int fmapCloseSync(FMap* fm);

int fmapGrow(FMap* fm, uint64_t extra);
// Copies `length` bytes (none when src is null) to `offset`, growing the mapping when needed, and
// raises the used size to the end of the range. Does nothing on a read-only mapped file.
int fmapWrite(FMap* fm, uint64_t offset, const void* src, uint64_t length);
int fmapReserve(FMap* fm, uint64_t offset, uint64_t length);
// Copies out of the file (dst null: only checks the range). -14 past the mapped size.
int fmapRead(FMap* fm, uint64_t offset, void* dst, uint64_t length);
int fmapReadRaw(FMap* fm, uint64_t offset, void* dst, uint64_t length);

// One 32-bit little-endian value: the Get/Put forms return codes, the others raise.
int fmapGetLong(FMap* fm, uint64_t offset, uint32_t* value);
int fmapPutLong(FMap* fm, uint64_t offset, uint32_t value);
uint32_t fmapLong(FMap* fm, uint64_t offset);
int fmapSetLong(FMap* fm, uint64_t offset, uint32_t value);

// Must precede any change made through a pointer into the view: saves the pages of the range
// that held committed data to the undo journal, once per checkpoint, when the map has one.
// Raises only when the journal cannot grow.
int fmapTouch(FMap* fm, uint64_t offset, uint64_t length);
// Makes sure the journal can take `bytes` more without growing, so that the changes that follow
// cannot fail half-way.
int fmapTouchReserve(FMap* fm, uint64_t bytes);
// Makes everything written to a writable file, through the view or not, reach the disk
// (nothing to do when it has not changed since its last sync). A failed sync raises the system's
// error (-18 for a full disk).
int fmapSync(FMap* fm);
// Sends the bytes a map still holds in memory (see FMap::pending) to the file, so that the
// view shows them. Returns 0 or the code of the failed write.
int fmapFlushPending(FMap* fm);
// Whether bytes of a range of the file still wait in memory.
inline bool fmapPendingOverlaps(const FMap* fm, uint64_t offset, uint64_t length) {
  if (fm == nullptr || fm->pending.empty()) return false;
  return offset < fm->pendingAt + fm->pending.size() && offset + length > fm->pendingSent;
}

inline bool fmapInView(const FMap* fm, const void* p) {
  auto* b = static_cast<const unsigned char*>(p);
  return fm != nullptr && fm->view != nullptr && b >= fm->view && b < fm->view + fm->mappedSize;
}

// Holds the map's mutex (when it has one) for a scope.
class FMapLock {
 public:
  explicit FMapLock(FMap* fm) : m_(fm != nullptr ? fm->mutex : nullptr) {
    if (m_ != nullptr) m_->lock();
  }
  ~FMapLock() {
    if (m_ != nullptr) m_->unlock();
  }
  FMapLock(const FMapLock&) = delete;
  FMapLock& operator=(const FMapLock&) = delete;

 private:
  std::recursive_mutex* m_;
};

struct FMapCloser {
  void operator()(FMap* fm) const { fmapClose(fm); }
};
using FMapPtr = std::unique_ptr<FMap, FMapCloser>;

namespace fmap_internal {
// Non-raising-guard forms for the heap and the index, which run inside their own guards.
void grow(FMap* fm, uint64_t extra);
void write(FMap* fm, uint64_t offset, const void* src, uint64_t length);
void touch(FMap* fm, uint64_t offset, uint64_t length);
// A range that an operation is about to change: its pages are saved to the journal now, without
// waiting for the disk, so that one sync at the operation's first touch covers the pages of
// several places. Changes nothing; raises like touch.
void pretouch(FMap* fm, uint64_t offset, uint64_t length);
void setUsed(FMap* fm, uint64_t used);
// fmapTouchReserve without the guard.
void journalEnsureFor(FMap* fm, uint64_t bytes);
uint64_t pageSize();
// Pages [from, to) of the view (whole pages, within the mapping) are about to be written: their
// page-table entries are made writable in one call, where each page would otherwise stop on a
// fault of its own. Systems without the call just fault as before.
void readyForWriting(FMap* fm, uint64_t from, uint64_t to);
// Opens `path` (open flags without O_CREAT) if it is a regular file: the descriptor, or -1 with
// errno set (EACCES for a folder, a pipe or a device). Never waits on a pipe.
int openRegular(const char* path, int oflags);
// Temporaries beside a file of a database pair (a replacement's copies and intent, a compaction's
// index, a file made afresh in place of a link): `<file>`, this tag and two digits. The tag is no
// name a user types, and the names are few, so that an open finds by name what a process that
// died left, without reading the folder.
inline constexpr char kTempTag[] = ".kv~tmp~";
inline constexpr int kTempSlots = 16;
std::string tempName(const std::string& of, int slot);
// Makes a new empty file under the first free temporary name of `of`, locked exclusively (flock)
// before the name appears where the file system allows it (O_TMPFILE), so that nobody clearing
// up sees it unlocked. Elsewhere it is made under its name while its folder is locked shared (see
// FolderLock), until it is locked itself: one clearing up removes an empty temporary only under
// the folder's exclusive lock. `mode` is less the umask. The descriptor (read-write,
// close-on-exec) and its name, or -1 with errno (EEXIST: every name is taken; EWOULDBLOCK: the
// folder stayed locked).
int createTemp(const std::string& of, mode_t mode, std::string* path);
// A temporary's name is its maker's only while it leads to the file the maker holds open (and
// locked): one clearing up may have removed it, and another maker given the name to a new file.
// Nobody removes such a name without holding its file locked, so while the maker holds its lock
// and the name leads to its file, the name stays its own.
// Whether `name` (not followed, when a link) is the file open as `fd`.
bool nameIsFile(const std::string& name, int fd);
// Renames the temporary `temp`, open as `fd`, to `to` only while its name leads to that file:
// otherwise nothing is renamed and -1 is returned with errno ESTALE. -1 with errno when the
// rename fails.
int renameOwnTemp(int fd, const std::string& temp, const std::string& to);
// Removes the temporary `temp`, open as `fd`, only while its name leads to that file.
void removeOwnTemp(int fd, const std::string& temp);
// A lock (flock) of the folder that holds the file `path`: shared while a temporary is named
// before it can be locked, exclusive while an empty one is cleared away. A shared lock waits a
// moment for an exclusive one to go; an exclusive one is never waited for. Where the folder
// cannot be locked at all (a file system without such locks), neither is held.
class FolderLock {
 public:
  FolderLock(const std::string& path, bool exclusive);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool held() const { return held_; }
  // Another holds the folder locked (after the wait, for a shared lock).
  bool busy() const { return busy_; }

 private:
  int fd_ = -1;
  bool held_ = false, busy_ = false;
};
// Test seam: with false, temporaries are made under their names, as on a file system without
// unnamed files.
void setUnnamedTemps(bool on);
// fmapFlushPending without the guard (raises).
void flushPending(FMap* fm);
// fmapSync without the guard and the lock.
void sync(FMap* fm);
// Sends the pending bytes and keeps none (raises).
void forgetPending(FMap* fm);
// The bytes [offset, offset + length) where the map holds them in memory, or null (after
// sending those that wait there): then the view shows them.
const unsigned char* pendingBytes(FMap* fm, uint64_t offset, uint64_t length);
}  // namespace fmap_internal
