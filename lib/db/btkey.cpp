// Lookup, insertion, deletion and ordered enumeration.
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/db/btint.h"
#include "lib/fmm/fmap.h"

using namespace bt;

namespace {

uint32_t valueAt(BtTree* t, const BtLevel& l) {
  BtPageTab& tb = tab(t, l.page);
  return kv::getU32(entryAt(t->fm.view + l.page, tb, l.idx) + 4);
}

// --- deletion ------------------------------------------------------------------------------

// A subtree without keys: a chain of empty pages down to an empty leaf.
bool keyless(BtTree* t, uint32_t pg, int d) {
  for (;; ++d) {
    if (d >= height(t)) EXC_THROW(ERR_INVDATA);
    BtPageTab& tb = tab(t, pg);
    if (count(tb) != 0) return false;
    unsigned char* p = t->fm.view + pg;
    if (pgLeaf(p)) return true;
    pg = pgLeftmost(p);
  }
}

void releaseChain(BtTree* t, uint32_t pg) {
  while (pg != BT_NONE) {
    uint32_t next = pgLeftmost(page(t, pg));
    releasePage(t, pg);
    pg = next;
  }
}

void setChild(BtTree* t, uint32_t pg, int slotIdx, uint32_t child) {
  BtPageTab& tb = tab(t, pg);
  unsigned char* p = pageW(t, pg);
  if (slotIdx < 0) kv::putU32(p + 4, child);
  else kv::putU32(entryAt(p, tb, slotIdx), child);
}

std::vector<unsigned char> copyEntry(BtTree* t, uint32_t pg, int idx) {
  BtPageTab& tb = tab(t, pg);
  unsigned char* p = t->fm.view + pg;
  unsigned char* e = entryAt(p, tb, idx);
  return std::vector<unsigned char>(e, e + entrySize(p, tb, idx));
}

void appendBytes(BtTree* t, uint32_t pg, const unsigned char* src, uint32_t n) {
  unsigned char* p = pageW(t, pg);
  uint32_t used = pgUsed(p);
  if (n != 0) std::memcpy(p + BT_PAGE_HEAD + used, src, n);
  kv::putU16(p + 8, static_cast<uint16_t>(used + n));
  invalidate(t, pg);
}

// Rebalances the page at cursor level `d` after an entry left it, level by level upward.
void rebalance(BtTree* t, int d) {
  auto& st = t->desc.stack;
  for (;;) {
    uint32_t X = st[static_cast<size_t>(d)].page;
    unsigned char* x = page(t, X);
    if (d == 0) {
      // An empty root with a child takes over the child's content: the tree loses a level.
      if (pgUsed(x) == 0 && !pgLeaf(x)) {
        uint32_t C = pgLeftmost(x);
        unsigned char* c = page(t, C);
        uint32_t cu = pgUsed(c);
        x = pageW(t, X);
        kv::putU32(x + 4, pgLeftmost(c));
        std::memcpy(x + BT_PAGE_HEAD, c + BT_PAGE_HEAD, cu);
        kv::putU16(x + 8, static_cast<uint16_t>(cu));
        invalidate(t, X);
        releasePage(t, C);
        setHeight(t, height(t) - 1);
      }
      return;
    }
    uint32_t U = pgUsed(x);
    if (U >= kHalf) return;
    const BtLevel par = st[static_cast<size_t>(d - 1)];
    BtPageTab& pt = tab(t, par.page);
    unsigned char* pp = t->fm.view + par.page;
    int n = count(pt);
    bool right = par.idx + 1 < n;
    if (!right && par.idx < 0) return;  // an only child has no sibling to work with
    int sepIdx = right ? par.idx + 1 : par.idx;
    uint32_t sepSize = entrySize(pp, pt, sepIdx);
    uint32_t sib = right ? kv::getU32(entryAt(pp, pt, sepIdx))
                         : (par.idx - 1 < 0 ? pgLeftmost(pp)
                                            : kv::getU32(entryAt(pp, pt, par.idx - 1)));
    unsigned char* s = page(t, sib);
    BtPageTab& stb = tab(t, sib);
    if (pgLeaf(s) != pgLeaf(x)) EXC_THROW(ERR_INVDATA);
    uint32_t SU = pgUsed(s);
    if (U + sepSize >= BT_ENTRIES && !(!right && U == 0)) return;
    bool merge = SU + U + sepSize < BT_ENTRIES;
    if (!merge && sepSize + U >= SU) return;

    std::vector<unsigned char> sep = copyEntry(t, par.page, sepIdx);
    uint32_t sepChild = kv::getU32(sep.data());
    if (merge) {
      uint32_t L = right ? X : sib, R = right ? sib : X;
      unsigned char* r = page(t, R);
      kv::putU32(sep.data(), pgLeftmost(r));
      std::vector<unsigned char> rest(r + BT_PAGE_HEAD, r + BT_PAGE_HEAD + pgUsed(r));
      appendBytes(t, L, sep.data(), static_cast<uint32_t>(sep.size()));
      appendBytes(t, L, rest.data(), static_cast<uint32_t>(rest.size()));
      releasePage(t, R);
      removeEntry(t, par.page, sepIdx);
      --d;
      continue;
    }
    // Borrow one entry through the parent, but only when the parent can hold it in place of
    // the separator: a longer key could otherwise overflow the parent page.
    int from = right ? 0 : count(stb) - 1;
    std::vector<unsigned char> moved = copyEntry(t, sib, from);
    if (pgUsed(pp) - sepSize + moved.size() > BT_ENTRIES) return;
    if (right) {
      kv::putU32(sep.data(), pgLeftmost(s));
      insertEntry(t, X, count(tab(t, X)), sep.data(), static_cast<uint32_t>(sep.size()));
      setChild(t, sib, -1, kv::getU32(moved.data()));
      removeEntry(t, sib, 0);
    } else {
      kv::putU32(sep.data(), pgLeftmost(x));
      insertEntry(t, X, 0, sep.data(), static_cast<uint32_t>(sep.size()));
      setChild(t, X, -1, kv::getU32(moved.data()));
      removeEntry(t, sib, from);
    }
    kv::putU32(moved.data(), sepChild);
    removeEntry(t, par.page, sepIdx);
    insertEntry(t, par.page, sepIdx, moved.data(), static_cast<uint32_t>(moved.size()));
    return;
  }
}

// Deletes the entry the cursor stands on in an inner page at level `lvl`.
void deleteInner(BtTree* t, int lvl) {
  auto& st = t->desc.stack;
  uint32_t P = st[static_cast<size_t>(lvl)].page;
  int i = st[static_cast<size_t>(lvl)].idx;
  BtPageTab& pt = tab(t, P);
  unsigned char* p = t->fm.view + P;
  uint32_t leftChild = i == 0 ? pgLeftmost(p) : kv::getU32(entryAt(p, pt, i - 1));
  uint32_t rightChild = kv::getU32(entryAt(p, pt, i));
  // Beside a subtree without keys the entry goes with that subtree; no key has to move.
  if (keyless(t, leftChild, lvl + 1)) {
    setChild(t, P, i - 1, rightChild);
    removeEntry(t, P, i);
    releaseChain(t, leftChild);
    rebalance(t, lvl);
    return;
  }
  if (keyless(t, rightChild, lvl + 1)) {
    removeEntry(t, P, i);
    releaseChain(t, rightChild);
    rebalance(t, lvl);
    return;
  }
  // The successor: the first key of the right subtree, found down its leftmost path.
  int d = lvl + 1;
  uint32_t A = rightChild;
  for (;; ++d) {
    if (d >= height(t)) EXC_THROW(ERR_INVDATA);
    st[static_cast<size_t>(d)] = {A, -1};
    BtPageTab& at = tab(t, A);
    unsigned char* a = t->fm.view + A;
    if (pgLeaf(a)) {
      if (count(at) == 0) EXC_THROW(ERR_INVDATA);
      break;
    }
    if (count(at) > 0 && keyless(t, pgLeftmost(a), d + 1)) break;
    A = pgLeftmost(a);
  }
  int sLvl = d;
  std::vector<unsigned char> succ = copyEntry(t, A, 0);
  // Take the successor out of its own page by position (a search by its key could meet the
  // copy that is about to replace the deleted entry).
  if (pgLeaf(t->fm.view + A)) {
    removeEntry(t, A, 0);
  } else {
    uint32_t chain = pgLeftmost(t->fm.view + A);
    setChild(t, A, -1, kv::getU32(succ.data()));
    removeEntry(t, A, 0);
    releaseChain(t, chain);
  }
  kv::putU32(succ.data(), rightChild);
  uint32_t oldSize = entrySize(p, tab(t, P), i);
  std::vector<unsigned char> key(succ.begin() + 8, succ.end());
  if (pgUsed(p) - oldSize + succ.size() <= BT_ENTRIES) {
    removeEntry(t, P, i);
    insertEntry(t, P, i, succ.data(), static_cast<uint32_t>(succ.size()));
    rebalance(t, sLvl);
    return;
  }
  // A longer successor can split the page; the path to its old page is then found again.
  removeEntry(t, P, i);
  insertAt(t, lvl, i, succ);
  if (!findPath(t, key.data(), A)) EXC_THROW(ERR_INVDATA);
  rebalance(t, t->desc.level);
}

// --- enumeration ---------------------------------------------------------------------------

// Where the entries of a page begin, for a walk: a leaf's from the cursor's run (filled when the
// walk enters the leaf, without building the leaf's table), an inner page's from its table.
struct Entries {
  const uint16_t* offs;
  int n;
  uint32_t used;
  uint32_t size(int i) const { return (i + 1 < n ? offs[i + 1] : used) - offs[i]; }
};

Entries entriesOf(BtTree* t, uint32_t pg) {
  BtLeafRun& r = t->desc.run;
  // A run emptied by a damaged page stands for none: a cursor left on no page by an operation
  // that raised must reach page()'s check, not that empty run.
  if (r.page == pg && pg != BT_NONE && r.changes == t->changes) return {r.offs, r.n, r.offs[r.n]};
  unsigned char* p = page(t, pg);
  if (!pgLeaf(p)) {
    BtPageTab& tb = tab(t, pg);
    return {tb.offs(), count(tb), pgUsed(p)};
  }
  // Empty until filled: a page found damaged leaves no run behind.
  r.page = BT_NONE;
  r.n = 0;
  BtTabs& tabs = t->tabs;
  size_t i = (pg - BT_FIRST_PAGE) / BT_PAGE;
  int n;
  if (i < tabs.size() && tabs[i].built()) {
    n = count(tabs[i]);
    std::memcpy(r.offs, tabs[i].offs(), sizeof(uint16_t) * static_cast<size_t>(n));
  } else {
    n = entryOffsets(t, p, r.offs);
  }
  r.offs[n] = static_cast<uint16_t>(pgUsed(p));
  r.n = n;
  r.page = pg;
  r.changes = t->changes;
  return {r.offs, r.n, r.offs[r.n]};
}

uint32_t childAt(BtTree* t, uint32_t pg, const Entries& es, int slotIdx) {
  const unsigned char* p = t->fm.view + pg;
  return slotIdx < 0 ? pgLeftmost(p) : kv::getU32(p + BT_PAGE_HEAD + es.offs[slotIdx]);
}

// One step of the cursor; on success `es` holds the entries of the page it now stands in.
bool stepNext(BtTree* t, Entries* esOut) {
  auto& st = t->desc.stack;
  int& lv = t->desc.level;
  int h = height(t);
  BtLevel* c = &st[static_cast<size_t>(lv)];
  Entries es = entriesOf(t, c->page);
  if (c->idx > es.n) c->idx = es.n;
  if (c->idx < es.n) {
    uint32_t child = childAt(t, c->page, es, c->idx);
    while (child != BT_NONE) {
      if (lv + 1 >= h) EXC_THROW(ERR_INVDATA);
      ++lv;
      c = &st[static_cast<size_t>(lv)];
      *c = {child, -1};
      es = entriesOf(t, child);
      child = pgLeftmost(t->fm.view + child);
    }
  }
  if (c->idx + 1 < es.n) {
    ++c->idx;
    *esOut = es;
    return true;
  }
  c->idx = es.n;
  while (lv > 0) {
    --lv;
    // Back from the child right of slot idx: the entry after that slot comes next.
    BtLevel& up = st[static_cast<size_t>(lv)];
    Entries ue = entriesOf(t, up.page);
    if (up.idx > ue.n) up.idx = ue.n;
    if (up.idx + 1 < ue.n) {
      ++up.idx;
      *esOut = ue;
      return true;
    }
    up.idx = ue.n;
  }
  return false;
}

bool stepPrev(BtTree* t, Entries* esOut) {
  auto& st = t->desc.stack;
  int& lv = t->desc.level;
  int h = height(t);
  BtLevel* c = &st[static_cast<size_t>(lv)];
  Entries es = entriesOf(t, c->page);
  if (c->idx > es.n) c->idx = es.n;
  if (c->idx >= 0) {
    // The child left of the position; its parent level then names that child's slot.
    int s = c->idx - 1;
    uint32_t child = childAt(t, c->page, es, s);
    if (child != BT_NONE) c->idx = s;
    while (child != BT_NONE) {
      if (lv + 1 >= h) EXC_THROW(ERR_INVDATA);
      ++lv;
      es = entriesOf(t, child);
      int cn = es.n;
      uint32_t next = childAt(t, child, es, cn - 1);
      c = &st[static_cast<size_t>(lv)];
      *c = {child, next != BT_NONE ? cn - 1 : cn};
      child = next;
    }
  }
  if (c->idx > 0) {
    --c->idx;
    *esOut = es;
    return true;
  }
  c->idx = -1;
  while (lv > 0) {
    --lv;
    // Back from the child right of entry idx: that entry comes next.
    BtLevel& up = st[static_cast<size_t>(lv)];
    if (up.idx >= 0) {
      *esOut = entriesOf(t, up.page);
      return true;
    }
  }
  return false;
}

}  // namespace

namespace bt {

int step(BtTree* t, void* keyBuffer, uint32_t* value, bool forward) {
  FMapLock lock(&t->fm);
  BtDesc& d = t->desc;
  for (;;) {
    BtLevel& c = d.stack[static_cast<size_t>(d.level)];
    int i = runStep(t, c, forward);
    uint32_t at, size;
    if (i >= 0) {
      // Within the leaf the walk stands in: nothing to look up.
      c.idx = i;
      at = d.run.offs[i];
      size = d.run.offs[i + 1] - at;
    } else {
      Entries es{};
      if (!(forward ? stepNext(t, &es) : stepPrev(t, &es))) {
        // At either end the cursor rests there and the filter is dropped.
        d.filter = nullptr;
        d.filterData = nullptr;
        d.stack.resize(static_cast<size_t>(height(t)));
        d.level = 0;
        d.stack[0] = {root(t), forward ? count(tab(t, root(t))) : -1};
        return ERR_NOTFOUND;
      }
      const BtLevel& now = d.stack[static_cast<size_t>(d.level)];
      at = es.offs[now.idx];
      size = es.size(now.idx);
    }
    uint32_t v = 0;
    const void* key =
        readEntry(t, d.stack[static_cast<size_t>(d.level)].page, at, size, keyBuffer, &v);
    if (d.filter == nullptr || d.filter(key, d.filterData) == 0) {
      if (value != nullptr) *value = v;
      return 0;
    }
  }
}

}  // namespace bt

int btKeyGet(BtTree* t, void* key, uint32_t* value) {
  return excGuard(EXC_HERE, "btKeyGet", [&] {
    FMapLock lock(&t->fm);
    callerKeyLen(t, key);
    if (!search(t, key, Find::Exact)) return static_cast<int>(ERR_NOTFOUND);
    if (value != nullptr) *value = valueAt(t, t->desc.stack[static_cast<size_t>(t->desc.level)]);
    return 0;
  });
}

int btKeyPut(BtTree* t, void* key, uint32_t value) {
  return excGuard(EXC_HERE, "btKeyPut", [&] {
    FMapLock lock(&t->fm);
    requireWritable(t);
    uint32_t len = callerKeyLen(t, key);
    std::vector<unsigned char>& e = t->entry;
    e.resize(8 + len);
    kv::putU32(e.data(), BT_NONE);
    kv::putU32(e.data() + 4, value);
    std::memcpy(e.data() + 8, key, len);
    bool dups = kv::getU16(t->desc.disk + 14) != 0;
    if (search(t, key, dups ? Find::Upper : Find::Lower)) EXC_THROW(ERR_DUPKEY);
    int d = height(t) - 1;
    BtLevel& leaf = t->desc.stack[static_cast<size_t>(d)];
    int ins = leaf.idx + 1;
    reserveJournal(t);
    if (pgUsed(page(t, leaf.page)) + e.size() <= BT_ENTRIES) {
      insertEntry(t, leaf.page, ins, e.data(), static_cast<uint32_t>(e.size()));
      leaf.idx = ins;
      t->desc.level = d;
      return 0;
    }
    BtUndo undo(t);
    insertAt(t, d, ins, e);
    search(t, key, Find::Exact);  // the cursor goes to the new key
    undo.commit();
    return 0;
  });
}

namespace bt {

uint32_t deleteAtCursor(BtTree* t, const void* key) {
  int lvl = t->desc.level;
  BtLevel at = t->desc.stack[static_cast<size_t>(lvl)];
  uint32_t v = valueAt(t, at);
  // The key is copied: the caller's key may point into the page that is about to change.
  std::vector<unsigned char> k(static_cast<const unsigned char*>(key),
                               static_cast<const unsigned char*>(key) + callerKeyLen(t, key));
  reserveJournal(t);
  if (lvl == height(t) - 1) {
    BtPageTab& tb = tab(t, at.page);
    uint32_t after = pgUsed(t->fm.view + at.page) - entrySize(t->fm.view + at.page, tb, at.idx);
    if (lvl == 0 || after >= kHalf) {
      // Only this leaf changes and nothing can fail once it does: no undo, and the cursor
      // stays where a new search would put it, just before the removed key.
      removeEntry(t, at.page, at.idx);
      t->desc.stack[static_cast<size_t>(lvl)].idx = at.idx - 1;
      return v;
    }
  }
  BtUndo undo(t);
  if (lvl == height(t) - 1) {
    removeEntry(t, at.page, at.idx);
    rebalance(t, lvl);
  } else {
    deleteInner(t, lvl);
  }
  search(t, k.data(), Find::Exact);  // the cursor goes to where the key was
  undo.commit();
  return v;
}

}  // namespace bt

int btKeyDel(BtTree* t, void* key, uint32_t* value) {
  return excGuard(EXC_HERE, "btKeyDel", [&] {
    FMapLock lock(&t->fm);
    requireWritable(t);
    callerKeyLen(t, key);
    if (!search(t, key, Find::Exact)) return static_cast<int>(ERR_NOTFOUND);
    uint32_t v = deleteAtCursor(t, key);
    if (value != nullptr) *value = v;
    return 0;
  });
}

namespace {

#ifdef MADV_POPULATE_READ
constexpr int kPopulateRead = MADV_POPULATE_READ;
#else
constexpr int kPopulateRead = 22;  // Linux 5.14; older systems refuse it and fault as before
#endif

// Places the cursor before the first entry or after the last one, for a walk in key order.
int startWalk(BtTree* t, BtFilterFn filter, void* user, bool atEnd, const char* function) {
  return excGuard(EXC_HERE, function, [&] {
    FMapLock lock(&t->fm);
    BtDesc& d = t->desc;
    d.filter = filter;
    d.filterData = user;
    d.stack.resize(static_cast<size_t>(height(t)));
    d.level = 0;
    d.stack[0] = {root(t), atEnd ? count(tab(t, root(t))) : -1};
    // A walk from either end mostly goes through every page: the first one of a newly opened
    // index has the system map all its pages at once, far cheaper than a fault for every few.
    if (!t->populated && t->fm.view != nullptr) {
      t->populated = true;
      uint64_t end = std::min<uint64_t>(t->fm.used, t->fm.osMapped);
      if (end != 0) madvise(t->fm.view, static_cast<size_t>(end), kPopulateRead);
    }
    return 0;
  });
}

}  // namespace

int btToBeg(BtTree* t, BtFilterFn filter, void* user) {
  return startWalk(t, filter, user, false, "btToBeg");
}

int btToEnd(BtTree* t, BtFilterFn filter, void* user) {
  return startWalk(t, filter, user, true, "btToEnd");
}

int btKeyGetNext(BtTree* t, void* keyBuffer, uint32_t* value) {
  return excGuard(EXC_HERE, "btKeyGetNext", [&] { return step(t, keyBuffer, value, true); });
}

int btKeyGetPrev(BtTree* t, void* keyBuffer, uint32_t* value) {
  return excGuard(EXC_HERE, "btKeyGetPrev", [&] { return step(t, keyBuffer, value, false); });
}

int btKeyReplace(BtTree* t, void* key, uint32_t value, uint32_t* oldValue) {
  return excGuard(EXC_HERE, "btKeyReplace", [&] {
    FMapLock lock(&t->fm);
    requireWritable(t);
    uint32_t len = callerKeyLen(t, key);
    // The search runs on a copy: an equal compare may write the stored key's bytes into it.
    std::vector<unsigned char> probe(static_cast<unsigned char*>(key),
                                     static_cast<unsigned char*>(key) + len);
    if (!search(t, probe.data(), Find::Exact)) return static_cast<int>(ERR_NOTFOUND);
    const BtLevel& at = t->desc.stack[static_cast<size_t>(t->desc.level)];
    BtPageTab& tb = tab(t, at.page);
    unsigned char* p = t->fm.view + at.page;
    if (entrySize(p, tb, at.idx) != 8 + len) EXC_THROW(ERR_PARAM);
    uint32_t off = at.page + BT_PAGE_HEAD + tb.off(at.idx);
    // Only the entry's value and key change: neither the page's layout nor the key order does.
    fmap_internal::touch(&t->fm, off + 4ULL, 4ULL + len);
    ++t->changes;
    unsigned char* e = t->fm.view + off;
    uint32_t old = kv::getU32(e + 4);
    kv::putU32(e + 4, value);
    std::memcpy(e + 8, key, len);
    if (oldValue != nullptr) *oldValue = old;
    return 0;
  });
}

int btSeek(BtTree* t, void* key, int forward) {
  return excGuard(EXC_HERE, "btSeek", [&] {
    FMapLock lock(&t->fm);
    uint32_t len = callerKeyLen(t, key);
    std::vector<unsigned char> probe(static_cast<unsigned char*>(key),
                                     static_cast<unsigned char*>(key) + len);
    // An equal key leaves the cursor on it, and a step either way passes it. Otherwise the
    // search ends in a leaf at the last key below `key`: a step forward goes on from there, and
    // a step backward must return that key itself, so it starts just after it.
    if (!search(t, probe.data(), Find::Lower) && forward == 0)
      ++t->desc.stack[static_cast<size_t>(t->desc.level)].idx;
    return 0;
  });
}
