/*
 * Tests the string array's packed form: a 24-byte head, a presence bitmap, then NUL-terminated
 * strings. It covers restoring that form, growth, deletion, and refusal of malformed forms with
 * ERR_INVDATA. A restored capacity is kept as a number while storage follows the count. The last
 * test covers the lst helpers.
 */
#include "lib/tbl/sarr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "lib/tbl/lst.h"

namespace {

// Also checks that sarrPackLen predicts the packed length.
std::vector<uint8_t> packOf(const SArr* a) {
  size_t len = 0;
  MemPtr<uint8_t> p(static_cast<uint8_t*>(sarrPack(a, &len)));
  EXPECT_EQ(len, sarrPackLen(a));
  return std::vector<uint8_t>(p.get(), p.get() + len);
}

TEST(SArr, PackedFormIsByteExactAndRestores) {
  // Growth step 4 (as packed below): after three appends the capacity is 6.
  SArrPtr a(sarrCreate(nullptr, 2, 4));
  sarrAppend(a.get(), "ab");
  sarrAppend(a.get(), nullptr);
  sarrAppend(a.get(), "");
  // Bitmap bit 7 is item 0, so 0xA0 marks items 0 and 2. The null item has no bytes and the empty
  // string has one NUL: 24 + 1 + 3 + 1 = 29.
  std::vector<uint8_t> golden = {
      0x00, 0x00, 0x00, 0x00,  // flags, bit 3 cleared
      0x00, 0x00, 0x00, 0x00,  // cursor
      0x03, 0x00, 0x00, 0x00,  // count
      0x06, 0x00, 0x00, 0x00,  // capacity
      0x04, 0x00, 0x00, 0x00,  // growth step
      0x00, 0x00, 0x00, 0x00,  // items slot
      0xA0,                    // items 0 and 2 present
      'a',  'b',  0x00, 0x00,
  };
  std::vector<uint8_t> packed = packOf(a.get());
  ASSERT_EQ(packed.size(), 29u);
  EXPECT_EQ(packed, golden);

  SArrPtr r(sarrRestore(nullptr, packed.data(), packed.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(r->capacity, 6u);
  EXPECT_STREQ(r->items[0], "ab");
  EXPECT_EQ(r->items[1], nullptr);
  ASSERT_NE(r->items[2], nullptr);
  EXPECT_STREQ(r->items[2], "");
  EXPECT_EQ(packOf(r.get()), golden);
}

// Nine items need two bitmap bytes, and item 8 is the top bit of the second. Then comes "x" with
// its NUL: 24 + 2 + 2.
TEST(SArr, NineItemsUseTwoBitmapBytes) {
  SArrPtr a(sarrCreate(nullptr, 1, 1));
  for (int i = 0; i < 8; ++i) sarrAppend(a.get(), nullptr);
  sarrAppend(a.get(), "x");
  std::vector<uint8_t> p = packOf(a.get());
  ASSERT_EQ(p.size(), 24u + 2 + 2);
  EXPECT_EQ(p[24], 0x00);
  EXPECT_EQ(p[25], 0x80);
}

TEST(SArr, PutFarOutFillsWithNulls) {
  SArrPtr a(sarrCreate(nullptr, 0, 2));
  // Put returns the index and fills slots 0 to 4 with nulls.
  EXPECT_EQ(sarrPut(a.get(), 5, "five"), 5);
  EXPECT_EQ(a->count, 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(a->items[i], nullptr);
  EXPECT_STREQ(a->items[5], "five");
  // Putting an item onto itself keeps it.
  sarrPut(a.get(), 5, a->items[5]);
  EXPECT_STREQ(a->items[5], "five");
  sarrAppend(a.get(), a->items[5]);
  EXPECT_STREQ(a->items[6], "five");
}

TEST(SArr, DeleteAndFreeItem) {
  SArrPtr a(sarrCreate(nullptr, 4, 4));
  for (const char* s : {"a", "b", "c", "d"}) sarrAppend(a.get(), s);
  a->cursor = 3;
  // Deleting below the cursor moves it down by one and clears the vacated last slot.
  EXPECT_EQ(sarrDelete(a.get(), 1), 0);
  EXPECT_EQ(a->cursor, 2u);
  EXPECT_EQ(a->count, 3u);
  EXPECT_STREQ(a->items[1], "c");
  EXPECT_EQ(a->items[3], nullptr);
  EXPECT_EQ(sarrFreeItem(a.get(), 0), 0);
  EXPECT_EQ(a->items[0], nullptr);
  EXPECT_EQ(a->count, 3u);
  EXPECT_EQ(sarrDelete(a.get(), 3), ERR_NOTFOUND);
  EXPECT_EQ(sarrFreeItem(a.get(), 9), ERR_NOTFOUND);
}

TEST(SArr, AStoredCapacityIsKeptWithoutAllocatingIt) {
  // 26 bytes: two items, "a" and absent, in a capacity of 2^24 slots.
  std::vector<uint8_t> form = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 1,
                               3, 0, 0, 0, 0, 0, 0, 0, 0x80, 'a', 0};
  // The bytes hold count 2, capacity 2^24 (byte 15 is 1), step 3, bitmap 0x80, and "a" with its
  // NUL.
  SArrPtr a(sarrRestore(nullptr, form.data(), form.size()));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->capacity, 1u << 24);
  // Storage stays small: only the count is allocated for, not the stored capacity.
  EXPECT_LE(a->alloc, 16u);
  EXPECT_EQ(packOf(a.get()), form);
  for (int i = 0; i < 100; ++i) sarrAppend(a.get(), i % 2 == 0 ? "x" : nullptr);
  ASSERT_EQ(sarrPut(a.get(), 300, "far"), 300);
  EXPECT_EQ(a->count, 301u);
  EXPECT_EQ(a->items[299], nullptr);
  EXPECT_STREQ(a->items[300], "far");
  EXPECT_STREQ(a->items[2], "x");
  EXPECT_LE(a->alloc, 1024u);
  EXPECT_EQ(a->capacity, 1u << 24);
  EXPECT_EQ(sarrDelete(a.get(), 0), 0);
  // Deleting item 0 shifts everything down, leaving the old last slot null.
  EXPECT_EQ(a->items[300], nullptr);

  // A full array with a step of 2^23 slots grows by it, in number only.
  std::vector<uint8_t> full = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                               0, 0, 0x80, 0, 0, 0, 0, 0, 0x80, 'b', 0};
  // Count 1 and capacity 1 make the array full; byte 18 holding 0x80 makes the step 2^23.
  a.reset(sarrRestore(nullptr, full.data(), full.size()));
  ASSERT_EQ(sarrAppend(a.get(), "c"), 1);
  // Growth adds the step to the capacity number but allocates only for the new item.
  EXPECT_EQ(a->capacity, (1u << 23) + 1);
  EXPECT_LE(a->alloc, 16u);
  EXPECT_STREQ(a->items[0], "b");
  EXPECT_STREQ(a->items[1], "c");
}

TEST(SArr, MalformedPackedFormsAreRefused) {
  // Writes count at byte 8 and capacity at byte 12, little-endian, then the tail after the head.
  auto form = [](uint32_t count, uint32_t capacity, std::vector<uint8_t> tail) {
    std::vector<uint8_t> f(24 + tail.size(), 0);
    f[8] = static_cast<uint8_t>(count);
    f[9] = static_cast<uint8_t>(count >> 8);
    f[10] = static_cast<uint8_t>(count >> 16);
    f[11] = static_cast<uint8_t>(count >> 24);
    f[12] = static_cast<uint8_t>(capacity);
    f[13] = static_cast<uint8_t>(capacity >> 8);
    f[14] = static_cast<uint8_t>(capacity >> 16);
    f[15] = static_cast<uint8_t>(capacity >> 24);
    std::copy(tail.begin(), tail.end(), f.begin() + 24);
    return f;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than the head", std::vector<uint8_t>(23, 0)},
      {"count above capacity", form(2, 1, {0x00})},
      {"bitmap past the end", form(9, 9, {0x00})},
      {"string without its NUL", form(1, 1, {0x80, 'a', 'b'})},
      {"second string missing", form(2, 2, {0xC0, 'a', 0})},
      {"unreasonable capacity", form(1, 0xFFFFFFFF, {0x00})},
  };
  // Count 9 needs two bitmap bytes, so one byte is short. Bitmap 0xC0 promises two strings, but
  // only one follows.
  for (const auto& c : cases) {
    int code = excRun([&] { sarrRestore(nullptr, c.bytes.data(), c.bytes.size()); });
    EXPECT_EQ(code, ERR_INVDATA) << c.what;
  }
}

struct Node {
  Node* next;
  int value;
};

TEST(Lst, AppendUnlinkAndFreeAll) {
  Node* head = nullptr;
  Node* n[3];
  for (int i = 0; i < 3; ++i) {
    n[i] = static_cast<Node*>(memAlloc(sizeof(Node)));
    n[i]->value = i;
    lstAppend(&head, n[i]);
  }
  EXPECT_EQ(head, n[0]);
  EXPECT_EQ(n[2]->next, nullptr);
  Node stranger{nullptr, 9};
  // A node not in the list returns 0. A member returns 1 and is only unlinked, so it is freed by
  // hand.
  EXPECT_EQ(lstUnlink(&head, &stranger), 0);
  EXPECT_EQ(lstUnlink(&head, n[1]), 1);
  EXPECT_EQ(head->next, n[2]);
  memFree(n[1]);
  lstFreeAll(&head);
  EXPECT_EQ(head, nullptr);
}

}  // namespace
