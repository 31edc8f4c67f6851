/*
 * Tests how attempts are compared and how many are run. Score decides whether an attempt beats the
 * best so far, weighing 290 x spread plus the window value, then the window scores. Generate's
 * attempts are timed against a 50 ms budget by the fake clock, which each progress call advances.
 * An attempt with fewer players than asked never wins, so a run where every attempt falls short
 * leaves the target empty.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/editor/gen/genfixture.h"

using gentest::GenRun;

namespace {

// Sets the player count, window value and spread, adds one window per score given, and leaves
// everything else at its default.
GenAttempt attempt(int players, int32_t windowValue, int32_t spread, std::vector<int32_t> scores = {}) {
  GenAttempt a;
  a.players = players;
  a.windowValue = windowValue;
  a.spread = spread;
  for (int32_t s : scores) {
    GenWindow w;
    w.score = s;
    a.windows.push_back(w);
  }
  return a;
}

}  // namespace

TEST(GenRun, ScoreKeepsTheEarlierBestAndWantsEveryPlayer) {
  struct Row {
    GenAttempt a, best;
    int players, bestExists, wins;
    const char* what;
  };
  // For example, 301 + 290 x 10 = 3201 beats 10 + 290 x 11 = 3200. Also, 9 + 3190 = 3199 beats 298
  // + 2900 = 3198 but not 300 + 2900 = 3200. In the last row, 290 x 19022110 is past 2^31, yet the
  // larger spread still wins.
  const Row rows[] = {
      {attempt(1, 500, 900), {}, 2, 0, 0, "a player short, even as the first"},
      {attempt(1, 500, 900), attempt(2, 1, 1), 2, 1, 0, "a player short against a worse best"},
      {attempt(2, 10, 10), {}, 2, 0, 1, "the first complete one"},
      {attempt(2, 10, 10), attempt(2, 10, 10), 2, 1, 0, "equal: the earlier stays"},
      {attempt(2, 301, 10), attempt(2, 10, 11), 2, 1, 1, "window value against 290 x spread"},
      {attempt(2, 9, 11), attempt(2, 298, 10), 2, 1, 1, "spread weighs 290"},
      {attempt(2, 9, 11), attempt(2, 300, 10), 2, 1, 0, "spread weighs 290"},
      {attempt(2, 0, 10, {5, 4}), attempt(2, 0, 10, {3, 5}), 2, 1, 1, "window scores break it"},
      {attempt(2, 0, 10, {3, 5}), attempt(2, 0, 10, {5, 4}), 2, 1, 0, "window scores break it"},
      {attempt(0, 0, 0), {}, 0, 0, 1, "no players: complete"},
      {attempt(0, 0, 0), attempt(0, 0, 0), 0, 1, 0, "no players: the first stays"},
      {attempt(1, 150, 19022110), attempt(1, 150, 19022109), 1, 1, 1, "past 2^31"},
  };
  for (const Row& r : rows) EXPECT_EQ(CGenerate::Score(r.a, r.best, r.players, r.bestExists), r.wins) << r.what;
}

// Attempts begin while less than 50 ms have passed since the first began, and at least one.
TEST(GenRun, AttemptsWithinTheTimeBudget) {
  for (uint32_t step : {3u, 100u}) {
    GenRun run;
    run.step = step;
    std::vector<std::pair<int, uint32_t>> begun;  // attempt, clock when it began
    run.onProgress = [&](CGenerate* g) {
      // An attempt is recorded the first time Attempts() shows its number, with the clock read
      // before this call's Advance.
      if (g->Attempts() > 0 && (begun.empty() || begun.back().first != g->Attempts()))
        begun.emplace_back(g->Attempts(), run.clock.Milliseconds());
    };
    CGenerate g;
    EXPECT_EQ(g.Generate(run.param(20, 1)), 1);
    ASSERT_FALSE(begun.empty());
    EXPECT_EQ(g.Attempts(), static_cast<int>(begun.size()));
    // The differences are unsigned and taken from the first attempt's start. With a step of 3 ms
    // several attempts begin under 50 ms; with 100 ms only the first does.
    for (const auto& [n, at] : begun) EXPECT_LT(at - begun[0].second, 50u) << "attempt " << n;
    if (step == 100) {
      EXPECT_EQ(begun.size(), 1u);
    } else {
      EXPECT_GT(begun.size(), 1u);
    }
  }
}

// No attempt places four players on a 20 x 20 map: nothing but the empty target is written.
TEST(GenRun, FewerPlayersThanAskedNeverWins) {
  GenRun run;
  run.step = 3;
  {
    CGenerate g;
    EXPECT_EQ(g.Generate(run.param(20, 4)), 0);
    EXPECT_GT(g.Attempts(), 1);
    // No object was placed, so the counter still holds its first value.
    EXPECT_EQ(g.ObjectNumber(), GEN_FIRST_OBJECT);
  }
  RdbPtr db = cRdb32::New(run.target().c_str(), RDB_READ);
  ASSERT_TRUE(db);
  db->ToBeg(nullptr, nullptr);
  // The target exists but holds no record.
  EXPECT_EQ(db->RecNameGetNext(), nullptr);
}
