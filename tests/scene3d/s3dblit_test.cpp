// The depth-tested sprite blitters against the dense reference, and the cases that pin their
// rules down: depth test and its clamp, hidden-pixel flag, clipping inside tokens, decimation,
// masks, shapes, shading, blending and noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "scene3d/s3dblit.h"
#include "tests/scene3d/s3dblit_ref.h"

namespace {

using namespace s3dblitref;

const Member& member(const char* name) {
  for (const Member& m : members())
    if (std::strcmp(m.name, name) == 0) return m;
  ADD_FAILURE() << "no member " << name;
  return members()[0];
}

// The family is complete: 57 members, each its own routine.
TEST(SceneBlit, FamilyHasFiftySevenMembers) {
  std::set<std::string> names;
  std::set<void (*)(SceneDrawState&, const Call&)> calls;
  for (const Member& m : members()) {
    names.insert(m.name);
    calls.insert(m.call);
  }
  EXPECT_EQ(members().size(), 57u);
  EXPECT_EQ(names.size(), 57u);
}

// Every member on random sprites, clips, phases, depths, tables, masks and shapes equals the
// reference, the whole destination (its margins are the guards) and the hidden flag.
TEST(SceneBlit, EveryMemberMatchesTheReference) {
  std::mt19937 rng(2417);
  for (const Member& m : members()) {
    for (int iter = 0; iter < 120; ++iter) {
      const bool wide = iter % 10 == 0;
      Sprite sp = randomSprite(rng, wide ? 160 : 24, wide ? 40 : 20);
      Case k = randomCase(m, sp, rng);
      const Outcome want = reference(k);
      const Outcome got = run(k);
      ASSERT_EQ(got.hidden, want.hidden) << describe(k);
      ASSERT_TRUE(got.dst == want.dst) << describe(k);
    }
  }
}

// The case drawn equals the reference.
::testing::AssertionResult matchesReference(const Case& k) {
  const Outcome want = reference(k);
  const Outcome got = run(k);
  if (got.hidden != want.hidden || got.dst != want.dst)
    return ::testing::AssertionFailure() << describe(k);
  return ::testing::AssertionSuccess();
}

// The whole-row members on long runs, half of them stored as full-length literals (the whole-row
// loop gives those their own branch).
TEST(SceneBlit, WholeRowLoopOnLongRuns) {
  std::mt19937 rng(77);
  for (int iter = 0; iter < 200; ++iter) {
    Sprite sp = randomSprite(rng, 200, 6, 40, 1, iter % 4 < 2);
    Case k = randomCase(member(iter % 2 ? "RleBlitZ" : "RleBlitZClip"), sp, rng);
    ASSERT_TRUE(matchesReference(k));
  }
}

// Opaque stretches of 63k + 1 pixels end in a full-length literal and a one-pixel literal or
// repeat; rows ending right after a full literal must not make the whole-row loop look past the
// row.
TEST(SceneBlit, FullLiteralThenOnePixelAgrees) {
  std::mt19937 rng(6301);
  const int lengths[] = {1, 2, 62, 63, 64, 64, 65, 127};
  const int widths[] = {63, 64, 65, 127, 130};
  for (int iter = 0; iter < 200; ++iter) {
    Sprite sp;
    rledrawref::Box& b = sp.box;
    b.w = widths[rng() % 5];
    b.h = 1 + static_cast<int>(rng() % 6);
    b.px.assign(static_cast<size_t>(b.w) * b.h, -1);
    for (int y = 0; y < b.h; ++y) {
      int* row = &b.px[static_cast<size_t>(y) * b.w];
      // A whole row, all but its last pixel, a lone first pixel, or stretches.
      const unsigned kind = rng() % 5;
      if (kind < 2) {
        for (int x = 0; x < b.w - static_cast<int>(kind); ++x)
          row[x] = static_cast<int>(rng() % 256);
      } else if (kind == 2) {
        row[0] = static_cast<int>(rng() % 256);
      } else {
        for (int x = static_cast<int>(rng() % 3); x < b.w; x += static_cast<int>(rng() % 3)) {
          const int n = lengths[rng() % 8];
          for (int i = 0; i < n && x < b.w; ++i, ++x) row[x] = static_cast<int>(rng() % 256);
        }
      }
    }
    sp.bytes = encode(b, rng, true, true);
    const bool clip = iter % 2 == 0;
    Case k = randomCase(member(clip ? "RleBlitZClip" : "RleBlitZ"), sp, rng);
    if (clip && rng() % 2 == 0) {  // the clip ends where a full literal does, or one pixel on
      const int ends[] = {63, 64, 126, 127};
      k.c.startCol = static_cast<int32_t>(rng() % 3);
      k.c.cols = std::min(ends[rng() % 4], b.w) - k.c.startCol;
    }
    ASSERT_TRUE(matchesReference(k));
  }
}

// A one-row sprite of `w` opaque pixels 1, 2, 3... over a depth buffer of one value.
struct Strip {
  rledrawref::Box box;
  Sprite sprite;
  Strip(int w, int h = 1) {
    box.w = w;
    box.h = h;
    box.px.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < box.px.size(); ++i) box.px[i] = static_cast<int>(1 + i % 200);
    std::mt19937 rng(1);
    sprite.box = box;
    sprite.bytes = encode(box, rng);
  }
};

Case fixedCase(const char* name, const Sprite& sp, uint16_t buffer, int32_t z) {
  std::mt19937 rng(7);
  Case k = randomCase(member(name), sp, rng);
  k.firstRow = 0;
  k.c.rows = sp.box.h;
  k.c.startCol = 0;
  k.c.cols = sp.box.w;
  k.c.phaseX = k.c.phaseY = 0;
  k.c.z = z;
  k.hiddenIn = 0;
  if (k.m->shape) {  // the sprite's own shape: every opaque pixel is drawn
    k.shape = sp;
    k.shapeFirstRow = 0;
    k.c.shapeWidth = sp.box.w;
    k.c.shapeStart = 0;
  }
  std::fill(k.s.depth.begin(), k.s.depth.end(), buffer);
  std::fill(k.s.mask.begin(), k.s.mask.end(), 0);
  bind(k);
  return k;
}

int drawnCount(const Case& k, const Outcome& o) {
  int n = 0;
  for (size_t i = 0; i < o.dst.size(); ++i) n += o.dst[i] != k.s.dst[i];
  return n;
}

// Equal depth draws; nearer terrain hides; only a hidden pixel raises the watched flag.
TEST(SceneBlit, DepthTestAndWatchedFlag) {
  Strip s(12, 3);
  struct Row {
    uint16_t buffer;
    int32_t z;
    int drawn;
    uint32_t hidden;
  } rows[] = {
      {30000, 500, 36, 0}, {499, 500, 0, 1}, {500, 500, 36, 0},
      // A depth plus a negative bias stays in front instead of wrapping behind everything.
      {0, -5, 36, 0},
      // A depth beyond 16 bits is the farthest depth, not its low bits.
      {0xFFFE, 65536 + 10, 0, 1}, {0xFFFF, 65536 + 10, 36, 0},
  };
  for (const Row& r : rows) {
    Case k = fixedCase("RleBlitZ", s.sprite, r.buffer, r.z);
    // Pixels already equal to the sprite would not count as drawn.
    for (uint8_t& b : k.s.dst) b = 255;
    const Outcome o = run(k);
    EXPECT_EQ(drawnCount(k, o), r.drawn) << r.buffer << " " << r.z;
    EXPECT_EQ(o.hidden, r.hidden) << r.buffer << " " << r.z;
    EXPECT_TRUE(o.dst == reference(k).dst);
  }
  // Already set: the same pixels, the flag stays.
  Case k = fixedCase("RleBlitZ", s.sprite, 30000, 500);
  k.hiddenIn = 1;
  EXPECT_EQ(run(k).hidden, 1u);
  EXPECT_TRUE(run(k).dst == reference(k).dst);
}

// One hidden pixel raises the watched flag wherever it falls: in a short run, a block, the
// overlapping tail of a long run, or a full-length literal.
TEST(SceneBlit, OneHiddenPixelRaisesTheFlag) {
  for (int w : {1, 5, 31, 32, 40, 63, 64, 100, 127}) {
    for (bool full : {false, true}) {
      Strip s(w);
      std::mt19937 rng(static_cast<unsigned>(w));
      s.sprite.bytes = encode(s.box, rng, full, true);
      for (int x = 0; x < w; ++x) {
        Case k = fixedCase("RleBlitZ", s.sprite, 30000, 500);
        k.s.depth[static_cast<size_t>(k.s.y0 * k.s.depthWords + k.s.x0 + x)] = 499;
        ASSERT_EQ(reference(k).hidden, 1u);
        ASSERT_TRUE(matchesReference(k)) << "width " << w << " pixel " << x;
      }
    }
  }
}

// The hidden-flag rules of every member: watched members raise it only for a hidden pixel,
// the other depth-tested members on entry (even drawing nothing), the rest leave it alone.
TEST(SceneBlit, HiddenFlagTable) {
  Strip s(10, 4);
  for (const Member& m : members()) {
    for (uint32_t in : {0u, 1u}) {
      for (uint16_t buffer : {uint16_t{30000}, uint16_t{10}}) {
        for (int rows : {4, 0}) {
          Case k = fixedCase(m.name, s.sprite, buffer, 500);
          k.hiddenIn = in;
          k.c.rows = rows;
          k.c.visWidth = 10;
          k.c.visHeight = rows;
          uint32_t want;
          if (m.watched)
            want = in | (buffer == 10 && rows > 0 ? 1u : 0u);
          else if (m.depth)
            want = 1;
          else
            want = in;
          EXPECT_EQ(run(k).hidden, want) << m.name << " in " << in << " buffer " << buffer
                                         << " rows " << rows;
        }
      }
    }
  }
}

// Builds a sprite from literal token rows (box width w).
Sprite tokenSprite(int w, const std::vector<std::vector<uint8_t>>& rows) {
  Sprite sp;
  sp.box.w = w;
  sp.box.h = static_cast<int>(rows.size());
  sp.bytes.assign(22, 0);
  for (const auto& r : rows) sp.bytes.insert(sp.bytes.end(), r.begin(), r.end());
  const uint32_t size = static_cast<uint32_t>(sp.bytes.size());
  for (size_t i = 0; i < 4; ++i) sp.bytes[i] = static_cast<uint8_t>(size >> (8 * i));
  sp.bytes[4] = static_cast<uint8_t>(w);
  sp.bytes[8] = static_cast<uint8_t>(rows.size());
  sp.bytes[12] = 0x80;
  sp.bytes[18] = static_cast<uint8_t>(w);
  sp.bytes[20] = static_cast<uint8_t>(rows.size());
  EXPECT_EQ(rleCheck(sp.bytes.data(), sp.bytes.size(), nullptr), 0);
  EXPECT_TRUE(rledrawref::decodeBox(sp.bytes.data(), sp.bytes.size(), &sp.box));
  return sp;
}

// A clip that ends inside a repeat, a skipped pixel left alone, and the next row starting right
// after the row's last token.
TEST(SceneBlit, ClipSplitsTokensAndFinishesTheRow) {
  const uint8_t a = 11, b = 12, c = 13, d = 14;
  Sprite sp = tokenSprite(9, {{0x83, a, b, c, 0xC4, d, 0x02}, {0xC9, 77}});
  Case k = fixedCase("RleBlitZClip", sp, 30000, 0);
  k.c.startCol = 5;
  k.c.cols = 3;
  for (uint8_t& v : k.s.dst) v = 0;
  bind(k);
  const Outcome o = run(k);
  auto px = [&](int x, int y) { return o.dst[k.s.rel(x, y)]; };
  EXPECT_EQ(px(0, 0), d);
  EXPECT_EQ(px(1, 0), d);
  EXPECT_EQ(px(2, 0), 0);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(px(x, 1), 77);
  EXPECT_EQ(px(3, 0), 0);
  EXPECT_EQ(drawnCount(k, o), 5);
}

// An empty row moves every row pointer on: destination, depth, scene image, mask and shape.
TEST(SceneBlit, EmptyRowAdvancesEveryRowPointer) {
  Sprite sp = tokenSprite(4, {{0x00}, {0x84, 1, 2, 3, 4}});
  Sprite shape = tokenSprite(4, {{0xC4, 9}, {0x01, 0xC3, 9}});
  Case k = fixedCase("RleBlitZShape", sp, 30000, 0);
  k.shape = shape;
  k.shapeFirstRow = 0;
  k.c.shapeWidth = 4;
  k.c.shapeStart = 0;
  bind(k);
  const Outcome o = run(k);
  EXPECT_TRUE(o.dst == reference(k).dst);
  auto px = [&](int x, int y) { return o.dst[k.s.rel(x, y)]; };
  EXPECT_EQ(px(0, 1), k.s.dst[k.s.rel(0, 1)]);
  EXPECT_EQ(px(1, 1), 2);
  EXPECT_EQ(px(3, 1), 4);
  // Mask and shade: the second sprite row reads the second mask row and scene image row.
  Case m = fixedCase("RleShadeZMask", sp, 30000, 0);
  const size_t second = static_cast<size_t>(m.s.maskStride);
  m.s.mask[second + static_cast<size_t>(m.c.maskCol / 8)] =
      static_cast<uint8_t>(0x80 >> m.c.maskCol % 8);
  bind(m);
  EXPECT_TRUE(run(m).dst == reference(m).dst);
}

// Each feature's rule on one clear example.
TEST(SceneBlit, FeatureRules) {
  Strip s(8, 2);
  // X-ray over a half-hidden sprite: own indices in front, xray[terrain] behind.
  {
    Case k = fixedCase("RleBlitZXray", s.sprite, 30000, 500);
    for (int x = 0; x < 4; ++x)
      for (int y = 0; y < 2; ++y)
        k.s.depth[static_cast<size_t>((k.s.y0 + y) * k.s.depthWords + k.s.x0 + x)] = 100;
    bind(k);
    const Outcome o = run(k);
    const uint8_t under = k.s.imgAt(k.s.x0, k.s.y0);
    EXPECT_EQ(o.dst[k.s.rel(0, 0)], k.s.xray[under]);
    EXPECT_EQ(o.dst[k.s.rel(5, 0)], 6);
    EXPECT_EQ(o.hidden, 1u);
  }
  // Shade: shade[terrain] under every opaque pixel in front, never a sprite index.
  {
    Case k = fixedCase("RleShadeZ", s.sprite, 30000, 500);
    for (int i = 0; i < 256; ++i) k.s.shade[static_cast<size_t>(i)] = static_cast<uint8_t>(255 - i);
    const Outcome o = run(k);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(o.dst[k.s.rel(x, 0)],
                255 - k.s.imgAt(k.s.x0 + x, k.s.y0));
  }
  // Blend through a table whose entry [p * 256 + d] is d: nothing changes.
  {
    Case k = fixedCase("RleBlendZ", s.sprite, 30000, 500);
    for (size_t i = 0; i < 65536; ++i) k.s.blend[i] = static_cast<uint8_t>(i & 0xFF);
    EXPECT_TRUE(run(k).dst == k.s.dst);
  }
  // Mask row 0x80 0x00... with mask column 0 suppresses exactly the first box column.
  {
    Case k = fixedCase("RleBlitZMask", s.sprite, 30000, 500);
    k.c.maskCol = 0;
    k.s.mask[0] = 0x80;
    for (uint8_t& v : k.s.dst) v = 255;
    bind(k);
    const Outcome o = run(k);
    EXPECT_EQ(o.dst[k.s.rel(0, 0)], 255);
    EXPECT_EQ(o.dst[k.s.rel(1, 0)], 2);
    EXPECT_EQ(o.dst[k.s.rel(0, 1)], 9);
  }
}

// Decimation keeps frame positions 0 and 2 of 3, and 1 and 3 of 5; a dropped row does not move
// the destination.
TEST(SceneBlit, DecimationKeepsTheRightPositions) {
  struct Row {
    const char* name;
    int width, phaseX, phaseY;
    std::vector<int> row0;  // the sprite values on the first screen row
  } rows[] = {
      {"RleBlit67", 6, 0, 0, {1, 3, 4, 6}},
      {"RleBlit40", 10, 0, 1, {2, 4, 7, 9}},
      {"RleBlitZ67", 6, 0, 1, {7, 9, 10, 12}},  // row 0 walked, row 1 drawn first
      {"RleBlitXlat40", 10, 4, 1, {3, 5, 8, 10}},
  };
  for (const Row& r : rows) {
    Strip s(r.width, 3);
    Case k = fixedCase(r.name, s.sprite, 30000, 0);
    k.c.phaseX = r.phaseX;
    k.c.phaseY = r.phaseY;
    for (int i = 0; i < 256; ++i) k.s.xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    bind(k);
    const Outcome o = run(k);
    EXPECT_TRUE(o.dst == reference(k).dst) << r.name;
    for (size_t i = 0; i < r.row0.size(); ++i)
      EXPECT_EQ(o.dst[k.s.rel(static_cast<int>(i), 0)], r.row0[i]) << r.name;
  }
}

// Noise with a pinned seed: the shimmer copies nearby screen pixels only, repeats for the same
// seed, changes from call to call, and respects its size rules.
TEST(SceneBlit, NoiseProperties) {
  Strip s(6, 8);
  Case k = fixedCase("RleNoiseZ", s.sprite, 30000, 0);
  k.c.radius = 10;  // e = 3 on a 6-pixel-wide rectangle
  k.s.noise.clear();
  bind(k);
  const Outcome a = run(k), b = run(k);
  EXPECT_TRUE(a.dst == b.dst);
  EXPECT_TRUE(a.dst == reference(k).dst);
  EXPECT_EQ(a.hidden, 1u);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 6; ++x) {
      const uint8_t got = a.dst[k.s.rel(x, y)];
      if (x >= 4 || y >= 6) {
        EXPECT_EQ(got, k.s.dst[k.s.rel(x, y)]);
        continue;
      }
      bool near = false;
      for (int oy = 0; oy < 3; ++oy)
        for (int ox = 0; ox < 3; ++ox)
          near |= got == k.s.dst[k.s.rel(x + ox, y + oy)];
      EXPECT_TRUE(near) << x << "," << y;
    }
  // The generator moves on: the next frame's offsets differ.
  SceneDrawState st;
  SceneNoiseSeed(st, k.seed);
  std::vector<uint8_t> frame1 = k.s.dst, frame2 = k.s.dst;
  const ptrdiff_t at = k.s.y0 * k.s.dstPitch + k.s.x0;
  RleNoiseZ(st, frame1.data() + at, k.s.dstPitch, k.c.depth, k.c.depthPitch, 0, k.c.tokens, 6, 0,
            10, nullptr, 6, 8);
  RleNoiseZ(st, frame2.data() + at, k.s.dstPitch, k.c.depth, k.c.depthPitch, 0, k.c.tokens, 6, 0,
            10, nullptr, 6, 8);
  EXPECT_FALSE(frame1 == frame2);
  EXPECT_TRUE(frame1 == a.dst);
  // Through a noise table.
  Case t = k;
  t.s.noise.assign(256, 42);
  bind(t);
  EXPECT_EQ(run(t).dst[static_cast<size_t>(at)], 42);
  // A visible height of 2 draws nothing but still marks the draw incomplete.
  Case flat = k;
  flat.c.rows = 2;
  bind(flat);
  EXPECT_TRUE(run(flat).dst == k.s.dst);
  EXPECT_EQ(run(flat).hidden, 1u);
  // A negative radius copies each pixel onto itself instead of dividing by zero.
  Case neg = k;
  neg.c.radius = -7;
  bind(neg);
  EXPECT_TRUE(run(neg).dst == k.s.dst);
}

}  // namespace
