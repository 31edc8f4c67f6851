// Creating, opening, flushing and closing an index file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "lib/db/btint.h"
#include "lib/fmm/fmap.h"

namespace {

// The first map size, and the growth step when a caller passes a growth of 0.
constexpr uint32_t kMapSize = 1U << 20;
// The first descriptor sits right after the 32-byte header; no descriptor may start before it.
constexpr uint32_t kDescOff = 32;

// Closes an index that failed to open, leaving a file that was opened for writing as long as it
// was found.
struct TreeCloser {
  // Set to nullptr once the tree is handed to the caller, so the destructor only tears down a tree
  // whose creation or opening raised.
  BtTree* t;
  ~TreeCloser() {
    if (t == nullptr) return;
    if (t->fm.fd >= 0) fmapClose(&t->fm, t->fm.openedLength);
    delete t;
  }
};

// Writes the number as at least eight zero-padded digits into a zeroed 10-byte field, keeping at
// most 9 characters, so the field always ends in a zero byte: 0 gives "00000000" and two zero
// bytes.
void nameOf(int number, unsigned char* out10) {
  char name[16];
  std::snprintf(name, sizeof name, "%08ld", static_cast<long>(number));
  std::memset(out10, 0, 10);
  std::memcpy(out10, name, std::min<size_t>(std::strlen(name), 9));
}

// A page offset must be at or past the first page, on a page boundary, and the whole page must lie
// inside the used length.
bool validPage(uint32_t off, uint64_t used) {
  return off >= BT_FIRST_PAGE && (off - BT_FIRST_PAGE) % BT_PAGE == 0 &&
         static_cast<uint64_t>(off) + BT_PAGE <= used;
}

// Reads the 32-byte header and checks it before trusting any offset in it, then reads and checks
// the descriptor it points to. Only then is the descriptor copied into the tree and the cursor
// stack sized to the height. The root page's own check in bt::page needs fm.used, so fm.used is
// set first.
void loadDescriptor(BtTree* t) {
  FMap& fm = t->fm;
  unsigned char h[32];
  if (fmapReadRaw(&fm, 0, h, 32) != 0) EXC_THROW(ERR_INVDATA);
  if (std::memcmp(h, "NVBT", 4) != 0) EXC_THROW(ERR_INVDATA);
  if (h[5] != 1) EXC_THROW(ERR_VERSION);
  if (kv::getU16(h + 6) != BT_PAGE) EXC_THROW(ERR_INVDATA);
  uint32_t used = kv::getU32(h + 8);
  // The used length must cover at least one page, end on a page boundary and not go past the
  // opened file.
  if (used < BT_FIRST_PAGE + BT_PAGE || (used - BT_FIRST_PAGE) % BT_PAGE != 0 ||
      used > fm.openedLength)
    EXC_THROW(ERR_INVDATA);
  fm.used = used;
  uint32_t freePage = kv::getU32(h + 12);
  if (freePage != BT_NONE && !validPage(freePage, used)) EXC_THROW(ERR_INVDATA);
  // A header naming no descriptors is damage; creation writes 1 here.
  if (kv::getU16(h + 16) == 0) EXC_THROW(ERR_INVDATA);
  uint32_t descOff = kv::getU32(h + 18);
  // An offset of 0 means the default place right after the header.
  if (descOff == 0) descOff = kDescOff;
  // -1 here once meant "rebuild an empty tree", which lost every record: it is damage.
  if (descOff == BT_NONE || descOff < kDescOff || descOff % 2 != 0 ||
      static_cast<uint64_t>(descOff) + 32 > used)
    EXC_THROW(ERR_INVDATA);
  unsigned char d[32];
  if (fmapReadRaw(&fm, descOff, d, 32) != 0) EXC_THROW(ERR_INVDATA);
  int h16 = kv::getU16(d + 10);
  if (h16 < 1 || h16 > BT_MAX_HEIGHT) EXC_THROW(ERR_INVDATA);
  if (!validPage(kv::getU32(d + 4), used)) EXC_THROW(ERR_INVDATA);
  std::memcpy(t->desc.disk, d, 32);
  t->desc.fileOffset = descOff;
  t->desc.stack.assign(static_cast<size_t>(h16), BtLevel{BT_NONE, -1});
  // The root must agree with the height: a leaf exactly when the tree has one level.
  unsigned char* root = bt::page(t, bt::root(t));
  if (bt::pgLeaf(root) != (h16 == 1)) EXC_THROW(ERR_INVDATA);
}

// Stands the cursor before the root's first entry (index -1), so a forward step reaches the
// smallest key.
void toBegin(BtTree* t) {
  t->desc.stack.resize(static_cast<size_t>(bt::height(t)));
  t->desc.stack[0] = {bt::root(t), -1};
  t->desc.level = 0;
}

}  // namespace

BtTree* btCreate(const char* path, const BtKeyType* keyType, int duplicates, uint32_t growth,
                 uint32_t flags, int fd) {
  return excGuard(EXC_HERE, "btCreate", [&] {
    // Closes the caller's descriptor if the call raises before the map takes it over.
    struct FdCloser {
      int fd;
      ~FdCloser() {
        if (fd >= 0) ::close(fd);
      }
    } fc{fd};
    TreeCloser c{new BtTree};
    BtTree* t = c.t;
    btSetKeyType(&t->desc, keyType);
    fc.fd = -1;  // the map owns it from here
    if (fmapCreate(&t->fm, path, kMapSize, growth != 0 ? growth : kMapSize, flags & FMAP_LOCKED,
                   0, fd) == nullptr)
      EXC_THROW(ERR_CREATE);
    FMap& fm = t->fm;
    unsigned char h[32] = {};
    std::memcpy(h, "NVBT", 4);
    kv::putU16(h + 4, BT_VERSION);
    kv::putU16(h + 6, BT_PAGE);
    // The used length starts at the header alone.
    kv::putU32(h + 8, 32);
    kv::putU32(h + 12, BT_NONE);
    kv::putU32(h + 18, kDescOff);
    fmap_internal::write(&fm, 0, h, 32);
    std::memcpy(fm.header, h, 32);
    fm.flags |= FMAP_HDR_LIVE;
    // The first descriptor, tree number 0.
    fmap_internal::write(&fm, kDescOff, nullptr, 32);
    // The descriptor count goes both to the file and to the header copy so that the two agree.
    kv::putU16(fm.view + 16, 1);
    kv::putU16(fm.header + 16, 1);
    unsigned char* d = t->desc.disk;
    std::memset(d, 0, 32);
    kv::putU32(d, BT_NONE);
    kv::putU16(d + 10, 1);
    // The duplicates flag that btKeyPut reads from descriptor byte 14.
    kv::putU16(d + 14, duplicates != 0 ? 1 : 0);
    kv::putU32(d + 16, static_cast<uint32_t>(t->desc.key.type));
    kv::putU16(d + 20, t->desc.key.fixedLen);
    nameOf(0, d + 22);
    t->desc.fileOffset = kDescOff;
    uint32_t root = bt::allocPage(t);
    kv::putU32(d + 4, root);
    // The descriptor reaches the file only after the root's offset is in it.
    std::memcpy(fm.view + kDescOff, d, 32);
    t->desc.dirty = true;
    if (btFlush(t) != 0) EXC_THROW(ERR_WRITE);
    toBegin(t);
    c.t = nullptr;
    return t;
  });
}

BtTree* btOpen(const char* path, const BtKeyType* keyType, int mode, uint32_t growth,
               uint32_t flags, int fd) {
  return excGuard(EXC_HERE, "btOpen", [&] {
    struct FdCloser {
      int fd;
      ~FdCloser() {
        if (fd >= 0) ::close(fd);
      }
    } fc{fd};
    // The mode is checked before anything is allocated; the descriptor is still closed by fc on
    // this error.
    if (mode != BT_READ && mode != BT_WRITE) EXC_THROW(ERR_PARAM);
    TreeCloser c{new BtTree};
    BtTree* t = c.t;
    btSetKeyType(&t->desc, keyType);
    fc.fd = -1;  // the map owns it from here
    // Writing uses FMAP_NOCREATE, so a missing file fails here instead of being created without a
    // header.
    FMap* opened = mode == BT_READ
                       ? fmapOpen(&t->fm, path, flags & FMAP_LOCKED, fd)
                       : fmapOpenRW(&t->fm, path, growth != 0 ? growth : kMapSize,
                                    (flags & FMAP_LOCKED) | FMAP_NOCREATE, 0, fd);
    if (opened == nullptr) EXC_THROW(ERR_OPEN);
    loadDescriptor(t);
    if (mode == BT_WRITE) t->fm.flags |= FMAP_HDR_LIVE;
    toBegin(t);
    c.t = nullptr;
    return t;
  });
}

BtTree* btOpenRO(const char* path, const BtKeyType* keyType) {
  return btOpen(path, keyType, BT_READ, 0);
}

BtTree* btOpenOrCreate(const char* path, const BtKeyType* keyType, int duplicates,
                       uint32_t growth) {
  return excGuard(EXC_HERE, "btOpenOrCreate", [&] {
    // Only a missing file is created: a damaged one is an error, never silently replaced.
    struct stat st {};
    // A null path counts as missing and goes to btCreate.
    bool exists = path != nullptr && ::stat(path, &st) == 0;
    BtTree* t = exists ? btOpen(path, keyType, BT_WRITE, growth)
                       : btCreate(path, keyType, duplicates, growth);
    if (t == nullptr) EXC_THROW(ERR_OPEN);
    return t;
  });
}

// Checks only the magic and the version byte; a file shorter than 32 bytes gives false.
bool btIsIndexFile(const char* path) {
  if (path == nullptr) return false;
  int fd = fmap_internal::openRegular(path, O_RDONLY);
  if (fd < 0) return false;
  unsigned char h[32];
  ssize_t n = pread(fd, h, sizeof h, 0);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof h) && std::memcmp(h, "NVBT", 4) == 0 && h[5] == 1;
}

int btFlush(BtTree* t) {
  return excGuard(EXC_HERE, "btFlush", [&] {
    FMapLock lock(&t->fm);
    // A read-only map has nothing to write, so the flush succeeds at once.
    if ((t->fm.flags & FMAP_WRITABLE) == 0) return 0;
    BtDesc& d = t->desc;
    // Descriptors and header are written through as they change; what remains is a name
    // that was never filled in.
    if (d.disk[22] == 0) {
      // The name is formatted from the 16-bit value at descriptor byte 8.
      nameOf(kv::getU16(d.disk + 8), d.disk + 22);
      fmap_internal::write(&t->fm, d.fileOffset + 22, d.disk + 22, 10);
    }
    d.dirty = false;
    t->fm.flags &= ~FMAP_HDR_DIRTY;
    return 0;
  });
}

// The flush result becomes the return code, but the map is closed and the tree freed even when the
// flush raised.
int btClose(BtTree* t) {
  if (t == nullptr) return 0;
  int code;
  try {
    code = btFlush(t);  // raises inside a guarded frame; the file is closed all the same
  } catch (...) {
    code = ExcCurrentCode();
  }
  fmapClose(&t->fm);
  delete t;
  return code;
}
