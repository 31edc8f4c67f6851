/*
 * Checks the random and clock seams: equal seeds give equal draws, RandomBelow returns 0 without
 * drawing for bounds below 1, and ClockSet and RandomSet install fakes and return the previous one
 * so it can be restored.
 */
#include <gtest/gtest.h>

#include "editor/seams/clock.h"
#include "editor/seams/random.h"

TEST(Random, SameSeedSameDrawsAndRangeBelowOneDrawsNothing) {
  KvRandom a(42), b(42);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Next(), b.Next());

  KvRandom mine(7);
  IRandom* old = RandomSet(&mine);
  KvRandom twin(7);
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(-3), 0);
  EXPECT_EQ(RandomBelow(10), static_cast<int>(twin.Next() % 10));  // the guards drew nothing
  for (int i = 0; i < 1000; ++i) {
    int r = RandomBelow(6);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 6);
  }
  RandomSet(old);
}

TEST(Clock, ElapsedIsWrapSafe) {
  // From 0xFFFFFFF0 to 10 is 26 ms across the wrap, 16 to reach zero plus 10, so 26 has elapsed
  // and 27 has not.
  EXPECT_TRUE(ClockElapsed(10u, 0xFFFFFFF0u, 26));
  EXPECT_FALSE(ClockElapsed(10u, 0xFFFFFFF0u, 27));
  FakeClock fake(100);
  IClock* old = ClockSet(&fake);
  fake.Advance(40);
  EXPECT_EQ(ClockGet().Milliseconds(), 140u);
  ClockSet(old);
}
