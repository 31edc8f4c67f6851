/*
 * Tests qSort against std::sort over many sizes and input shapes. It counts comparator calls to
 * show the small-array selection pass, and checks odd record sizes and an inconsistent comparator.
 */
#include "lib/tbl/qsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Counts comparator calls; it is reset before each measured sort.
int g_compares;
int cmpInt(const void* a, const void* b) {
  ++g_compares;
  int x, y;
  // memcpy reads the ints without assuming the element pointers are aligned.
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return (x > y) - (x < y);
}

TEST(QSort, SortsEveryShapeOfInput) {
  std::mt19937 rng(7);
  // The sizes straddle 8, where partitioning starts, and include empty and single-element arrays.
  for (size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 31u, 100u, 1000u, 4099u}) {
    for (int shape = 0; shape < 5; ++shape) {
      std::vector<int> v(n);
      for (size_t i = 0; i < n; ++i) {
        // Shapes: random, ascending, descending, three values with many duplicates, and all equal.
        switch (shape) {
          case 0: v[i] = static_cast<int>(rng()); break;
          case 1: v[i] = static_cast<int>(i); break;
          case 2: v[i] = static_cast<int>(n - i); break;
          case 3: v[i] = static_cast<int>(rng() % 3); break;
          default: v[i] = 5; break;
        }
      }
      std::vector<int> expected = v;
      std::sort(expected.begin(), expected.end());
      qSort(v.data(), v.size(), sizeof(int), cmpInt);
      EXPECT_EQ(v, expected) << "n=" << n << " shape=" << shape;
    }
  }
}

TEST(QSort, SevenElementsUseOnlyTheSelectionPass) {
  std::vector<int> v = {5, 3, 6, 1, 0, 2, 4};
  g_compares = 0;
  qSort(v.data(), v.size(), sizeof(int), cmpInt);
  // 21 compares is each pair once, a selection pass over 7 elements; 8 elements already give a
  // different count.
  EXPECT_EQ(g_compares, 6 + 5 + 4 + 3 + 2 + 1);
  EXPECT_TRUE(std::is_sorted(v.begin(), v.end()));
  std::vector<int> w = {5, 3, 6, 1, 0, 2, 4, 7};
  g_compares = 0;
  qSort(w.data(), w.size(), sizeof(int), cmpInt);
  EXPECT_NE(g_compares, 7 + 6 + 5 + 4 + 3 + 2 + 1);  // partitioned first
  EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
}

// Rec is 7 bytes, not a multiple of a word, and each tag must still travel with its key.
TEST(QSort, OddElementSizesSwapWhole) {
  struct Rec {
    unsigned char key;
    char tag[6];
  };
  std::vector<Rec> v;
  for (int i = 0; i < 50; ++i) {
    // 37 and 50 share no factor, so (i*37)%50 visits each key from 0 to 49 exactly once.
    Rec r{static_cast<unsigned char>((i * 37) % 50), {}};
    std::snprintf(r.tag, sizeof r.tag, "%d", r.key);
    v.push_back(r);
  }
  qSort(v.data(), v.size(), sizeof(Rec), [](const void* a, const void* b) {
    return static_cast<const Rec*>(a)->key - static_cast<const Rec*>(b)->key;
  });
  for (size_t i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].key, i);
    EXPECT_EQ(std::atoi(v[i].tag), static_cast<int>(i));
  }
}

std::mt19937 g_chaos(1);
// Returns -1, 0 or 1 at random, so no ordering holds; the test only asks for a permutation back.
int cmpChaos(const void*, const void*) { return static_cast<int>(g_chaos() % 3) - 1; }

TEST(QSort, AComparatorThatIsNoOrderStillEndsInBounds) {
  for (size_t n : {8u, 9u, 64u, 1000u, 20000u}) {
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i);
    qSort(v.data(), v.size(), sizeof(int), cmpChaos);
    std::sort(v.begin(), v.end());
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(v[i], static_cast<int>(i));  // still a permutation
  }
}

}  // namespace
