// The repaint oracle over random operation sequences: objects, lines, labels, frames, marks,
// parents, depth spans, views, zooms, tint, suspension and busy or lost surfaces.
#include <gtest/gtest.h>

#include "tests/scene3d/obj_oracle.h"

namespace {

using objtest::Bytes;
using objtest::ObjStage;
using objtest::OracleRun;

std::vector<uint8_t> randomBytes(uint32_t seed, size_t n) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

TEST(ObjOracle, UpdateEqualsFullRepaint) {
  const char* only = std::getenv("OBJ_SEED");
  const char* many = std::getenv("OBJ_SEEDS");  // a longer run by hand
  const uint32_t seeds = many ? static_cast<uint32_t>(std::atoi(many)) : 12;
  for (uint32_t seed = 1; seed <= seeds; ++seed) {
    if (only && std::atoi(only) != static_cast<int>(seed)) continue;
    ObjStage t(128, 96, seed);
    const auto bytes = randomBytes(seed * 7919, 6000);
    Bytes b{bytes.data(), bytes.size()};
    OracleRun run(t);
    // Objects first, so the later steps have something to work on.
    for (int k = 0; k < 6; ++k) run.addSprite(b);
    run.addLine(b);
    run.addLabel(b);
    const std::string e = run.run(b, 80);
    EXPECT_EQ(e, "") << "seed " << seed;
    EXPECT_GT(run.checks, 4) << "seed " << seed;
  }
}

// The same on a 32-bit screen: what reaches the device is the converted composition.
TEST(ObjOracle, DeepScreen) {
  ObjStage t(96, 64, 5, 8, 32);
  const auto bytes = randomBytes(99, 4000);
  Bytes b{bytes.data(), bytes.size()};
  OracleRun run(t);
  for (int k = 0; k < 5; ++k) run.addSprite(b);
  EXPECT_EQ(run.run(b, 100), "");
  EXPECT_GT(run.checks, 8);
}

}  // namespace
