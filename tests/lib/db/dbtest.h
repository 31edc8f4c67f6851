// Helpers of the index and database tests: a record key shaped like the media database's, and a
// builder of index files page by page.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/db/bt.h"
#include "lib/exc/exc.h"
#include "platform/bytes.h"

namespace dbtest {

using Bytes = std::vector<uint8_t>;

// Record key: byte 0 section, 1..21 header fields, 22..23 name length (signed), 24.. the name.
// Ordered by section, then name length, then name bytes; an equal compare hands the stored
// header back to the search key.
inline int recKeyCmp(void* search, const void* stored) {
  auto* a = static_cast<unsigned char*>(search);
  auto* b = static_cast<const unsigned char*>(stored);
  if (a[0] != b[0]) return a[0] - b[0];
  int la = kv::getI16(a + 22), lb = kv::getI16(b + 22);
  if (la != lb) return la - lb;
  int c = std::memcmp(a + 24, b + 24, static_cast<size_t>(la));
  if (c == 0) std::memcpy(a, b, 22);
  return c;
}
inline int recKeyLen(const void* k) {
  return 24 + kv::getI16(static_cast<const unsigned char*>(k) + 22);
}
inline const BtKeyType kRecKey{255, recKeyCmp, recKeyLen, 0, 24, 24 + 512};

inline Bytes recKey(uint8_t section, const std::string& name, uint32_t tag = 0) {
  Bytes k(24 + name.size(), 0);
  k[0] = section;
  kv::putU32(k.data() + 1, tag);
  kv::putI16(k.data() + 22, static_cast<int16_t>(name.size()));
  std::memcpy(k.data() + 24, name.data(), name.size());
  return k;
}
inline std::string recName(const uint8_t* k) {
  return std::string(reinterpret_cast<const char*>(k) + 24,
                     static_cast<size_t>(kv::getI16(k + 22)));
}

// Fixed 24-byte keys compared as bytes: 32-byte entries, 63 to a page.
inline int fixedCmp(void* a, const void* b) { return std::memcmp(a, b, 24); }
inline const BtKeyType kFixed24{300, fixedCmp, nullptr, 24, 0, 24};
inline Bytes fixedKey(int i) {
  char buf[25];
  std::snprintf(buf, sizeof buf, "key-%020d", i);
  return Bytes(buf, buf + 24);
}

// An index file written page by page, for fixtures no sequence of operations produces.
struct IndexImage {
  struct Entry {
    uint32_t child;
    uint32_t value;
    Bytes key;
  };
  struct Page {
    uint32_t leftmost = BT_NONE;
    std::vector<Entry> entries;
    bool free = false;  // a free page: its first word links the next one, the second is -2
    uint32_t freeNext = BT_NONE;
  };
  std::vector<Page> pages;  // pages[0] is the root at 64
  int height = 1;
  int keyType = 7;
  uint32_t freeHead = BT_NONE;

  static uint32_t offsetOf(size_t page) { return BT_FIRST_PAGE + static_cast<uint32_t>(page) * BT_PAGE; }

  Bytes bytes() const {
    Bytes b(BT_FIRST_PAGE + pages.size() * BT_PAGE, 0);
    std::memcpy(b.data(), "NVBT", 4);
    kv::putU16(&b[4], BT_VERSION);
    kv::putU16(&b[6], BT_PAGE);
    kv::putU32(&b[8], static_cast<uint32_t>(b.size()));
    kv::putU32(&b[12], freeHead);
    kv::putU16(&b[16], 1);
    kv::putU32(&b[18], 32);
    kv::putU32(&b[32], BT_NONE);
    kv::putU32(&b[36], BT_FIRST_PAGE);
    kv::putU16(&b[42], static_cast<uint16_t>(height));
    kv::putU32(&b[48], static_cast<uint32_t>(keyType));
    std::memcpy(&b[54], "00000000", 8);
    for (size_t i = 0; i < pages.size(); ++i) {
      uint8_t* p = &b[offsetOf(i)];
      if (pages[i].free) {
        kv::putU32(p, pages[i].freeNext);
        kv::putU32(p + 4, BT_FREE_MARK);
        continue;
      }
      kv::putU32(p, offsetOf(i));
      kv::putU32(p + 4, pages[i].leftmost);
      uint32_t at = BT_PAGE_HEAD;
      for (const Entry& e : pages[i].entries) {
        kv::putU32(p + at, e.child);
        kv::putU32(p + at + 4, e.value);
        std::memcpy(p + at + 8, e.key.data(), e.key.size());
        at += 8 + static_cast<uint32_t>(e.key.size());
      }
      kv::putU16(p + 8, static_cast<uint16_t>(at - BT_PAGE_HEAD));
    }
    return b;
  }
};

inline Bytes text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// The code a call raised (0 when none), at an outer edge.
template <class F>
int codeOf(F&& f) {
  return excRun(std::forward<F>(f));
}

}  // namespace dbtest
