// What the b-tree modules share: checked page access, the page tables, the search, page
// allocation and the per-operation undo.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "lib/db/bt.h"
#include "lib/exc/exc.h"
#include "lib/fmm/fmap.h"
#include "platform/bytes.h"

namespace bt {

// A page is rebalanced on delete when it holds less than half of its entry space.
constexpr uint32_t kHalf = BT_ENTRIES / 2;

inline uint32_t pgUsed(const unsigned char* p) { return kv::getU16(p + 8); }
inline uint32_t pgLeftmost(const unsigned char* p) { return kv::getU32(p + 4); }
inline bool pgLeaf(const unsigned char* p) { return pgLeftmost(p) == BT_NONE; }
inline unsigned char* entryAt(unsigned char* p, const BtPageTab& tab, int idx) {
  return p + BT_PAGE_HEAD + tab.off(idx);
}
inline uint32_t entrySize(const unsigned char* p, const BtPageTab& tab, int idx) {
  uint32_t end = idx + 1 < tab.count() ? tab.off(idx + 1) : pgUsed(p);
  return end - tab.off(idx);
}
inline int count(const BtPageTab& tab) { return tab.count(); }

inline int height(const BtTree* t) { return btHeight(t); }
inline uint32_t root(const BtTree* t) { return btRoot(t); }

// The page at `off`, checked: on a page boundary inside the used file, its own offset in its
// first word, no more than 2032 bytes in use. -5 otherwise.
unsigned char* page(BtTree* t, uint32_t off);
// The page's entry table, built (and the entries checked) on first use.
BtPageTab& tab(BtTree* t, uint32_t off);
void invalidate(BtTree* t, uint32_t off);
// Checks the entries of the page `p` (as building its table does: -5 for a malformed one) and
// writes where each begins into `offs` (room for BT_ENTRIES / 9 + 1); returns their number.
int entryOffsets(BtTree* t, const unsigned char* p, uint16_t* offs);
// The page ready to be changed: saved to the journal and to the operation's undo first.
unsigned char* pageW(BtTree* t, uint32_t off);

// Bytes of a caller's key (checked against the key type's limit: -52).
uint32_t callerKeyLen(BtTree* t, const void* key);
inline int cmp(BtTree* t, void* key, const unsigned char* stored) {
  return t->desc.key.cmp(key, stored);
}

enum class Find {
  Exact,  // stop at the first equal key on any level (lookup, delete)
  Lower,  // to a leaf unless an equal key is met (insert without duplicates)
  Upper,  // to a leaf, after all equal keys (insert with duplicates)
};
// Fills the cursor path from the root; true when an equal key was met (Exact, Lower).
bool search(BtTree* t, void* key, Find how);
// Fills the cursor path to `target`, a page whose range holds `key`; false when not found.
bool findPath(BtTree* t, void* key, uint32_t target);

// Inserts an entry at index `ins` of the page at cursor level `d`, splitting upward as needed.
void insertAt(BtTree* t, int d, int ins, std::vector<unsigned char>& entry);
void insertEntry(BtTree* t, uint32_t pg, int idx, const unsigned char* src, uint32_t size);
void removeEntry(BtTree* t, uint32_t pg, int idx);

uint32_t allocPage(BtTree* t);
void releasePage(BtTree* t, uint32_t pg);
void setHeaderU32(BtTree* t, uint32_t at, uint32_t value);
void setHeight(BtTree* t, int h);
void requireWritable(BtTree* t);
// One step of an enumeration (btKeyGetNext / btKeyGetPrev without the guard).
int step(BtTree* t, void* keyBuffer, uint32_t* value, bool forward);

// The entry a step from `c` lands on when it stays within the leaf run, or -1 when the step
// leaves the run (or no run stands for the cursor's page).
inline int runStep(const BtTree* t, const BtLevel& c, bool forward) {
  const BtLeafRun& r = t->desc.run;
  int i = forward ? c.idx + 1 : c.idx - 1;
  return c.page == r.page && r.changes == t->changes && i >= 0 && i < r.n ? i : -1;
}

// The key (copied to `keyBuffer` when given) and value of the entry at byte `at` of a page.
inline const void* readEntry(const BtTree* t, uint32_t pg, uint32_t at, uint32_t size,
                             void* keyBuffer, uint32_t* value) {
  const unsigned char* e = t->fm.view + pg + BT_PAGE_HEAD + at;
  if (value != nullptr) *value = kv::getU32(e + 4);
  if (keyBuffer == nullptr) return e + 8;
  std::memcpy(keyBuffer, e + 8, size - 8);
  return keyBuffer;
}

// The step when it stays within the leaf the walk stands in (and no filter is set): then
// nothing can fail, so callers need no guard. False (nothing changed) otherwise.
inline bool stepInLeaf(BtTree* t, void* keyBuffer, uint32_t* value, bool forward) {
  FMapLock lock(&t->fm);
  BtDesc& d = t->desc;
  if (d.filter != nullptr) return false;
  BtLevel& c = d.stack[static_cast<size_t>(d.level)];
  int i = runStep(t, c, forward);
  if (i < 0) return false;
  c.idx = i;
  const uint16_t* offs = d.run.offs;
  readEntry(t, c.page, offs[i], offs[i + 1] - offs[i], keyBuffer, value);
  return true;
}
// Deletes the entry a lookup of `key` just found (the cursor stands on it); returns its value.
uint32_t deleteAtCursor(BtTree* t, const void* key);
// Journal room for one operation on a tree of the current height.
void reserveJournal(BtTree* t);
// Saves to the journal ahead (fmap_internal::pretouch) the pages that putting or deleting `key`
// is likely to change: the header, the path from the root to the key's leaf and the first free
// page. Leaves the cursor anywhere; changes nothing and never raises.
void prepare(BtTree* t, const void* key);
// Every key's value, in no particular order; the cursor stays. -5 for a damaged index.
void values(BtTree* t, std::vector<uint32_t>* out);

}  // namespace bt

// Undo of one structural operation: pages and header bytes are saved before their first
// change; unless committed, the destructor puts them back, so an operation that raises half-way
// leaves the index exactly as it found it.
struct BtUndo {
  explicit BtUndo(BtTree* t);
  ~BtUndo();
  BtUndo(const BtUndo&) = delete;
  BtUndo& operator=(const BtUndo&) = delete;
  void keep(uint32_t pg);
  void commit() { committed = true; }

  BtTree* tree;
  bool committed = false;
  uint64_t used;
  unsigned char head[64];
  unsigned char headerCopy[32];
  unsigned char desc[32];
  std::vector<uint32_t> pages;
  std::vector<unsigned char> images;
};
