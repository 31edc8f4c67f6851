// The index's invariant checker: visits every page once.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/db/btint.h"
#include "lib/fmm/fmap.h"

namespace {

// State for one check: `seen` catches pages reached twice or left out, `prev` holds the last key
// visited so that each key is compared with the one before it across pages, and `h` bounds the
// depth.
struct Checker {
  BtTree* t;
  std::string* why;
  std::vector<uint8_t> seen;  // per page: 0 unseen, 1 in the tree, 2 free
  // Kept at least BT_MAX_KEY + 8 bytes long (see walk), so the copy handed to the compare has room
  // for any key.
  std::vector<unsigned char> prev;
  bool hasPrev = false;
  bool dups;
  int h;
  std::vector<uint32_t>* values;

  // The message goes to `why` only when it is given, cut to 200 bytes; the result is always
  // ERR_INVDATA, so every caller can return it as it stands.
  int fault(const char* format, unsigned long long a = 0, unsigned long long b = 0) {
    if (why != nullptr) {
      char text[200];
      std::snprintf(text, sizeof text, format, a, b);
      *why = text;
    }
    return ERR_INVDATA;
  }

  // Only meaningful for an offset that validOffset accepted.
  size_t index(uint32_t pg) const { return (pg - BT_FIRST_PAGE) / BT_PAGE; }

  bool validOffset(uint32_t pg) const {
    return pg >= BT_FIRST_PAGE && (pg - BT_FIRST_PAGE) % BT_PAGE == 0 &&
           static_cast<uint64_t>(pg) + BT_PAGE <= t->fm.used;
  }

  // In-order walk: the keys must rise strictly (or not fall, with duplicates).
  int walk(uint32_t pg, int depth) {
    if (depth >= h) return fault("page %llu lies deeper than the height %llu", pg, h);
    if (!validOffset(pg)) return fault("child %llu is not a page of the file", pg);
    // A value of 2 here means a free page, so a tree that links into the free list fails here too.
    if (seen[index(pg)] != 0) return fault("page %llu is reached twice", pg);
    seen[index(pg)] = 1;
    BtPageTab* tb = nullptr;
    // excRun turns an error thrown while building the page's table into a code instead of letting
    // it escape the check.
    int code = excRun([&] { tb = &bt::tab(t, pg); });
    if (code != 0) return fault("page %llu is malformed", pg);
    unsigned char* p = t->fm.view + pg;
    // With h = 3, only pages at depth 2 may be leaves; a leaf at depth 1 or an inner page at depth
    // 2 fails.
    if (bt::pgLeaf(p) != (depth == h - 1))
      return fault("page %llu: leaves must lie at depth %llu", pg, h - 1);
    for (int i = 10; i < 16; ++i)
      if (p[i] != 0) return fault("page %llu: reserved bytes not 0", pg);
    for (uint32_t i = bt::pgUsed(p); i < BT_ENTRIES; ++i)
      if (p[BT_PAGE_HEAD + i] != 0) return fault("page %llu: bytes past the entries not 0", pg);
    if (!bt::pgLeaf(p)) {
      // The leftmost child holds the keys below entry 0, so it is walked first to keep the walk in
      // key order.
      int r = walk(bt::pgLeftmost(p), depth + 1);
      if (r != 0) return r;
    }
    for (int i = 0; i < bt::count(*tb); ++i) {
      unsigned char* e = bt::entryAt(p, *tb, i);
      // An entry is a 4-byte child, a 4-byte value, then the key.
      uint32_t len = bt::entrySize(p, *tb, i) - 8;
      if (hasPrev) {
        // The compare may copy into its search key, so it gets a copy.
        std::vector<unsigned char> a(prev);
        int c = t->desc.key.cmp(a.data(), e + 8);
        // With duplicates allowed, equal neighbours pass (c == 0); without them, two equal keys
        // fail here.
        if (dups ? c > 0 : c >= 0) return fault("key %llu of page %llu is out of order", i, pg);
      }
      if (values != nullptr) values->push_back(kv::getU32(e + 4));
      prev.assign(e + 8, e + 8 + len);
      // Padding with zeros leaves the key's compared bytes unchanged.
      prev.resize(std::max<size_t>(prev.size(), BT_MAX_KEY + 8));
      hasPrev = true;
      // Entry i's child holds the keys between key i and key i + 1, so it is walked after key i is
      // recorded.
      if (!bt::pgLeaf(p)) {
        int r = walk(kv::getU32(e), depth + 1);
        if (r != 0) return r;
      }
    }
    return 0;
  }
};

}  // namespace

int btCheck(BtTree* t, std::string* why, std::vector<uint32_t>* values) {
  FMapLock lock(&t->fm);
  if (values != nullptr) values->clear();
  // The duplicates flag is read from byte 14 of the on-disk descriptor.
  Checker c{t, why, {}, {}, false, kv::getU16(t->desc.disk + 14) != 0, btHeight(t), values};
  FMap& fm = t->fm;
  if (fm.view == nullptr || fm.mappedSize < BT_FIRST_PAGE) return c.fault("index not mapped");
  const unsigned char* hd = fm.view;
  if (std::memcmp(hd, "NVBT", 4) != 0 || kv::getU16(hd + 4) != BT_VERSION ||
      kv::getU16(hd + 6) != BT_PAGE)
    return c.fault("bad header");
  uint64_t used = kv::getU32(hd + 8);
  if (used != fm.used) return c.fault("used end %llu in the file, %llu in memory", used, fm.used);
  // The used end must be BT_FIRST_PAGE plus a whole number of pages, at least one, inside the
  // mapping.
  if (used < BT_FIRST_PAGE + BT_PAGE || (used - BT_FIRST_PAGE) % BT_PAGE != 0 ||
      used > fm.mappedSize)
    return c.fault("used end %llu is not a page boundary inside the file", used);
  if (std::memcmp(hd + 26, "\0\0\0\0\0\0", 6) != 0) return c.fault("reserved header bytes");
  if (std::memcmp(fm.view + t->desc.fileOffset, t->desc.disk, 32) != 0)
    return c.fault("descriptor in memory differs from the file");
  if (c.h < 1 || c.h > BT_MAX_HEIGHT) return c.fault("height %llu", c.h);
  // The free list is marked before the walk, so the walk can tell a free page from an unseen one.
  c.seen.assign(static_cast<size_t>((used - BT_FIRST_PAGE) / BT_PAGE), 0);

  // The free pages: a chain of marked pages that ends.
  for (uint32_t pg = kv::getU32(hd + 12); pg != BT_NONE;) {
    if (!c.validOffset(pg)) return c.fault("free page %llu is not a page of the file", pg);
    // A page met twice means the chain loops and would never reach BT_NONE.
    if (c.seen[c.index(pg)] != 0) return c.fault("free list loops at page %llu", pg);
    c.seen[c.index(pg)] = 2;
    const unsigned char* p = fm.view + pg;
    if (kv::getU32(p + 4) != BT_FREE_MARK) return c.fault("free page %llu is not marked", pg);
    pg = kv::getU32(p);
  }
  uint32_t rootPage = btRoot(t);
  if (!c.validOffset(rootPage)) return c.fault("root %llu is not a page", rootPage);
  if (c.seen[c.index(rootPage)] == 2) return c.fault("root %llu is on the free list", rootPage);
  int r = c.walk(rootPage, 0);
  if (r != 0) return r;
  // After both passes, every page must be in the tree or on the free list.
  for (size_t i = 0; i < c.seen.size(); ++i)
    if (c.seen[i] == 0)
      return c.fault("page %llu is neither in the tree nor free", BT_FIRST_PAGE + i * BT_PAGE);
  return 0;
}

namespace bt {

// Leaves the cursor alone: a page walk of its own, each page at most once, so that a damaged
// index that links a page twice cannot make it long.
void values(BtTree* t, std::vector<uint32_t>* out) {
  FMapLock lock(&t->fm);
  out->clear();
  const uint64_t used = t->fm.used;
  if (used < BT_FIRST_PAGE) EXC_THROW(ERR_INVDATA);
  // Values come out page by page, not in key order: the stack pops children last-pushed first.
  std::vector<bool> seen(static_cast<size_t>((used - BT_FIRST_PAGE) / BT_PAGE) + 1, false);
  struct At {
    uint32_t page;
    int depth;
  };
  std::vector<At> todo{{btRoot(t), 0}};
  const int h = btHeight(t);
  while (!todo.empty()) {
    At a = todo.back();
    todo.pop_back();
    if (a.depth >= h) EXC_THROW(ERR_INVDATA);
    BtPageTab& tb = tab(t, a.page);  // -5 for a page outside the file or malformed
    size_t i = (a.page - BT_FIRST_PAGE) / BT_PAGE;
    // The slot index is computed only after tab has checked the offset, so it stays inside `seen`.
    if (seen[i]) EXC_THROW(ERR_INVDATA);
    seen[i] = true;
    unsigned char* p = t->fm.view + a.page;
    bool leaf = pgLeaf(p);
    if (!leaf) todo.push_back({pgLeftmost(p), a.depth + 1});
    for (int k = 0; k < count(tb); ++k) {
      unsigned char* e = entryAt(p, tb, k);
      out->push_back(kv::getU32(e + 4));
      if (!leaf) todo.push_back({kv::getU32(e), a.depth + 1});
    }
  }
}

}  // namespace bt
