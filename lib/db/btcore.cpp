// Pages, their entry tables, the search and insertion with splits.
#include <algorithm>
#include <cstring>

#include "lib/db/btint.h"
#include "lib/fmm/fmap.h"
#include "lib/fmm/fmjournal.h"
#include "lib/str/lexcmp.h"

namespace {

int cmpI8(void* a, const void* b) {
  return kv::getI8(static_cast<const unsigned char*>(a)) -
         kv::getI8(static_cast<const unsigned char*>(b));
}
int cmpU8(void* a, const void* b) {
  return kv::getU8(static_cast<const unsigned char*>(a)) -
         kv::getU8(static_cast<const unsigned char*>(b));
}
int cmpI16(void* a, const void* b) {
  return kv::getI16(static_cast<const unsigned char*>(a)) -
         kv::getI16(static_cast<const unsigned char*>(b));
}
int cmpU16(void* a, const void* b) {
  return kv::getU16(static_cast<const unsigned char*>(a)) -
         kv::getU16(static_cast<const unsigned char*>(b));
}
// A true signed order: the wrapped 32-bit difference is not transitive for values 2^31 apart.
int cmpI32(void* a, const void* b) {
  int32_t x = kv::getI32(static_cast<const unsigned char*>(a));
  int32_t y = kv::getI32(static_cast<const unsigned char*>(b));
  return (x > y) - (x < y);
}
// The library's strcmp orders by unsigned bytes, as lexCmpCase does, a word at a time.
int cmpText(void* a, const void* b) {
  return std::strcmp(static_cast<const char*>(a), static_cast<const char*>(b));
}
int cmpTextNoCase(void* a, const void* b) {
  return lexCmpNoCase(static_cast<const char*>(a), static_cast<const char*>(b));
}
int lenText(const void* k) { return static_cast<int>(std::strlen(static_cast<const char*>(k))) + 1; }
// A text key in byte order is its own image.
void imageText(const void* key, unsigned char* out) {
  size_t n = strnlen(static_cast<const char*>(key), BT_IMAGE);
  std::memcpy(out, key, n);
  std::memset(out + n, 0, BT_IMAGE - n);
}

const BtKeyType kBuiltin[8] = {
    {1, cmpI8, nullptr, 1, 0, 1},         {2, cmpU8, nullptr, 1, 0, 1},
    {3, cmpI16, nullptr, 2, 0, 2},        {4, cmpU16, nullptr, 2, 0, 2},
    {5, cmpI32, nullptr, 4, 0, 4},        {6, cmpI32, nullptr, 4, 0, 4},
    {7, cmpText, lenText, 0, 0, BT_MAX_KEY, imageText}, {8, cmpTextNoCase, lenText, 0, 0, BT_MAX_KEY},
};

bool isText(const BtTree* t) { return t->desc.key.type == 7 || t->desc.key.type == 8; }

// Bytes before the first zero among the `avail` at `s` (`avail` when there is none), eight at
// a time: every entry of a page entered by a walk or a search is measured this way.
uint32_t textLen(const unsigned char* s, uint32_t avail) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  uint32_t i = 0;
  for (; i + 8 <= avail; i += 8) {
    uint64_t w = kv::getU64(s + i);
    uint64_t zero = (w - kOnes) & ~w & kHighs;  // exact up to the first zero byte
    if (zero != 0) return i + static_cast<uint32_t>(__builtin_ctzll(zero)) / 8;
  }
  while (i < avail && s[i] != 0) ++i;
  return i;
}

// Length of a stored key with `avail` bytes left in the page, or 0 when it cannot be one.
uint32_t storedKeyLen(BtTree* t, const unsigned char* key, uint32_t avail) {
  const BtKeyType& k = t->desc.key;
  uint32_t len;
  if (k.fixedLen != 0) {
    len = k.fixedLen;
  } else if (isText(t)) {
    len = textLen(key, avail) + 1;
  } else {
    if (avail < k.lenBytes || k.keyLen == nullptr) return 0;
    int n = k.keyLen(key);
    if (n < 1 || n < k.lenBytes) return 0;
    len = static_cast<uint32_t>(n);
  }
  return len <= avail && len <= k.maxLen ? len : 0;
}

uint32_t be32(const unsigned char* b) {
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// The page's hints: its keys share the image bytes that its first and last key share.
void buildHints(BtTree* t, unsigned char* p, BtPageTab& tb) {
  BtImageFn image = t->desc.key.image;
  int n = tb.count();
  if (!tb.hinted()) return;
  if (n == 0) {
    tb.setPrefix(0, nullptr);
    return;
  }
  unsigned char a[BT_IMAGE], b[BT_IMAGE];
  image(bt::entryAt(p, tb, 0) + 8, a);
  image(bt::entryAt(p, tb, n - 1) + 8, b);
  uint32_t k = 0;
  while (k < BT_IMAGE - 4 && a[k] == b[k]) ++k;
  tb.setPrefix(k, a);
  uint32_t* h = tb.hints();
  for (int i = 0; i < n; ++i) {
    image(bt::entryAt(p, tb, i) + 8, a);
    h[i] = be32(a + k);
  }
}

void buildTab(BtTree* t, uint32_t off, BtPageTab& tab) {
  unsigned char* p = bt::page(t, off);
  // Every entry takes at least 9 bytes.
  uint16_t offs[BT_ENTRIES / 9 + 1];
  int n = bt::entryOffsets(t, p, offs);
  tab.reset(n, t->desc.key.image != nullptr);
  std::memcpy(tab.offs(), offs, sizeof(uint16_t) * static_cast<size_t>(n));
}

BtPageTab& slot(BtTree* t, uint32_t off) {
  size_t i = (off - BT_FIRST_PAGE) / BT_PAGE;
  if (i >= t->tabs.size()) t->tabs.resize(i + 1);
  return t->tabs[i];
}

// The search key's image, when its type has one (null otherwise).
struct SearchImage {
  unsigned char b[BT_IMAGE];
  const unsigned char* at = nullptr;
  SearchImage(BtTree* t, const void* key) {
    if (t->desc.key.image != nullptr) {
      t->desc.key.image(key, b);
      at = b;
    }
  }
};

// Binary search of a page: the first entry whose key is not less than (Lower) or greater than
// (Upper) the search key; `equal` tells whether that entry's key equals it (Lower only). Where
// the page has hints, keys are compared only when the search key's hint equals the entry's: the
// image orders keys as the compare does, so a smaller or greater image decides.
int bound(BtTree* t, unsigned char* p, BtPageTab& tab, void* key, const SearchImage& im,
          bool upper, bool* equal) {
  int n = bt::count(tab), lo = 0, hi = n, atHi = 1;
  bool hinted = im.at != nullptr && tab.hinted();
  uint32_t h = 0;
  const uint32_t* hints = nullptr;
  if (hinted) {
    if (!tab.hintsReady()) buildHints(t, p, tab);
    int c = std::memcmp(im.at, tab.prefix(), tab.hintAt());
    if (c != 0) {
      *equal = false;
      return c < 0 ? 0 : n;
    }
    h = be32(im.at + tab.hintAt());
    hints = tab.hints();
  }
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c;
    if (hinted && h != hints[mid])
      c = h < hints[mid] ? -1 : 1;
    else
      c = bt::cmp(t, key, bt::entryAt(p, tab, mid) + 8);
    if (upper ? c < 0 : c <= 0) {
      hi = mid;
      atHi = c;
    } else {
      lo = mid + 1;
    }
  }
  *equal = !upper && lo < bt::count(tab) && atHi == 0;
  return lo;
}

uint32_t childOf(unsigned char* p, const BtPageTab& tab, int slotIdx) {
  return slotIdx < 0 ? bt::pgLeftmost(p) : kv::getU32(bt::entryAt(p, tab, slotIdx));
}

}  // namespace

const BtKeyType* btKeyTypeOf(int code) {
  return code >= 1 && code <= 8 ? &kBuiltin[code - 1] : nullptr;
}

void btSetKeyType(BtDesc* d, const BtKeyType* keyType) {
  if (d == nullptr || keyType == nullptr || keyType->cmp == nullptr ||
      (keyType->fixedLen == 0 && keyType->keyLen == nullptr))
    EXC_THROW(ERR_PARAM);
  d->key = *keyType;
  if (d->key.maxLen == 0 || d->key.maxLen > BT_MAX_KEY) d->key.maxLen = BT_MAX_KEY;
  if (d->key.fixedLen > d->key.maxLen) EXC_THROW(ERR_PARAM);
}

int btKeyCmp(BtTree* t, void* a, const void* b) { return t->desc.key.cmp(a, b); }

namespace bt {

unsigned char* page(BtTree* t, uint32_t off) {
  FMap& fm = t->fm;
  if (off < BT_FIRST_PAGE || (off - BT_FIRST_PAGE) % BT_PAGE != 0 ||
      static_cast<uint64_t>(off) + BT_PAGE > fm.used ||
      static_cast<uint64_t>(off) + BT_PAGE > fm.mappedSize || fm.view == nullptr)
    EXC_THROW(ERR_INVDATA);
  unsigned char* p = fm.view + off;
  if (kv::getU32(p) != off || pgUsed(p) > BT_ENTRIES) EXC_THROW(ERR_INVDATA);
  t->lastPage = off;
  return p;
}

BtPageTab& tab(BtTree* t, uint32_t off) {
  // A built table stands for a page already checked; only the offset itself is checked again
  // (it may come from an entry of another page).
  const FMap& fm = t->fm;
  if (off < BT_FIRST_PAGE || (off - BT_FIRST_PAGE) % BT_PAGE != 0 ||
      static_cast<uint64_t>(off) + BT_PAGE > fm.used)
    EXC_THROW(ERR_INVDATA);
  BtPageTab& s = slot(t, off);
  if (!s.built()) buildTab(t, off, s);
  t->lastPage = off;
  return s;
}

int entryOffsets(BtTree* t, const unsigned char* p, uint16_t* offs) {
  uint32_t used = pgUsed(p);
  bool leaf = pgLeaf(p);
  // The page is read from end to end: its lines are asked for at once rather than one by one.
  for (uint32_t q = 64; q < BT_PAGE_HEAD + used; q += 64) __builtin_prefetch(p + q);
  int n = 0;
  uint32_t q = 0;
  while (q < used) {
    if (used - q < 9) EXC_THROW(ERR_INVDATA);
    uint32_t child = kv::getU32(p + BT_PAGE_HEAD + q);
    // A leaf's entries have no children, an inner page's all have one.
    if ((child == BT_NONE) != leaf) EXC_THROW(ERR_INVDATA);
    uint32_t len = storedKeyLen(t, p + BT_PAGE_HEAD + q + 8, used - q - 8);
    if (len == 0) EXC_THROW(ERR_INVDATA);
    offs[n++] = static_cast<uint16_t>(q);
    q += 8 + len;
  }
  return n;
}

void invalidate(BtTree* t, uint32_t off) {
  ++t->changes;
  size_t i = (off - BT_FIRST_PAGE) / BT_PAGE;
  if (i < t->tabs.size()) t->tabs[i].drop();
}

unsigned char* pageW(BtTree* t, uint32_t off) {
  ++t->changes;
  if (t->undo != nullptr) t->undo->keep(off);
  fmap_internal::touch(&t->fm, off, BT_PAGE);
  return t->fm.view + off;
}

void requireWritable(BtTree* t) {
  if ((t->fm.flags & FMAP_WRITABLE) == 0) EXC_THROW(ERR_READONLY);
}

void prepare(BtTree* t, const void* key) {
  FMap& fm = t->fm;
  if (fm.journal == nullptr || (fm.flags & FMAP_WRITABLE) == 0) return;
  const ExcFirstRaise before = ExcGetFirstRaise();
  try {
    FMapLock lock(&fm);
    uint32_t len = callerKeyLen(t, key);
    // The compare may hand the stored key back into the search key: it searches on a copy.
    std::vector<unsigned char> probe(static_cast<const unsigned char*>(key),
                                     static_cast<const unsigned char*>(key) + len);
    search(t, probe.data(), Find::Lower);
    fmap_internal::pretouch(&fm, 0, BT_FIRST_PAGE);  // header and descriptor
    for (const BtLevel& l : t->desc.stack) fmap_internal::pretouch(&fm, l.page, BT_PAGE);
    uint32_t head = kv::getU32(fm.view + 12);  // a split takes the first free page
    if (head != BT_NONE && head >= BT_FIRST_PAGE && (head - BT_FIRST_PAGE) % BT_PAGE == 0 &&
        static_cast<uint64_t>(head) + BT_PAGE <= fm.used)
      fmap_internal::pretouch(&fm, head, BT_PAGE);
  } catch (...) {
    // Only a hint: the operation itself meets whatever went wrong here.
    if (before.file == nullptr) ExcClearFirstRaise();
  }
}

void reserveJournal(BtTree* t) {
  // Every page of two root-to-leaf paths and their siblings, plus the header.
  uint64_t pages = 4ULL * static_cast<uint64_t>(height(t)) + 4;
  fmap_internal::journalEnsureFor(&t->fm, pages * FMAP_JOURNAL_TOUCH_MAX);
}

uint32_t callerKeyLen(BtTree* t, const void* key) {
  if (key == nullptr) EXC_THROW(ERR_PARAM);
  const BtKeyType& k = t->desc.key;
  int n = k.fixedLen != 0 ? k.fixedLen : k.keyLen(key);
  if (n < 1 || n > k.maxLen) EXC_THROW(ERR_PARAM);
  return static_cast<uint32_t>(n);
}

void setHeaderU32(BtTree* t, uint32_t at, uint32_t value) {
  FMap& fm = t->fm;
  fmap_internal::touch(&fm, at, 4);
  kv::putU32(fm.view + at, value);
  if (at + 4 <= sizeof fm.header) kv::putU32(fm.header + at, value);
  fm.flags |= FMAP_HDR_DIRTY;
}

void setHeight(BtTree* t, int h) {
  kv::putU16(t->desc.disk + 10, static_cast<uint16_t>(h));
  fmap_internal::touch(&t->fm, t->desc.fileOffset + 10, 2);
  kv::putU16(t->fm.view + t->desc.fileOffset + 10, static_cast<uint16_t>(h));
  t->desc.stack.resize(static_cast<size_t>(h));
}

bool search(BtTree* t, void* key, Find how) {
  int h = height(t);
  auto& st = t->desc.stack;
  st.resize(static_cast<size_t>(h));
  uint32_t pg = root(t);
  SearchImage im(t, key);
  for (int d = 0;; ++d) {
    if (d >= h) EXC_THROW(ERR_INVDATA);
    BtPageTab& tb = tab(t, pg);
    unsigned char* p = t->fm.view + pg;
    bool equal = false;
    int at = bound(t, p, tb, key, im, how == Find::Upper, &equal);
    if (equal) {
      st[d] = {pg, at};
      t->desc.level = d;
      return true;
    }
    int pos = at - 1;
    st[d] = {pg, pos};
    uint32_t child = childOf(p, tb, pos);
    if (child == BT_NONE) {
      if (d != h - 1) EXC_THROW(ERR_INVDATA);  // leaves lie at the tree's height
      t->desc.level = d;
      return false;
    }
    if (d == h - 1) EXC_THROW(ERR_INVDATA);
    pg = child;
  }
}

namespace {

bool pathTo(BtTree* t, void* key, uint32_t target, uint32_t pg, int d) {
  auto& st = t->desc.stack;
  if (d >= height(t)) EXC_THROW(ERR_INVDATA);
  st[static_cast<size_t>(d)] = {pg, -1};
  if (pg == target) {
    t->desc.level = d;
    return true;
  }
  BtPageTab& tb = tab(t, pg);
  unsigned char* p = t->fm.view + pg;
  if (pgLeaf(p)) return false;
  bool eq;
  SearchImage im(t, key);
  int lo = bound(t, p, tb, key, im, false, &eq);
  int hi = bound(t, p, tb, key, im, true, &eq);
  // The children whose key range holds the key: from the one left of the first equal key to
  // the one right of the last.
  for (int s = lo - 1; s <= hi - 1; ++s) {
    st[static_cast<size_t>(d)].idx = s;
    if (pathTo(t, key, target, childOf(p, tb, s), d + 1)) return true;
  }
  return false;
}

}  // namespace

bool findPath(BtTree* t, void* key, uint32_t target) {
  t->desc.stack.resize(static_cast<size_t>(height(t)));
  return pathTo(t, key, target, root(t), 0);
}

void insertEntry(BtTree* t, uint32_t pg, int idx, const unsigned char* src, uint32_t size) {
  BtPageTab& tb = tab(t, pg);
  unsigned char* p = pageW(t, pg);
  uint32_t used = pgUsed(p);
  uint32_t at = idx < count(tb) ? tb.off(idx) : used;
  unsigned char* e = p + BT_PAGE_HEAD;
  std::memmove(e + at + size, e + at, used - at);
  std::memcpy(e + at, src, size);
  kv::putU16(p + 8, static_cast<uint16_t>(used + size));
  tb.insert(idx);
  uint16_t* offs = tb.offs();
  offs[idx] = static_cast<uint16_t>(at);
  for (int i = idx + 1; i < tb.count(); ++i) offs[i] = static_cast<uint16_t>(offs[i] + size);
  if (!tb.hinted() || !tb.hintsReady()) return;
  // A key that does not share the page's common image bytes (only at either end) or a first key
  // sets them again.
  unsigned char im[BT_IMAGE];
  t->desc.key.image(src + 8, im);
  if (tb.count() > 1 && std::memcmp(im, tb.prefix(), tb.hintAt()) == 0)
    tb.hints()[idx] = be32(im + tb.hintAt());
  else
    buildHints(t, p, tb);
}

void removeEntry(BtTree* t, uint32_t pg, int idx) {
  BtPageTab& tb = tab(t, pg);
  unsigned char* p = pageW(t, pg);
  uint32_t used = pgUsed(p);
  uint32_t at = tb.off(idx);
  uint32_t size = entrySize(p, tb, idx);
  unsigned char* e = p + BT_PAGE_HEAD;
  std::memmove(e + at, e + at + size, used - at - size);
  std::memset(e + used - size, 0, size);
  kv::putU16(p + 8, static_cast<uint16_t>(used - size));
  // The remaining keys still share the page's image bytes.
  tb.erase(idx);
  uint16_t* offs = tb.offs();
  for (int i = idx; i < tb.count(); ++i) offs[i] = static_cast<uint16_t>(offs[i] - size);
}

uint32_t allocPage(BtTree* t) {
  FMap& fm = t->fm;
  uint32_t head = kv::getU32(fm.view + 12);
  uint32_t pg;
  if (head == BT_NONE) {
    pg = static_cast<uint32_t>(fm.used);
    if (fm.used + BT_PAGE > 0x7FFFFFFFULL) EXC_THROW(ERR_NOMEM);
    fmap_internal::write(&fm, pg, nullptr, BT_PAGE);
  } else {
    // A free page must be a page of the file marked free; its link is checked like a child.
    if (head < BT_FIRST_PAGE || (head - BT_FIRST_PAGE) % BT_PAGE != 0 ||
        static_cast<uint64_t>(head) + BT_PAGE > fm.used)
      EXC_THROW(ERR_INVDATA);
    unsigned char* p = fm.view + head;
    uint32_t next = kv::getU32(p);
    if (kv::getU32(p + 4) != BT_FREE_MARK ||
        (next != BT_NONE && (next < BT_FIRST_PAGE || (next - BT_FIRST_PAGE) % BT_PAGE != 0 ||
                             static_cast<uint64_t>(next) + BT_PAGE > fm.used || next == head)))
      EXC_THROW(ERR_INVDATA);
    pg = head;
    pageW(t, pg);
    setHeaderU32(t, 12, next);
  }
  unsigned char* p = pageW(t, pg);
  std::memset(p, 0, BT_PAGE);
  kv::putU32(p, pg);
  kv::putU32(p + 4, BT_NONE);
  BtPageTab& s = slot(t, pg);
  s.reset(0, t->desc.key.image != nullptr);
  return pg;
}

void releasePage(BtTree* t, uint32_t pg) {
  unsigned char* p = pageW(t, pg);
  std::memset(p, 0, BT_PAGE);
  kv::putU32(p, kv::getU32(t->fm.view + 12));
  kv::putU32(p + 4, BT_FREE_MARK);
  setHeaderU32(t, 12, pg);
  invalidate(t, pg);
}

void insertAt(BtTree* t, int d, int ins, std::vector<unsigned char>& e) {
  auto& st = t->desc.stack;
  for (;;) {
    uint32_t P = st[static_cast<size_t>(d)].page;
    BtPageTab& tb = tab(t, P);
    unsigned char* p = t->fm.view + P;
    uint32_t used = pgUsed(p);
    uint32_t s = static_cast<uint32_t>(e.size());
    if (used + s <= BT_ENTRIES) {
      insertEntry(t, P, ins, e.data(), s);
      return;
    }
    // Split at the median: the last entry that begins before half of the bytes in use.
    int n = count(tb), m = 0;
    for (int i = 0; i < n; ++i)
      if (tb.off(i) < used / 2 + 4) m = i;
    uint32_t mOff = tb.off(m);
    uint32_t mSize = entrySize(p, tb, m);
    std::vector<unsigned char>& pr = t->promote;
    bool promoteNew = ins == m;
    uint32_t moveFrom;
    if (promoteNew) {
      pr = e;
      moveFrom = mOff;
    } else {
      pr.assign(p + BT_PAGE_HEAD + mOff, p + BT_PAGE_HEAD + mOff + mSize);
      moveFrom = mOff + mSize;
    }
    if (d == 0 && height(t) >= BT_MAX_HEIGHT) EXC_THROW(ERR_TOOLONG);
    uint32_t N = allocPage(t);
    unsigned char* q = pageW(t, N);
    p = pageW(t, P);
    kv::putU32(q + 4, kv::getU32(pr.data()));
    std::memcpy(q + BT_PAGE_HEAD, p + BT_PAGE_HEAD + moveFrom, used - moveFrom);
    kv::putU16(q + 8, static_cast<uint16_t>(used - moveFrom));
    kv::putU32(pr.data(), N);
    std::memset(p + BT_PAGE_HEAD + mOff, 0, used - mOff);
    kv::putU16(p + 8, static_cast<uint16_t>(mOff));
    invalidate(t, P);
    invalidate(t, N);
    if (!promoteNew) {
      if (ins < m) insertEntry(t, P, ins, e.data(), s);
      else insertEntry(t, N, ins - m - 1, e.data(), s);
    }
    if (d == 0) {
      // The root keeps its offset: its content moves to a new page below it.
      uint32_t R = allocPage(t);
      unsigned char* r = pageW(t, R);
      p = pageW(t, P);
      uint32_t rootUsed = pgUsed(p);
      kv::putU32(r + 4, pgLeftmost(p));
      std::memcpy(r + BT_PAGE_HEAD, p + BT_PAGE_HEAD, rootUsed);
      kv::putU16(r + 8, static_cast<uint16_t>(rootUsed));
      std::memset(p + BT_PAGE_HEAD, 0, rootUsed);
      kv::putU32(p + 4, R);
      kv::putU16(p + 8, 0);
      invalidate(t, P);
      invalidate(t, R);
      insertEntry(t, P, 0, pr.data(), static_cast<uint32_t>(pr.size()));
      setHeight(t, height(t) + 1);
      return;
    }
    e.swap(pr);
    --d;
    ins = st[static_cast<size_t>(d)].idx + 1;
  }
}

}  // namespace bt

BtUndo::BtUndo(BtTree* t) : tree(t), used(t->fm.used) {
  pages.reserve(8);
  images.reserve(4 * BT_PAGE);
  std::memcpy(head, t->fm.view, sizeof head);
  std::memcpy(headerCopy, t->fm.header, sizeof headerCopy);
  std::memcpy(desc, t->desc.disk, sizeof desc);
  t->undo = this;
}

void BtUndo::keep(uint32_t pg) {
  if (pg >= used) return;  // a page beyond the old end holds nothing to restore
  if (std::find(pages.begin(), pages.end(), pg) != pages.end()) return;
  pages.push_back(pg);
  images.insert(images.end(), tree->fm.view + pg, tree->fm.view + pg + BT_PAGE);
}

BtUndo::~BtUndo() {
  tree->undo = nullptr;
  if (committed) return;
  FMap& fm = tree->fm;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::memcpy(fm.view + pages[i], images.data() + i * BT_PAGE, BT_PAGE);
    bt::invalidate(tree, pages[i]);
  }
  std::memcpy(fm.view, head, sizeof head);
  std::memcpy(fm.header, headerCopy, sizeof headerCopy);
  std::memcpy(tree->desc.disk, desc, sizeof desc);
  std::memcpy(fm.view + tree->desc.fileOffset, desc, sizeof desc);
  fm.used = used;
  ++tree->changes;
  // Pages that lay beyond the old end are gone again.
  size_t keepTabs = (used - BT_FIRST_PAGE) / BT_PAGE;
  if (tree->tabs.size() > keepTabs) tree->tabs.resize(keepTabs);
  tree->desc.stack.resize(static_cast<size_t>(btHeight(tree)));
}
