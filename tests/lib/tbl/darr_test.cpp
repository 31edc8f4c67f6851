#include "lib/tbl/darr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"

namespace {

std::vector<uint8_t> packOf(const DArr* a) {
  size_t len = 0;
  MemPtr<uint8_t> p(static_cast<uint8_t*>(darrPack(a, &len)));
  return std::vector<uint8_t>(p.get(), p.get() + len);
}

int g_cbCalls;
uint32_t g_cbOld[8], g_cbStep[8];
void growCb(void*, uint32_t oldCapacity, uint32_t step) {
  g_cbOld[g_cbCalls] = oldCapacity;
  g_cbStep[g_cbCalls] = step;
  ++g_cbCalls;
}

TEST(DArr, PackedFormIsByteExactAndRestores) {
  g_cbCalls = 0;
  DArrPtr a(darrCreateCb(nullptr, 2, 6, 3, growCb));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->flags, DARR_OWN_HEAD | DARR_CALLBACK);
  a->flags |= 0x40000;  // an owner's bit survives packing
  const char* elems[] = {"abcdef", "ghijkl", "mnopqr"};
  for (const char* e : elems) darrAppend(a.get(), e);
  a->cursor = 1;
  // The callback saw the initial allocation (old capacity 0) and one growth.
  ASSERT_EQ(g_cbCalls, 2);
  EXPECT_EQ(g_cbOld[0], 0u);
  EXPECT_EQ(g_cbOld[1], 2u);
  EXPECT_EQ(g_cbStep[1], 3u);

  std::vector<uint8_t> golden = {
      0x00, 0x00, 0x04, 0x00,  // flags: bits 3 and 8 cleared
      0x01, 0x00, 0x00, 0x00,  // cursor
      0x06, 0x00, 0x00, 0x00,  // element size
      0x03, 0x00, 0x00, 0x00,  // count
      0x05, 0x00, 0x00, 0x00,  // capacity
      0x03, 0x00, 0x00, 0x00,  // growth step
      0x00, 0x00, 0x00, 0x00,  // callback slot
  };
  for (const char* e : elems) golden.insert(golden.end(), e, e + 6);
  std::vector<uint8_t> packed = packOf(a.get());
  ASSERT_EQ(packed.size(), 46u);
  EXPECT_EQ(packed, golden);

  DArrPtr r(darrRestore(nullptr, packed.data(), packed.size()));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->flags, DARR_OWN_HEAD | 0x40000u);
  EXPECT_EQ(r->count, 3u);
  EXPECT_EQ(r->capacity, 5u);
  EXPECT_EQ(r->step, 3u);
  EXPECT_EQ(r->cursor, 0u);
  EXPECT_EQ(std::memcmp(r->data, "abcdefghijklmnopqr", 18), 0);
  EXPECT_EQ(packOf(r.get()).size(), 46u);

  // Restoring into a caller's head leaves ownership with the caller.
  DArr head;
  ASSERT_EQ(darrRestore(&head, packed.data(), packed.size()), &head);
  EXPECT_EQ(head.flags & DARR_OWN_HEAD, 0u);
  darrFree(&head);
}

TEST(DArr, InsertPutAndGapsAreZeroFilled) {
  DArrPtr a(darrCreate(nullptr, 2, 4, 2));
  for (uint32_t v : {1u, 2u, 3u, 4u}) darrAppend(a.get(), &v);
  // Leave stale bytes past the count, then insert far out: the gap must read as zeros.
  darrDelete(a.get(), 3);
  uint32_t v = 99;
  ASSERT_EQ(darrInsert(a.get(), 10, &v), 0);
  EXPECT_EQ(a->count, 11u);
  for (uint32_t i = 3; i < 10; ++i) {
    uint32_t got = 1;
    darrGet(a.get(), i, &got);
    EXPECT_EQ(got, 0u) << i;
  }
  uint32_t w = 7;
  EXPECT_EQ(darrPut(a.get(), 20, &w), 20);
  EXPECT_EQ(a->count, 21u);
  uint32_t got = 0;
  EXPECT_EQ(darrGet(a.get(), 20, &got), 20);
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(darrGet(a.get(), 21, &got), ERR_NOTFOUND);
  // Insert below the count shifts up.
  uint32_t x = 42;
  darrInsert(a.get(), 0, &x);
  darrGet(a.get(), 1, &got);
  EXPECT_EQ(got, 1u);
}

TEST(DArr, DeletingBelowTheCursorKeepsAWalkWhole) {
  DArrPtr a(darrCreate(nullptr, 4, 4, 4));
  for (uint32_t v = 0; v < 6; ++v) darrAppend(a.get(), &v);
  a->cursor = 0;
  std::vector<uint32_t> seen;
  uint32_t v;
  int i;
  while ((i = darrNext(a.get(), &v)) >= 0) {
    seen.push_back(v);
    if (v % 2 == 0) darrDelete(a.get(), static_cast<uint32_t>(i));
  }
  EXPECT_EQ(seen, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(a->count, 3u);
  // Inserting below the cursor moves it up.
  a->cursor = 1;
  darrInsert(a.get(), 0, &v);
  EXPECT_EQ(a->cursor, 2u);
}

TEST(DArr, OutOfRangeAndErrors) {
  DArrPtr a(darrCreate(nullptr, 1, 4, 1));
  uint32_t v = 5;
  darrAppend(a.get(), &v);
  EXPECT_EQ(darrSwap(a.get(), 0, 1), ERR_NOTFOUND);
  EXPECT_EQ(darrDelete(a.get(), 1), ERR_NOTFOUND);
  EXPECT_EQ(darrDelete(nullptr, 0), ERR_NOTFOUND);
  DArr* b = darrCreate(nullptr, 1, 8, 1);
  EXPECT_EQ(darrCopy(&b, a.get()), ERR_ELEMSIZE);  // no frame linked: the code comes back
  EXPECT_EQ(excRun([&] { darrCopy(&b, a.get()); }), ERR_ELEMSIZE);
  EXPECT_EQ(excRun([&] { darrCopy(nullptr, a.get()); }), ERR_PARAM);
  darrFree(b);
}

TEST(DArr, CopyCreatesOrGrowsTheDestination) {
  DArrPtr src(darrCreate(nullptr, 1, 2, 0));
  for (uint16_t v = 0; v < 10; ++v) darrAppend(src.get(), &v);  // step 0 still grows
  EXPECT_EQ(src->count, 10u);
  EXPECT_EQ(src->step, 0u);
  DArr* dst = nullptr;
  ASSERT_EQ(darrCopy(&dst, src.get()), 0);
  DArrPtr owned(dst);
  EXPECT_EQ(dst->count, 10u);
  EXPECT_EQ(dst->elemSize, 2u);
  EXPECT_EQ(std::memcmp(dst->data, src->data, 20), 0);
  DArr* small = darrCreate(nullptr, 1, 2, 1);
  ASSERT_EQ(darrCopy(&small, src.get()), 0);
  EXPECT_GE(small->capacity, 10u);
  darrFree(small);
}

TEST(DArr, SwapExchangesWordsAndOddSizes) {
  DArrPtr a(darrCreate(nullptr, 2, 3, 2));
  darrAppend(a.get(), "abc");
  darrAppend(a.get(), "xyz");
  EXPECT_EQ(darrSwap(a.get(), 0, 1), 0);
  EXPECT_EQ(std::memcmp(a->data, "xyzabc", 6), 0);
}

TEST(DArr, AppendingAnElementOfTheSameArraySurvivesGrowth) {
  DArrPtr a(darrCreate(nullptr, 1, 64, 1));
  std::vector<uint8_t> e(64);
  for (size_t i = 0; i < e.size(); ++i) e[i] = static_cast<uint8_t>(i * 3);
  darrAppend(a.get(), e.data());
  for (int k = 0; k < 5; ++k) darrAppend(a.get(), darrAt(a.get(), 0));
  darrInsert(a.get(), 0, darrAt(a.get(), 3));
  darrPut(a.get(), 40, darrAt(a.get(), 2));
  for (uint32_t i : {0u, 1u, 5u, 6u, 40u}) EXPECT_EQ(std::memcmp(darrAt(a.get(), i), e.data(), 64), 0) << i;
}

struct BadForm {
  const char* what;
  uint32_t elemSize, count, capacity;
  size_t length;  // bytes handed to restore
};

TEST(DArr, AStoredCapacityIsKeptWithoutAllocatingIt) {
  // 28 bytes: no elements, 4-byte elements, a capacity of 256 MiB and a growth step of 5.
  std::vector<uint8_t> form(28, 0);
  form[8] = 4;
  form[19] = 0x04;  // capacity 0x04000000 elements
  form[20] = 5;
  DArrPtr a(darrRestore(nullptr, form.data(), form.size()));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->capacity, 0x04000000u);
  EXPECT_LE(a->alloc, 16u);
  EXPECT_EQ(packOf(a.get()), form);
  // Elements arrive as usual; the block grows with them, the capacity stays.
  for (uint32_t v = 0; v < 1000; ++v) ASSERT_EQ(darrAppend(a.get(), &v), static_cast<int>(v));
  uint32_t v = 7;
  ASSERT_EQ(darrInsert(a.get(), 1500, &v), 0);
  ASSERT_EQ(darrPut(a.get(), 0, &v), 0);
  EXPECT_EQ(a->count, 1501u);
  EXPECT_LE(a->alloc, 4096u);
  EXPECT_EQ(a->capacity, 0x04000000u);
  uint32_t got = 1;
  EXPECT_EQ(darrGet(a.get(), 1200, &got), 1200);
  EXPECT_EQ(got, 0u);  // the gap reads as zeros
  EXPECT_EQ(darrGet(a.get(), 999, &got), 999);
  EXPECT_EQ(got, 999u);
  EXPECT_EQ(*static_cast<uint32_t*>(darrAt(a.get(), 0)), 7u);
  std::vector<uint8_t> again = packOf(a.get());
  EXPECT_EQ(std::vector<uint8_t>(again.begin() + 16, again.begin() + 20),
            std::vector<uint8_t>(form.begin() + 16, form.begin() + 20));

  // Once the capacity is reached it grows by the step, however large: the block still grows
  // only with the elements.
  form[19] = 0;
  form[16] = 3;
  form[20] = 0;
  form[23] = 0x04;  // step 0x04000000
  a.reset(darrRestore(nullptr, form.data(), form.size()));
  for (uint32_t w = 0; w < 4; ++w) darrAppend(a.get(), &w);
  EXPECT_EQ(a->capacity, 0x04000003u);
  EXPECT_LE(a->alloc, 16u);
  EXPECT_EQ(darrGet(a.get(), 3, &got), 3);
  EXPECT_EQ(got, 3u);
}

TEST(DArr, MalformedPackedFormsAreRefused) {
  const BadForm cases[] = {
      {"shorter than the head", 4, 0, 0, 27},
      {"element size 0", 0, 1, 1, 40},
      {"count above capacity", 4, 3, 2, 40},
      {"elements past the length", 4, 3, 3, 39},
      {"count x size overflows 32 bits", 0x10000, 0x10001, 0x10001, 40},
      {"unreasonable capacity", 4, 1, 0x40000000, 32},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> form(std::max<size_t>(c.length, 28), 0);
    auto put = [&](size_t off, uint32_t v) {
      for (int i = 0; i < 4; ++i) form[off + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(8, c.elemSize);
    put(12, c.count);
    put(16, c.capacity);
    DArr* out = reinterpret_cast<DArr*>(1);
    int code = excRun([&] { out = darrRestore(nullptr, form.data(), c.length); });
    EXPECT_EQ(code, ERR_INVDATA) << c.what;
    EXPECT_EQ(out, reinterpret_cast<DArr*>(1)) << c.what;
  }
  // A stored form never hands ownership or a callback to the live array.
  std::vector<uint8_t> form(28 + 4, 0);
  form[1] = 0x01;  // bit 8: callback
  form[0] = 0x08;  // bit 3: own head
  form[8] = 4;
  form[12] = 1;
  form[16] = 1;
  DArr head;
  ASSERT_EQ(darrRestore(&head, form.data(), form.size()), &head);
  EXPECT_EQ(head.flags, 0u);
  darrFree(&head);
}

}  // namespace
