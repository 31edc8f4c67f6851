// The b-tree index file (.NVX): variable-length keys with a 32-bit value each, in 2048-byte pages
// of a mapped file.
//
// Header (32 bytes): 0 "NVBT", 4 version 0x0101, 6 page size 2048, 8 used end, 12 first free
// page (-1: none), 16 number of trees, 18 offset of the first tree descriptor (0 reads as 32),
// 22 head of a second descriptor list, 26..31 zero.
// Descriptor (32 bytes): 0 next descriptor (-1), 4 root page (fixed for the tree's life), 8 tree
// number, 10 height, 12 zero, 14 duplicates allowed, 16 key type, 20 fixed key length, 22 name
// ("%08ld" of the tree number).
// Page (from offset 64): 0 own offset, 4 leftmost child (-1 in a leaf), 8 bytes of entries in use
// (at most 2032), 10..15 zero, then entries {right child (-1 in a leaf), value, key}. A free page
// holds the next free page and -2 in its first two words.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "lib/fmm/fmap.h"

constexpr uint32_t BT_PAGE = 2048;
constexpr uint32_t BT_PAGE_HEAD = 16;
constexpr uint32_t BT_ENTRIES = 2032;
constexpr uint32_t BT_FIRST_PAGE = 64;
constexpr uint32_t BT_NONE = 0xFFFFFFFFu;
constexpr uint32_t BT_FREE_MARK = 0xFFFFFFFEu;
constexpr uint16_t BT_VERSION = 0x0101;
// Deepest tree the index handles: a split that would go deeper raises -3, an index claiming more
// is damaged.
constexpr int BT_MAX_HEIGHT = 32;
// Longest key of any key type: with it a full page still splits into two non-empty halves.
constexpr uint16_t BT_MAX_KEY = 672;

enum : int { BT_READ = 1, BT_WRITE = 3 };

// Compare (search key, stored key) -> <0, 0, >0; on equality it may copy bytes of the stored key
// into the search key. Key length (key) -> bytes. Filter (key, user data) -> 0 to accept.
using BtCmpFn = int (*)(void* searchKey, const void* storedKey);
using BtKeyLenFn = int (*)(const void* key);
using BtFilterFn = int (*)(const void* key, void* user);
// The first BT_IMAGE bytes of a key's order image, zero-padded: a byte string whose unsigned
// byte order (a shorter string first) is the compare's order. The index keeps four of these
// bytes per entry beside the page, so that a search settles most steps without reading keys.
constexpr uint32_t BT_IMAGE = 16;
using BtImageFn = void (*)(const void* key, unsigned char* out);

struct BtKeyType {
  int type;
  BtCmpFn cmp;
  BtKeyLenFn keyLen;
  uint16_t fixedLen;  // 0: variable, given by keyLen
  // Bytes of a key that keyLen reads (checked to lie inside the page before it is called) and
  // the longest key accepted (0: BT_MAX_KEY). Not stored in the file.
  uint16_t lenBytes = 0;
  uint16_t maxLen = 0;
  // Optional (null: every step of a search compares keys). Reads only bytes of a key that
  // keyLen counts.
  BtImageFn image = nullptr;
};

// The built-in key types 1..8 (null for another code).
const BtKeyType* btKeyTypeOf(int code);

struct BtLevel {
  uint32_t page;
  int32_t idx;  // entry index; -1 before the first, count after the last
};

// What the index keeps in memory for a page, in one block: the number of entries, where each
// begins within the entry area and, for key types with an order image, each entry's hint (the
// four image bytes after those that every key of the page shares, big-endian). One block, so
// that a step of a search costs a cache miss or two besides the page's own line.
class BtPageTab {
 public:
  BtPageTab() = default;
  ~BtPageTab() { std::free(b_); }
  BtPageTab(const BtPageTab&) = delete;
  BtPageTab& operator=(const BtPageTab&) = delete;

  bool built() const { return b_ != nullptr; }
  int count() const { return b_->n; }
  uint16_t off(int i) const { return offs()[i]; }
  bool hinted() const { return b_->hinted; }
  // Whether the hints are there: they are made by the first search of the page, not by a walk.
  bool hintsReady() const { return b_->ready; }
  uint32_t hint(int i) const { return hints()[i]; }
  uint32_t hintAt() const { return b_->hintAt; }
  const unsigned char* prefix() const { return b_->prefix; }

  // Built, with `n` entries whose offsets and hints the caller fills in.
  void reset(int n, bool hinted) {
    drop();
    b_ = alloc(n + 4, hinted);
    b_->n = static_cast<uint16_t>(n);
  }
  // Not built: the next use builds it from the page.
  void drop() {
    std::free(b_);
    b_ = nullptr;
  }
  uint16_t* offs() { return reinterpret_cast<uint16_t*>(hints() + (b_->hinted ? b_->cap : 0)); }
  const uint16_t* offs() const {
    return reinterpret_cast<const uint16_t*>(hints() + (b_->hinted ? b_->cap : 0));
  }
  uint32_t* hints() { return reinterpret_cast<uint32_t*>(b_ + 1); }
  const uint32_t* hints() const { return reinterpret_cast<const uint32_t*>(b_ + 1); }
  // The hints are filled in; the page's keys share `at` bytes of their images.
  void setPrefix(uint32_t at, const unsigned char* bytes) {
    b_->hintAt = static_cast<uint8_t>(at);
    if (at != 0) std::memcpy(b_->prefix, bytes, at);
    b_->ready = true;
  }
  // Room for one entry more at `idx` (offset and hint left to the caller).
  void insert(int idx) {
    if (b_->n == b_->cap) grow();
    int n = b_->n++;
    std::memmove(offs() + idx + 1, offs() + idx, sizeof(uint16_t) * static_cast<size_t>(n - idx));
    if (b_->hinted)
      std::memmove(hints() + idx + 1, hints() + idx, sizeof(uint32_t) * static_cast<size_t>(n - idx));
  }
  void erase(int idx) {
    int n = --b_->n;
    std::memmove(offs() + idx, offs() + idx + 1, sizeof(uint16_t) * static_cast<size_t>(n - idx));
    if (b_->hinted)
      std::memmove(hints() + idx, hints() + idx + 1, sizeof(uint32_t) * static_cast<size_t>(n - idx));
  }

 private:
  struct Head {
    uint16_t n, cap;
    uint8_t hintAt;  // image bytes shared by every key of the page (at most 12)
    bool hinted, ready;
    unsigned char prefix[BT_IMAGE - 4];
    uint8_t unused;
  };
  // The hints follow the head 4-aligned (malloc aligns the block).
  static_assert(sizeof(Head) % 4 == 0, "page table head");
  static Head* alloc(int cap, bool hinted) {
    size_t bytes = sizeof(Head) + static_cast<size_t>(cap) * (hinted ? 6 : 2);
    auto* h = static_cast<Head*>(std::malloc(bytes));
    if (h == nullptr) throw std::bad_alloc();
    h->n = 0;
    h->cap = static_cast<uint16_t>(cap);
    h->hintAt = 0;
    h->hinted = hinted;
    h->ready = false;
    return h;
  }
  void grow() {
    Head* g = alloc(b_->cap + b_->cap / 2 + 8, b_->hinted);
    Head* old = b_;
    g->n = old->n;
    g->hintAt = old->hintAt;
    g->ready = old->ready;
    std::memcpy(g->prefix, old->prefix, sizeof g->prefix);
    b_ = g;
    const uint16_t* oldOffs =
        reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint32_t*>(old + 1) +
                                          (old->hinted ? old->cap : 0));
    std::memcpy(offs(), oldOffs, sizeof(uint16_t) * old->n);
    if (old->hinted) std::memcpy(hints(), old + 1, sizeof(uint32_t) * old->n);
    std::free(old);
  }

  Head* b_ = nullptr;
};

// The entry tables of all pages, in blocks that never move, so that a reference to one stays
// valid while more pages are added.
class BtTabs {
 public:
  size_t size() const { return size_; }
  BtPageTab& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  void resize(size_t n) {
    while (blocks_.size() << kShift < n) blocks_.emplace_back(new BtPageTab[kMask + 1]);
    for (size_t i = n; i < size_; ++i) (*this)[i].drop();
    size_ = n;
  }

 private:
  static constexpr size_t kShift = 8, kMask = (1u << kShift) - 1;
  std::vector<std::unique_ptr<BtPageTab[]>> blocks_;
  size_t size_ = 0;
};

struct BtUndo;

// The leaf a walk stands in: where each of its entries begins and, after the last, the end of
// those in use. A step within the leaf then reads neither a page table nor the page's header:
// the page was checked whole when the walk entered it. It stands for `page` only while the
// tree's change count is still `changes`.
struct BtLeafRun {
  uint32_t page = BT_NONE;
  uint64_t changes = 0;
  int n = 0;
  uint16_t offs[BT_ENTRIES / 9 + 2] = {};  // every entry takes at least 9 bytes
};

// A loaded tree descriptor with its callbacks and cursor.
struct BtDesc {
  BtKeyType key{};
  BtFilterFn filter = nullptr;
  void* filterData = nullptr;
  bool dirty = false;
  uint32_t fileOffset = 0;
  unsigned char disk[32] = {};
  int level = 0;  // deepest level of the cursor
  std::vector<BtLevel> stack;
  BtLeafRun run;
};

struct BtTree {
  char magic[4] = {'N', 'V', 'B', 'T'};
  uint16_t version = BT_VERSION;
  FMap fm;
  BtDesc desc;
  uint32_t lastPage = BT_NONE;
  std::vector<unsigned char> entry, promote;  // work buffers
  BtTabs tabs;  // per page, built on first visit
  BtUndo* undo = nullptr;
  bool populated = false;  // a walk has had the pages in use mapped at once
  uint64_t changes = 0;  // counts every change of a page, so that a cached view of one can tell
};

// `fd`: as for the file-map opens, a descriptor the caller opened and locked (-1: none).
BtTree* btCreate(const char* path, const BtKeyType* keyType, int duplicates, uint32_t growth,
                 uint32_t flags = 0, int fd = -1);
// mode BT_READ (read-only) or BT_WRITE; `flags` may hold FMAP_LOCKED.
BtTree* btOpen(const char* path, const BtKeyType* keyType, int mode, uint32_t growth,
                uint32_t flags = 0, int fd = -1);
BtTree* btOpenRO(const char* path, const BtKeyType* keyType);
// Opens read-write when the file exists; creates it only when it does not.
BtTree* btOpenOrCreate(const char* path, const BtKeyType* keyType, int duplicates,
                       uint32_t growth);
bool btIsIndexFile(const char* path);
int btFlush(BtTree* t);
int btClose(BtTree* t);
void btSetKeyType(BtDesc* d, const BtKeyType* keyType);
int btKeyCmp(BtTree* t, void* a, const void* b);

int btKeyGet(BtTree* t, void* key, uint32_t* value);
int btKeyPut(BtTree* t, void* key, uint32_t value);
int btKeyDel(BtTree* t, void* key, uint32_t* value);
int btToBeg(BtTree* t, BtFilterFn filter, void* user);
int btToEnd(BtTree* t, BtFilterFn filter, void* user);
int btKeyGetNext(BtTree* t, void* keyBuffer, uint32_t* value);
int btKeyGetPrev(BtTree* t, void* keyBuffer, uint32_t* value);
// Overwrites the stored key equal to `key` and its value in place: the stored key takes the
// bytes of `key` (which must have the stored key's length, else -52) and `value`. Returns 0 with
// the entry's old value, or -4 when no key is equal (nothing changes). For keys whose compare
// ignores some of their bytes (a record header riding on its name).
int btKeyReplace(BtTree* t, void* key, uint32_t value, uint32_t* oldValue);
// Places the cursor so that the next step forward (btKeyGetNext) returns the first key greater
// than `key`, or the next step backward the last key smaller than it, whether or not `key` is in
// the tree. The filter stays. An enumeration goes on from its last key this way after the tree
// was changed under it (in a tree without duplicate keys).
int btSeek(BtTree* t, void* key, int forward);

// Rebuilds the index at `path` (extension .NVX put in place) fully packed, through a temporary
// "$$X" file that replaces it with one rename. 0, or -10 when the index cannot be opened.
int btCompact(const char* path, const BtKeyType* keyType);

inline int btHeight(const BtTree* t) {
  return t->desc.disk[10] | (t->desc.disk[11] << 8);
}
inline uint32_t btRoot(const BtTree* t) {
  const unsigned char* d = t->desc.disk;
  return d[4] | (d[5] << 8) | (d[6] << 16) | (static_cast<uint32_t>(d[7]) << 24);
}

// Checks the whole index: every page from 64 to the used end is reachable exactly once or on the
// free list, pages are well formed, keys rise within and across pages, all leaves lie at the
// tree's height. Returns 0, or -5 with the first fault in `why`. With `values`, it receives
// every key's value in key order (complete only when 0 is returned).
int btCheck(BtTree* t, std::string* why = nullptr, std::vector<uint32_t>* values = nullptr);
