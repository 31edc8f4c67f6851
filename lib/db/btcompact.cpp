// Compaction: the index rebuilt fully packed in a temporary file that replaces it in one rename.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/db/btint.h"
#include "lib/db/db.h"
#include "lib/db/dbreplace.h"
#include "lib/fmm/fmap.h"
#include "platform/filereplace.h"
#include "platform/filesync.h"
#include "platform/syserr.h"

namespace {

// Appends keys in ascending order, filling every page as far as it goes.
class BulkLoader {
 public:
  explicit BulkLoader(BtTree* t) : t_(t) { path_.push_back(bt::root(t)); }

  void add(const unsigned char* key, uint32_t len, uint32_t value) {
    e_.resize(8 + len);
    kv::putU32(e_.data(), BT_NONE);
    kv::putU32(e_.data() + 4, value);
    std::memcpy(e_.data() + 8, key, len);
    uint32_t s = static_cast<uint32_t>(e_.size());
    if (used(path_.back()) + s <= BT_ENTRIES) {
      append(path_.back(), e_);
      return;
    }
    // The key goes up into the lowest ancestor with room; a new chain of pages starts below it.
    int i = static_cast<int>(path_.size()) - 2;
    while (i >= 0 && used(path_[static_cast<size_t>(i)]) + s > BT_ENTRIES) --i;
    if (i < 0) {
      if (bt::height(t_) >= BT_MAX_HEIGHT) EXC_THROW(ERR_TOOLONG);
      uint32_t root = path_[0];
      uint32_t moved = bt::allocPage(t_);
      unsigned char* m = bt::pageW(t_, moved);
      unsigned char* r = bt::pageW(t_, root);
      uint32_t ru = bt::pgUsed(r);
      kv::putU32(m + 4, bt::pgLeftmost(r));
      std::memcpy(m + BT_PAGE_HEAD, r + BT_PAGE_HEAD, ru);
      kv::putU16(m + 8, static_cast<uint16_t>(ru));
      std::memset(r + BT_PAGE_HEAD, 0, ru);
      kv::putU16(r + 8, 0);
      kv::putU32(r + 4, moved);
      bt::invalidate(t_, root);
      bt::invalidate(t_, moved);
      path_.insert(path_.begin() + 1, moved);
      bt::setHeight(t_, bt::height(t_) + 1);
      i = 0;
    }
    // New pages from the leaf level up to just below the ancestor.
    uint32_t below = BT_NONE;
    std::vector<uint32_t> chain(path_.size() - static_cast<size_t>(i) - 1);
    for (size_t k = chain.size(); k-- > 0;) {
      uint32_t pg = bt::allocPage(t_);
      kv::putU32(bt::pageW(t_, pg) + 4, below);
      chain[k] = pg;
      below = pg;
    }
    kv::putU32(e_.data(), chain.front());
    append(path_[static_cast<size_t>(i)], e_);
    for (size_t k = 0; k < chain.size(); ++k) path_[static_cast<size_t>(i) + 1 + k] = chain[k];
  }

 private:
  uint32_t used(uint32_t pg) { return bt::pgUsed(t_->fm.view + pg); }
  void append(uint32_t pg, const std::vector<unsigned char>& e) {
    unsigned char* p = bt::pageW(t_, pg);
    uint32_t u = bt::pgUsed(p);
    std::memcpy(p + BT_PAGE_HEAD + u, e.data(), e.size());
    kv::putU16(p + 8, static_cast<uint16_t>(u + e.size()));
    bt::invalidate(t_, pg);
  }

  BtTree* t_;
  std::vector<uint32_t> path_;
  std::vector<unsigned char> e_;
};

void (*g_beforeCompaction)() = nullptr;

constexpr char kTask[] = "the compaction of this index";

}  // namespace

void db_internal::setBeforeCompaction(void (*fn)()) { g_beforeCompaction = fn; }

int btCompact(const char* path, const BtKeyType* keyType) {
  return excGuard(EXC_HERE, "btCompact", [&] {
    // The path keeps its case: only the extension is put in place.
    std::string ix = dbPath(path, "NVX");
    db_internal::setRefusal("");
    // Locked as any reader of the pair locks it: a flush that a writer left half-way is first
    // written into the files, or its journal would later be applied to the rebuilt index.
    db_internal::ReadLock lock;
    BtTree* src = nullptr;
    if (g_beforeCompaction != nullptr) g_beforeCompaction();
    const std::string heap = dbPath(path, "NVD");
    const int opened = excRun([&] {
      db_internal::lockForReading(lock, ix, heap, true);
      int fd = fcntl(lock.index, F_DUPFD_CLOEXEC, 0);
      if (fd < 0) EXC_THROW(ERR_OPEN);
      src = btOpen(ix.c_str(), keyType, BT_READ, 0, 0, fd);
    });
    // A pair another program holds is no failure to write: what was put in it is saved, only the
    // index stays as it is, and the user is told so.
    if (opened == ERR_SHARING && DbLastRefusal().empty()) {
      db_internal::setRefusal(heap + ": the records are saved, but the index " + ix +
                              " was not compacted, for another program has the pair open. It can "
                              "be compacted once that program has closed it.");
      ExcReport(EXC_HERE, 0, ERR_SHARING, "%s", DbLastRefusal().c_str());
      return static_cast<int>(ERR_SHARING);
    }
    if (opened != 0 || src == nullptr) return static_cast<int>(ERR_OPEN);
    struct Cleanup {
      BtTree* src;
      BtTree* dst = nullptr;
      std::string tmp;
      bool done = false;
      // Holds the temporary's lock until it is renamed or removed: an opener clearing up what
      // a compaction that died left beside the pair passes over a locked file.
      int lockFd = -1;
      ~Cleanup() {
        if (dst != nullptr) btClose(dst);
        if (!done && !tmp.empty() && lockFd >= 0) fmap_internal::removeOwnTemp(lockFd, tmp);
        if (lockFd >= 0) ::close(lockFd);
        btClose(src);
      }
    } c{src, nullptr, {}};
    // The temporary gets a new name of its own, made with O_EXCL|O_NOFOLLOW: no file or link
    // that is already there is ever written into.
    // It is locked before its name appears, so that a reader clearing up beside the pair never
    // takes it for what a compaction that died left.
    int fd = db_internal::makeTemp(ix, 0600, &c.tmp, kTask);
    if (fd < 0) EXC_THROW(ERR_CREATE);
    c.lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // The rebuilt index keeps the permission bits of the one it replaces.
    struct stat st {};
    if (c.lockFd < 0 || ::fstat(lock.index, &st) != 0 || ::fchmod(fd, st.st_mode & 07777) != 0) {
      ::close(fd);
      EXC_THROW(ERR_CREATE);
    }
    const std::string& tmp = c.tmp;
    int dups = kv::getU16(src->desc.disk + 14);
    c.dst = btCreate(tmp.c_str(), keyType, dups, 0, 0, fd);
    if (c.dst == nullptr) EXC_THROW(ERR_CREATE);
    BulkLoader loader(c.dst);
    std::vector<unsigned char> key(BT_MAX_KEY + 8);
    uint32_t value = 0;
    btToBeg(src, nullptr, nullptr);
    for (;;) {
      int r = btKeyGetNext(src, key.data(), &value);
      if (r == ERR_NOTFOUND) break;
      if (r != 0) EXC_THROW(r);
      uint32_t len = bt::callerKeyLen(src, key.data());
      loader.add(key.data(), len, value);
    }
    if (btFlush(c.dst) != 0) EXC_THROW(ERR_WRITE);
    // The new index is whole on the disk before its name replaces the old one's.
    BtTree* dst = c.dst;
    c.dst = nullptr;
    int closed = fmapCloseSync(&dst->fm);
    delete dst;
    if (closed != 0) EXC_THROW(closed);
    // One rename replaces the index: there is never a moment without one, whenever the process
    // may die or the power go. The source stays open (and locked against writers) until it is
    // done. Only the temporary made here is renamed: a file another program put under its name
    // never becomes the index.
    db_internal::renameOwnOrRefuse(c.lockFd, tmp, ix, kTask);
    c.done = true;
    const std::string folder = kv::folderOf(ix);
    kv::fileNoteNames(folder);
    if (int err = kv::folderSync(folder); err != 0) {
      int code = kv::sysErrToCode(err);
      EXC_THROW(code != 0 ? code : ERR_OS);
    }
    return 0;
  });
}
