#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lib/db/bt.h"
#include "lib/exc/exc.h"
#include "lib/rdb/rdb.h"
#include "platform/bytes.h"
#include "tests/lib/db/dbtest.h"
#include "tests/support/testutil.h"

namespace {

using namespace dbtest;

std::string checked(BtTree* t) {
  std::string why;
  return btCheck(t, &why) == 0 ? "ok" : why;
}

uint32_t headerWord(BtTree* t, uint32_t at) { return kv::getU32(t->fm.view + at); }

struct IndexFile {
  kvtest::TempDir dir;
  std::string path = dir.file("index.NVX");
};

std::vector<std::string> allKeysForward(BtTree* t, size_t keyLen) {
  std::vector<std::string> out;
  std::vector<unsigned char> buf(BT_MAX_KEY + 8);
  btToBeg(t, nullptr, nullptr);
  uint32_t v;
  while (btKeyGetNext(t, buf.data(), &v) == 0)
    out.emplace_back(reinterpret_cast<char*>(buf.data()),
                     keyLen != 0 ? keyLen : std::strlen(reinterpret_cast<char*>(buf.data())));
  return out;
}

TEST(BTree, NewIndexIsTheHeaderDescriptorAndAnEmptyRoot) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kRecKey, 0, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(checked(t), "ok");
  btClose(t);
  Bytes b = kvtest::readBytes(f.path);
  ASSERT_EQ(b.size(), 2112u);
  Bytes golden(2112, 0);
  const uint8_t head[] = {'N', 'V', 'B', 'T', 0x01, 0x01, 0x00, 0x08, 0x40, 0x08, 0, 0,
                          0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x20, 0, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0, 0, 0};
  const uint8_t desc[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0,
                          0xFF, 0, 0, 0, 0, 0, '0', '0', '0', '0', '0', '0', '0', '0', 0, 0};
  const uint8_t root[] = {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(&golden[0], head, 32);
  std::memcpy(&golden[32], desc, 32);
  std::memcpy(&golden[64], root, 16);
  EXPECT_EQ(b, golden);
  EXPECT_TRUE(btIsIndexFile(f.path.c_str()));
}

TEST(BTree, SplitGrowthCollapseAndPageReuseFollowTheLayout) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kFixed24, 0, 0);
  ASSERT_NE(t, nullptr);
  // 24-byte keys make 32-byte entries: 63 fill a page, the 64th splits it.
  for (int i = 0; i < 63; ++i) ASSERT_EQ(btKeyPut(t, fixedKey(i).data(), i), 0);
  EXPECT_EQ(btHeight(t), 1);
  EXPECT_EQ(kv::getU16(t->fm.view + 64 + 8), 2016u);
  ASSERT_EQ(btKeyPut(t, fixedKey(63).data(), 63), 0);
  EXPECT_EQ(checked(t), "ok");
  // The median is the last entry starting before 2016 / 2 + 4 (entry 31 at 992). The new page
  // (2112) takes keys 32..63; the root's remaining keys 0..30 move to 4160; the root stays at
  // 64 with key 31 alone.
  EXPECT_EQ(btHeight(t), 2);
  EXPECT_EQ(btRoot(t), 64u);
  const uint8_t* r = t->fm.view + 64;
  EXPECT_EQ(kv::getU32(r + 4), 4160u);
  EXPECT_EQ(kv::getU16(r + 8), 32u);
  EXPECT_EQ(kv::getU32(r + 16), 2112u);
  EXPECT_EQ(kv::getU32(r + 20), 31u);
  EXPECT_EQ(std::memcmp(r + 24, fixedKey(31).data(), 24), 0);
  EXPECT_EQ(kv::getU16(t->fm.view + 2112 + 8), 32u * 32);
  EXPECT_EQ(std::memcmp(t->fm.view + 2112 + 24, fixedKey(32).data(), 24), 0);
  EXPECT_EQ(kv::getU16(t->fm.view + 4160 + 8), 31u * 32);
  EXPECT_EQ(std::memcmp(t->fm.view + 4160 + 24, fixedKey(0).data(), 24), 0);
  EXPECT_EQ(headerWord(t, 8), 6208u);

  // Deleting brings the height back to 1 and frees both pages.
  for (int i = 0; i < 64; ++i) {
    uint32_t v = 0;
    ASSERT_EQ(btKeyDel(t, fixedKey(i).data(), &v), 0) << i;
    ASSERT_EQ(v, uint32_t(i));
    ASSERT_EQ(checked(t), "ok") << i;
  }
  EXPECT_EQ(btHeight(t), 1);
  EXPECT_EQ(kv::getU16(t->fm.view + 64 + 8), 0u);
  uint32_t head = headerWord(t, 12);
  ASSERT_NE(head, BT_NONE);
  uint32_t next = kv::getU32(t->fm.view + head);
  EXPECT_EQ(std::set<uint32_t>({head, next}), std::set<uint32_t>({2112u, 4160u}));
  EXPECT_EQ(kv::getU32(t->fm.view + next), BT_NONE);
  EXPECT_EQ(kv::getU32(t->fm.view + head + 4), BT_FREE_MARK);

  // The next split takes its pages from the free list: the file does not grow.
  for (int i = 0; i < 64; ++i) ASSERT_EQ(btKeyPut(t, fixedKey(i).data(), i), 0);
  EXPECT_EQ(btHeight(t), 2);
  EXPECT_EQ(headerWord(t, 8), 6208u);
  EXPECT_EQ(headerWord(t, 12), BT_NONE);
  EXPECT_EQ(checked(t), "ok");
  btClose(t);
  EXPECT_EQ(kvtest::readBytes(f.path).size(), 6208u);
}

TEST(BTree, LookupsDuplicatesAndBuiltinKeyOrders) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), btKeyTypeOf(8), 0, 0);
  char abc[] = "abc", ABC[] = "ABC", abd[] = "abd", missing[] = "zzz";
  ASSERT_EQ(btKeyPut(t, abc, 1), 0);
  // Type 8 folds case: "ABC" is the same key.
  EXPECT_EQ(dbtest::codeOf([&] { btKeyPut(t, ABC, 2); }), ERR_DUPKEY);
  EXPECT_EQ(btKeyPut(t, ABC, 2), ERR_DUPKEY);
  ASSERT_EQ(btKeyPut(t, abd, 3), 0);
  uint32_t v = 0;
  EXPECT_EQ(btKeyGet(t, ABC, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(btKeyGet(t, missing, &v), ERR_NOTFOUND);
  EXPECT_EQ(btKeyDel(t, missing, &v), ERR_NOTFOUND);
  btClose(t);

  // Duplicates allowed: equal keys all stay, in the order they came.
  t = btCreate(f.path.c_str(), btKeyTypeOf(7), 1, 0);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(btKeyPut(t, abc, i), 0);
  btToBeg(t, nullptr, nullptr);
  for (uint32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(btKeyGetNext(t, nullptr, &v), 0);
    ASSERT_EQ(v, i);
  }
  EXPECT_EQ(checked(t), "ok");
  btClose(t);

  struct Order {
    int type;
    std::vector<Bytes> ascending;
  } orders[] = {
      {1, {{0x80}, {0xFF}, {0x00}, {0x7F}}},
      {2, {{0x00}, {0x7F}, {0x80}, {0xFF}}},
      {3, {{0x00, 0x80}, {0xFF, 0xFF}, {0x00, 0x00}, {0xFF, 0x7F}}},
      {4, {{0x00, 0x00}, {0xFF, 0x7F}, {0x00, 0x80}, {0xFF, 0xFF}}},
      // Signed 32-bit order, also for values 2^31 apart (INT_MIN, -1, 0, INT_MAX).
      {5, {{0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0x7F}}},
      {6, {{0, 0, 0, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0x7F}}},
      {7, {text("B"), text("a"), text("ab"), text("b")}},
      {8, {text("a"), text("AB"), text("b"), text("C")}},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.type);
    t = btCreate(f.path.c_str(), btKeyTypeOf(o.type), 0, 0);
    for (size_t i = o.ascending.size(); i-- > 0;) {
      Bytes k = o.ascending[i];
      ASSERT_EQ(btKeyPut(t, k.data(), static_cast<uint32_t>(i)), 0);
    }
    btToBeg(t, nullptr, nullptr);
    for (uint32_t i = 0; i < o.ascending.size(); ++i) {
      ASSERT_EQ(btKeyGetNext(t, nullptr, &v), 0);
      EXPECT_EQ(v, i);
    }
    btClose(t);
  }
}

// A text key must end inside the entries in use: its length is found eight bytes at a time, so
// the last key is cut short at each place within and across those eight.
TEST(BTree, TextKeyRunningPastTheEntriesIsDamage) {
  for (size_t len : {1u, 7u, 8u, 9u, 15u, 16u, 23u}) {
    SCOPED_TRACE(len);
    IndexFile f;
    BtTree* t = btCreate(f.path.c_str(), btKeyTypeOf(7), 0, 0);
    Bytes a = text("a"), last = text(std::string(len, 'z'));
    ASSERT_EQ(btKeyPut(t, a.data(), 1), 0);
    ASSERT_EQ(btKeyPut(t, last.data(), 2), 0);
    ASSERT_EQ(btClose(t), 0);
    // The root (a leaf at 64) holds both; its last entry's zero becomes a letter.
    Bytes b = kvtest::readBytes(f.path);
    uint32_t used = kv::getU16(&b[64 + 8]);
    ASSERT_EQ(used, 8 + a.size() + 8 + last.size());
    ASSERT_EQ(b[64 + BT_PAGE_HEAD + used - 1], 0);
    b[64 + BT_PAGE_HEAD + used - 1] = 'z';
    kvtest::writeBytes(f.path, b);
    t = btOpen(f.path.c_str(), btKeyTypeOf(7), BT_READ, 0);
    ASSERT_NE(t, nullptr);
    uint32_t v = 0;
    btToBeg(t, nullptr, nullptr);
    EXPECT_EQ(btKeyGetNext(t, nullptr, &v), ERR_INVDATA);
    EXPECT_EQ(btKeyGet(t, a.data(), &v), ERR_INVDATA);
    btClose(t);
  }
}

int rejectAll(const void*, void*) { return 1; }
int onlyOdd(const void* key, void*) {
  return (static_cast<const unsigned char*>(key)[23] - '0') % 2 == 1 ? 0 : 1;
}

TEST(BTree, EnumerationWalksBothWaysWithFilters) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kFixed24, 0, 0);
  const int n = 1000;
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = (i * 7919) % n;
  for (int i : order) ASSERT_EQ(btKeyPut(t, fixedKey(i).data(), i), 0);
  ASSERT_GE(btHeight(t), 2);
  unsigned char buf[24];
  uint32_t v;
  btToBeg(t, nullptr, nullptr);
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(btKeyGetNext(t, buf, &v), 0);
    ASSERT_EQ(v, uint32_t(i));
    ASSERT_EQ(std::memcmp(buf, fixedKey(i).data(), 24), 0);
  }
  EXPECT_EQ(btKeyGetNext(t, buf, &v), ERR_NOTFOUND);
  // At the end the cursor rests after the last key: stepping back returns it.
  ASSERT_EQ(btKeyGetPrev(t, buf, &v), 0);
  EXPECT_EQ(v, uint32_t(n - 1));
  btToEnd(t, nullptr, nullptr);
  for (int i = n - 1; i >= 0; --i) {
    ASSERT_EQ(btKeyGetPrev(t, buf, &v), 0);
    ASSERT_EQ(v, uint32_t(i));
  }
  EXPECT_EQ(btKeyGetPrev(t, buf, &v), ERR_NOTFOUND);
  // Mixed steps from a lookup: the cursor stands on the key found.
  ASSERT_EQ(btKeyGet(t, fixedKey(500).data(), &v), 0);
  ASSERT_EQ(btKeyGetNext(t, buf, &v), 0);
  EXPECT_EQ(v, 501u);
  ASSERT_EQ(btKeyGetPrev(t, buf, &v), 0);
  EXPECT_EQ(v, 500u);
  ASSERT_EQ(btKeyGetPrev(t, buf, &v), 0);
  EXPECT_EQ(v, 499u);

  // A filter that takes nothing ends at once and leaves the cursor at the end, unfiltered.
  btToBeg(t, rejectAll, nullptr);
  EXPECT_EQ(btKeyGetNext(t, nullptr, &v), ERR_NOTFOUND);
  ASSERT_EQ(btKeyGetPrev(t, nullptr, &v), 0);
  EXPECT_EQ(v, uint32_t(n - 1));
  btToEnd(t, onlyOdd, nullptr);
  int seen = 0;
  while (btKeyGetPrev(t, buf, &v) == 0) {
    ASSERT_EQ(v % 2, 1u);
    ++seen;
  }
  EXPECT_EQ(seen, n / 2);
  // Deleting the key the cursor stands on lets the walk go on.
  btToBeg(t, nullptr, nullptr);
  int kept = 0;
  while (btKeyGetNext(t, buf, &v) == 0) {
    if (v % 3 == 0) ASSERT_EQ(btKeyDel(t, buf, &v), 0);
    else ++kept;
  }
  EXPECT_EQ(kept, n - (n + 2) / 3);
  EXPECT_EQ(checked(t), "ok");
  btClose(t);
}

TEST(BTree, LongNamesGrowTheTreeBeyondEightLevels) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kRecKey, 0, 0);
  // Names of 512 bytes leave three entries to a page; descending order splits keep pages
  // half full, so the tree gets deep quickly.
  std::string name(512, 'n');
  int n = 0, h = 0;
  for (; n < 3000 && h < 10; ++n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08d", 99999999 - n);
    name.replace(0, 8, digits, 8);
    Bytes k = recKey(1, name);
    ASSERT_EQ(btKeyPut(t, k.data(), n), 0) << n;
    h = btHeight(t);
  }
  EXPECT_GE(h, 9);
  EXPECT_EQ(checked(t), "ok");
  std::vector<unsigned char> buf(BT_MAX_KEY + 8);
  uint32_t v;
  int count = 0;
  btToEnd(t, nullptr, nullptr);
  while (btKeyGetPrev(t, buf.data(), &v) == 0) ASSERT_EQ(v, uint32_t(count++));
  EXPECT_EQ(count, n);
  btClose(t);
  // Reopened, the deep tree reads the same.
  t = btOpen(f.path.c_str(), &kRecKey, BT_READ, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(btHeight(t), h);
  EXPECT_EQ(checked(t), "ok");
  btClose(t);
}

TEST(BTree, ReadOnlyIndexRefusesChanges) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), btKeyTypeOf(7), 0, 0);
  char a[] = "a";
  btKeyPut(t, a, 1);
  btClose(t);
  t = btOpenRO(f.path.c_str(), btKeyTypeOf(7));
  ASSERT_NE(t, nullptr);
  Bytes before = kvtest::readBytes(f.path);
  EXPECT_EQ(dbtest::codeOf([&] { btKeyPut(t, a, 2); }), ERR_READONLY);
  EXPECT_EQ(dbtest::codeOf([&] { btKeyDel(t, a, nullptr); }), ERR_READONLY);
  uint32_t v = 0;
  EXPECT_EQ(btKeyGet(t, a, &v), 0);
  EXPECT_EQ(v, 1u);
  btClose(t);
  EXPECT_EQ(kvtest::readBytes(f.path), before);
  // A key longer than the key type allows is refused.
  t = btOpen(f.path.c_str(), btKeyTypeOf(7), BT_WRITE, 0);
  std::string huge(BT_MAX_KEY + 10, 'h');
  EXPECT_EQ(dbtest::codeOf([&] { btKeyPut(t, huge.data(), 1); }), ERR_PARAM);
  btClose(t);
}

TEST(BTree, BorrowThatWouldOverflowTheParentLeavesThePageUnderfull) {
  // A root nearly full of long separators, a short separator "b" between an underfull leaf
  // and a full right sibling whose first key is long: borrowing that key into the root in
  // place of "b" would need more than a page.
  IndexImage img;
  auto longKey = [](char c0, char c1, size_t n) {
    std::string s(n, 'x');
    s[0] = c0;
    s[1] = c1;
    return text(s);
  };
  img.height = 2;
  img.pages.resize(6);
  img.pages[0].leftmost = IndexImage::offsetOf(1);
  img.pages[0].entries = {{IndexImage::offsetOf(2), 0, text("b")},
                          {IndexImage::offsetOf(3), 0, longKey('c', 'a', 600)},
                          {IndexImage::offsetOf(4), 0, longKey('d', 'a', 600)},
                          {IndexImage::offsetOf(5), 0, longKey('e', 'a', 600)}};
  img.pages[1].entries = {{BT_NONE, 1, text("a1")}, {BT_NONE, 2, text("a2")}};
  img.pages[2].entries = {{BT_NONE, 3, longKey('b', 'a', 600)},
                          {BT_NONE, 4, longKey('b', 'b', 600)},
                          {BT_NONE, 5, longKey('b', 'c', 600)},
                          {BT_NONE, 6, longKey('b', 'd', 196)}};
  img.pages[3].entries = {{BT_NONE, 7, text("cz")}};
  img.pages[4].entries = {{BT_NONE, 8, text("dz")}};
  img.pages[5].entries = {{BT_NONE, 9, text("ez")}};
  IndexFile f;
  Bytes bytes = img.bytes();
  ASSERT_EQ(kv::getU16(&bytes[IndexImage::offsetOf(2) + 8]), 2032u);
  kvtest::writeBytes(f.path, bytes);
  BtTree* t = btOpen(f.path.c_str(), btKeyTypeOf(7), BT_WRITE, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(checked(t), "ok");
  Bytes root(t->fm.view + 64, t->fm.view + 64 + BT_PAGE);
  char a1[] = "a1";
  uint32_t v = 0;
  ASSERT_EQ(btKeyDel(t, a1, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(checked(t), "ok");
  EXPECT_EQ(Bytes(t->fm.view + 64, t->fm.view + 64 + BT_PAGE), root);
  EXPECT_EQ(kv::getU16(t->fm.view + IndexImage::offsetOf(1) + 8), 11u);
  EXPECT_EQ(allKeysForward(t, 0).size(), 12u);
  btClose(t);
}

TEST(BTree, LongerSuccessorSplitsTheInnerPageItReplacesAKeyIn) {
  // Deleting the short root key "m" moves its long successor into the nearly full root, which
  // splits; the successor's old leaf is then found again and rebalanced.
  IndexImage img;
  auto longKey = [](char c, size_t n) {
    std::string s(n, 'x');
    s[0] = c;
    return text(s);
  };
  img.height = 2;
  img.pages.resize(6);
  img.pages[0].leftmost = IndexImage::offsetOf(1);
  img.pages[0].entries = {{IndexImage::offsetOf(2), 0, longKey('c', 600)},
                          {IndexImage::offsetOf(3), 0, longKey('f', 600)},
                          {IndexImage::offsetOf(4), 1, text("m")},
                          {IndexImage::offsetOf(5), 0, longKey('t', 600)}};
  img.pages[1].entries = {{BT_NONE, 2, text("a1")}};
  img.pages[2].entries = {{BT_NONE, 3, text("d1")}};
  img.pages[3].entries = {{BT_NONE, 4, text("g1")}};
  img.pages[4].entries = {{BT_NONE, 5, longKey('m', 600)}, {BT_NONE, 6, text("mz")}};
  img.pages[5].entries = {{BT_NONE, 7, text("u1")}};
  IndexFile f;
  kvtest::writeBytes(f.path, img.bytes());
  BtTree* t = btOpen(f.path.c_str(), btKeyTypeOf(7), BT_WRITE, 0);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(checked(t), "ok");
  std::vector<std::string> keys = allKeysForward(t, 0);
  char m[] = "m";
  uint32_t v = 0;
  ASSERT_EQ(btKeyDel(t, m, &v), 0);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(checked(t), "ok");
  // The split took two new pages (later freed again as the small pages merged).
  EXPECT_EQ(kv::getU32(t->fm.view + 8), IndexImage::offsetOf(8));
  keys.erase(std::find(keys.begin(), keys.end(), "m"));
  EXPECT_EQ(allKeysForward(t, 0), keys);
  EXPECT_EQ(btKeyGet(t, m, &v), ERR_NOTFOUND);
  btClose(t);
}

TEST(BTree, InnerDeleteTakesTheSuccessorFromItsLeafByPosition) {
  // The successor of "m" is "n" in the leftmost leaf of its right subtree; a longer successor
  // than the deleted key also has to fit the inner page.
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), btKeyTypeOf(7), 0, 0);
  std::vector<std::string> keys;
  for (int i = 0; i < 400; ++i) {
    char k[40];
    std::snprintf(k, sizeof k, "key%05d-%s", i, std::string(i % 17, 'p').c_str());
    keys.push_back(k);
    ASSERT_EQ(btKeyPut(t, k, i), 0);
  }
  ASSERT_GE(btHeight(t), 2);
  // Delete the keys that stand in the root, one after another.
  for (int round = 0; round < 20; ++round) {
    const unsigned char* r = t->fm.view + 64;
    if (kv::getU16(r + 8) == 0) break;
    std::string k(reinterpret_cast<const char*>(r + 24));
    uint32_t v;
    ASSERT_EQ(btKeyDel(t, k.data(), &v), 0);
    ASSERT_EQ(keys[v], k);
    keys[v].clear();
    ASSERT_EQ(checked(t), "ok") << round;
  }
  std::vector<std::string> want;
  for (const auto& k : keys)
    if (!k.empty()) want.push_back(k);
  EXPECT_EQ(allKeysForward(t, 0), want);
  btClose(t);
}

TEST(BTree, FailedSplitLeavesTheIndexAsItWas) {
  // A full root and two free pages, the second not marked free: the root split takes the
  // first, moves half the root into it, then fails on the second. Everything goes back.
  IndexImage img;
  img.keyType = 300;
  img.pages.resize(3);
  for (int i = 0; i < 63; ++i)
    img.pages[0].entries.push_back({BT_NONE, static_cast<uint32_t>(i), fixedKey(i)});
  img.pages[1].free = true;
  img.pages[1].freeNext = IndexImage::offsetOf(2);
  img.pages[2].entries.push_back({BT_NONE, 0, fixedKey(999)});  // a live-looking page
  img.freeHead = IndexImage::offsetOf(1);
  IndexFile f;
  kvtest::writeBytes(f.path, img.bytes());
  BtTree* t = btOpen(f.path.c_str(), &kFixed24, BT_WRITE, 0);
  ASSERT_NE(t, nullptr);
  Bytes before(t->fm.view, t->fm.view + t->fm.used);
  EXPECT_EQ(dbtest::codeOf([&] { btKeyPut(t, fixedKey(100).data(), 100); }), ERR_INVDATA);
  EXPECT_EQ(Bytes(t->fm.view, t->fm.view + t->fm.used), before);
  EXPECT_EQ(btHeight(t), 1);
  uint32_t v;
  EXPECT_EQ(btKeyGet(t, fixedKey(62).data(), &v), 0);
  EXPECT_EQ(v, 62u);
  EXPECT_EQ(btKeyGet(t, fixedKey(100).data(), &v), ERR_NOTFOUND);
  btClose(t);
}

TEST(BTree, EmptyPagesBesideADeletedKeyGoWithIt) {
  // A refused borrow can leave a page empty; deleting a key next to such a page drops the
  // page with the key, or takes the successor from above it.
  struct Case {
    const char* name;
    IndexImage img;
    const char* del;
    std::vector<std::string> left;
    int height;
  };
  auto leaf = [](std::vector<const char*> keys) {
    IndexImage::Page p;
    for (const char* k : keys) p.entries.push_back({BT_NONE, 0, text(k)});
    return p;
  };
  auto at = [](size_t i) { return IndexImage::offsetOf(i); };
  std::vector<Case> cases;
  {
    IndexImage img;  // empty leaf left of the key
    img.height = 2;
    img.pages = {IndexImage::Page{at(1), {{at(2), 0, text("k")}}}, leaf({}), leaf({"z"})};
    cases.push_back({"empty left child", img, "k", {"z"}, 1});
  }
  {
    IndexImage img;  // empty leaf right of the key
    img.height = 2;
    img.pages = {IndexImage::Page{at(1), {{at(2), 0, text("k")}}}, leaf({"a"}), leaf({})};
    cases.push_back({"empty right child", img, "k", {"a"}, 1});
  }
  {
    IndexImage img;  // the successor's leaf is empty: it comes from the inner page above
    img.height = 3;
    img.pages = {IndexImage::Page{at(1), {{at(2), 0, text("m")}}},
                 IndexImage::Page{at(3), {}},
                 IndexImage::Page{at(4), {{at(5), 0, text("p")}}},
                 leaf({"a"}), leaf({}), leaf({"q"})};
    cases.push_back({"successor above an empty leaf", img, "m", {"a", "p", "q"}, 2});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFile f;
    kvtest::writeBytes(f.path, c.img.bytes());
    BtTree* t = btOpen(f.path.c_str(), btKeyTypeOf(7), BT_WRITE, 0);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(checked(t), "ok");
    std::string k = c.del;
    ASSERT_EQ(btKeyDel(t, k.data(), nullptr), 0);
    EXPECT_EQ(checked(t), "ok");
    EXPECT_EQ(allKeysForward(t, 0), c.left);
    EXPECT_EQ(btHeight(t), c.height);
    btClose(t);
  }
}

TEST(BTree, CompactionPacksPagesAndKeepsTheOrder) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kRecKey, 0, 0);
  std::vector<Bytes> keys;
  for (int i = 0; i < 3000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "OBJ_%08d%s", (i * 7919) % 3000, i % 3 ? "_x" : "");
    keys.push_back(recKey(static_cast<uint8_t>(i % 4), name));
    ASSERT_EQ(btKeyPut(t, keys.back().data(), i), 0);
  }
  for (int i = 0; i < 3000; i += 2) ASSERT_EQ(btKeyDel(t, keys[i].data(), nullptr), 0);
  EXPECT_EQ(checked(t), "ok");
  std::vector<std::pair<std::string, uint32_t>> before;
  std::vector<unsigned char> buf(BT_MAX_KEY + 8);
  uint32_t v;
  btToBeg(t, nullptr, nullptr);
  while (btKeyGetNext(t, buf.data(), &v) == 0) before.emplace_back(recName(buf.data()), v);
  uint32_t usedBefore = kv::getU32(t->fm.view + 8);
  btClose(t);

  ASSERT_EQ(btCompact(f.path.c_str(), &kRecKey), 0);
  EXPECT_FALSE(kvtest::fileExists(f.dir.file("index.$$X")));
  t = btOpen(f.path.c_str(), &kRecKey, BT_WRITE, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(checked(t), "ok");
  EXPECT_LT(kv::getU32(t->fm.view + 8), usedBefore / 2 + BT_PAGE);
  EXPECT_EQ(kv::getU32(t->fm.view + 12), BT_NONE);
  std::vector<std::pair<std::string, uint32_t>> after;
  btToBeg(t, nullptr, nullptr);
  while (btKeyGetNext(t, buf.data(), &v) == 0) after.emplace_back(recName(buf.data()), v);
  EXPECT_EQ(after, before);
  // The packed tree takes changes like any other.
  for (int i = 1; i < 3000; i += 4) ASSERT_EQ(btKeyDel(t, keys[i].data(), nullptr), 0);
  for (int i = 0; i < 3000; i += 4) ASSERT_EQ(btKeyPut(t, keys[i].data(), i), 0);
  EXPECT_EQ(checked(t), "ok");
  btClose(t);

  // A missing index cannot be compacted.
  EXPECT_EQ(btCompact(f.dir.file("none").c_str(), &kRecKey), ERR_OPEN);
}

}  // namespace

namespace {

TEST(BTree, SeekPlacesTheCursorBetweenKeysPresentOrNot) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kFixed24, 0, 0);
  // Even keys 0..1998 in a three-level tree; odd probes fall between them.
  const int n = 1000;
  for (int i = 0; i < n; ++i) ASSERT_EQ(btKeyPut(t, fixedKey(2 * ((i * 7919) % n)).data(), 0), 0);
  ASSERT_GE(btHeight(t), 2);
  unsigned char buf[24];
  uint32_t v;
  auto keyNo = [&] { return std::stoi(std::string(reinterpret_cast<char*>(buf) + 4, 20)); };
  for (int probe = -1; probe <= 2 * n; ++probe) {
    Bytes k = fixedKey(probe < 0 ? 0 : probe);
    if (probe < 0) k[4] = ' ';  // below every key
    int above = probe < 0 ? 0 : probe % 2 == 0 ? probe + 2 : probe + 1;
    int below = probe < 0 ? -1 : probe % 2 == 0 ? probe - 2 : probe - 1;
    ASSERT_EQ(btSeek(t, k.data(), 1), 0);
    if (above < 2 * n) {
      ASSERT_EQ(btKeyGetNext(t, buf, &v), 0) << probe;
      ASSERT_EQ(keyNo(), above) << probe;
    } else {
      ASSERT_EQ(btKeyGetNext(t, buf, &v), ERR_NOTFOUND) << probe;
    }
    ASSERT_EQ(btSeek(t, k.data(), 0), 0);
    if (below >= 0) {
      ASSERT_EQ(btKeyGetPrev(t, buf, &v), 0) << probe;
      ASSERT_EQ(keyNo(), below) << probe;
      // And the walk goes on from there.
      if (below >= 2) {
        ASSERT_EQ(btKeyGetPrev(t, buf, &v), 0) << probe;
        ASSERT_EQ(keyNo(), below - 2) << probe;
      }
    } else {
      ASSERT_EQ(btKeyGetPrev(t, buf, &v), ERR_NOTFOUND) << probe;
    }
  }
  // The filter of the enumeration stays.
  btToBeg(t, onlyOdd, nullptr);
  ASSERT_EQ(btSeek(t, fixedKey(0).data(), 1), 0);
  EXPECT_EQ(btKeyGetNext(t, buf, &v), ERR_NOTFOUND);  // every key is even
  btClose(t);
}

TEST(BTree, ReplaceRewritesTheEntryInPlace) {
  IndexFile f;
  BtTree* t = btCreate(f.path.c_str(), &kRecKey, 0, 0);
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(btKeyPut(t, recKey(1, "NAME" + std::to_string(i), 7).data(), 1000 + i), 0);
  ASSERT_GE(btHeight(t), 2);
  uint64_t used = t->fm.used;
  // Keys in leaves and in inner pages alike: the header bytes and the value change, the name
  // and its place do not.
  for (int i = 0; i < 300; ++i) {
    Bytes k = recKey(1, "NAME" + std::to_string(i), 100 + i);
    uint32_t old = 0;
    ASSERT_EQ(btKeyReplace(t, k.data(), 5000 + i, &old), 0);
    EXPECT_EQ(old, 1000u + i);
  }
  EXPECT_EQ(t->fm.used, used);
  EXPECT_EQ(checked(t), "ok");
  for (int i = 0; i < 300; ++i) {
    Bytes k = recKey(1, "NAME" + std::to_string(i));
    uint32_t v = 0;
    ASSERT_EQ(btKeyGet(t, k.data(), &v), 0);
    EXPECT_EQ(v, 5000u + i);
    EXPECT_EQ(kv::getU32(k.data() + 1), 100u + i);  // the stored header came back
  }
  Bytes missing = recKey(1, "NONE", 1);
  Bytes before(t->fm.view, t->fm.view + t->fm.used);
  EXPECT_EQ(btKeyReplace(t, missing.data(), 1, nullptr), ERR_NOTFOUND);
  EXPECT_EQ(Bytes(t->fm.view, t->fm.view + t->fm.used), before);
  btClose(t);

  // Keys compared by their first byte: an equal key of another length cannot take the stored
  // one's place. A read-only index refuses.
  static const BtKeyType firstByte{301,
                                   [](void* a, const void* b) {
                                     return *static_cast<unsigned char*>(a) -
                                            *static_cast<const unsigned char*>(b);
                                   },
                                   [](const void* k) {
                                     return static_cast<int>(
                                                std::strlen(static_cast<const char*>(k))) + 1;
                                   },
                                   0, 1, 64};
  BtTree* tx = btCreate((f.path + "2").c_str(), &firstByte, 0, 0);
  ASSERT_EQ(btKeyPut(tx, text("Alpha").data(), 1), 0);
  EXPECT_EQ(btKeyReplace(tx, text("Axxxx").data(), 2, nullptr), 0);
  EXPECT_EQ(codeOf([&] { btKeyReplace(tx, text("Ay").data(), 3, nullptr); }), ERR_PARAM);
  EXPECT_EQ(allKeysForward(tx, 0), std::vector<std::string>{"Axxxx"});
  btClose(tx);
  BtTree* ro = btOpenRO(f.path.c_str(), &kRecKey);
  EXPECT_EQ(codeOf([&] { btKeyReplace(ro, recKey(1, "NAME1").data(), 9, nullptr); }),
            ERR_READONLY);
  btClose(ro);
}

}  // namespace

namespace {

// Keys that share long runs, are prefixes of one another and carry bytes above 0x7F: the page
// hints (a few bytes of each key kept beside the page) must order them exactly as the compare.
std::string trickyName(std::mt19937& rng) {
  static const char* stems[] = {"", "a", "rec/0000", "rec/0000000000/", "rec/0001", "\xff\xfe"};
  std::string s = stems[rng() % 6];
  size_t extra = rng() % 22;
  for (size_t i = 0; i < extra; ++i) s += "ab0\x7f\x80\xff"[rng() % 6];
  return s.empty() ? std::string("z") : s;
}

}  // namespace

TEST(BTree, HintedSearchesOrderKeysAsTheCompareDoes) {
  struct Kind {
    const BtKeyType* type;
    Bytes (*key)(const std::string&);
  } kinds[] = {
      {btKeyTypeOf(7), [](const std::string& s) { return text(s); }},
      {&rdbKeyType, [](const std::string& s) {
         Bytes k = recKey(static_cast<uint8_t>(s.size() % 3), s);
         k.resize(RDB_KEY_SIZE);
         return k;
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.type->type);
    IndexFile f;
    BtTree* t = btCreate(f.path.c_str(), kind.type, 0, 0);
    std::mt19937 rng(7);
    // The model orders the stored keys as the tree's own compare does.
    auto less = [&](const Bytes& a, const Bytes& b) {
      Bytes x = a;
      return kind.type->cmp(x.data(), b.data()) < 0;
    };
    std::set<Bytes, decltype(less)> model(less);
    for (int step = 0; step < 6000; ++step) {
      Bytes k = kind.key(trickyName(rng));
      Bytes probe = k;
      bool present = model.count(k) != 0;
      uint32_t v = 0;
      switch (rng() % 4) {
        case 0:
        case 1:
          ASSERT_EQ(btKeyPut(t, probe.data(), 1), present ? ERR_DUPKEY : 0);
          model.insert(k);
          break;
        case 2:
          ASSERT_EQ(btKeyDel(t, probe.data(), &v), present ? 0 : ERR_NOTFOUND);
          model.erase(k);
          break;
        default:
          ASSERT_EQ(btKeyGet(t, probe.data(), &v), present ? 0 : ERR_NOTFOUND);
      }
      if (step == 3000) {
        // Reopened: the hints are built again from the pages.
        btClose(t);
        t = btOpen(f.path.c_str(), kind.type, BT_WRITE, 0);
        ASSERT_NE(t, nullptr);
      }
    }
    EXPECT_EQ(checked(t), "ok");
    // Every key is found, and a walk gives them in the model's order.
    for (const Bytes& k : model) {
      Bytes probe = k;
      ASSERT_EQ(btKeyGet(t, probe.data(), nullptr), 0);
    }
    Bytes buf(RDB_KEY_SIZE + BT_MAX_KEY);
    btToBeg(t, nullptr, nullptr);
    for (const Bytes& k : model) {
      ASSERT_EQ(btKeyGetNext(t, buf.data(), nullptr), 0);
      Bytes probe = k;
      ASSERT_EQ(kind.type->cmp(probe.data(), buf.data()), 0);
    }
    EXPECT_EQ(btKeyGetNext(t, buf.data(), nullptr), ERR_NOTFOUND);
    btClose(t);
  }
}
