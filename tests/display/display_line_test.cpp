// The display's dashed lines and the Dib lines and outlines: the pattern cases, upward lines,
// gap colours, XOR, far and clipped lines against the stepping rule, and the fill and loop paths.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>

#include "display/ddline.h"
#include "display/dibdraw.h"
#include "tests/display/display_fixture.h"
#include "tests/display/line_ref.h"

namespace {

using namespace ddtest;

struct LineState {
  uint32_t pattern = 0xFFFFFFFF;
  int32_t gap = -1;
  int32_t rop = 13;
};

void apply(DdDisplay* d, const LineState& s) {
  ddSetLinePattern(d, s.pattern);
  ddSetLineBkColor(d, s.gap);
  ddSetRop(d, s.rop);
}

// The expected work surface after a line: the stepping rule over the whole line (or the closed
// form over the clip for far lines), dashes counted from (x0, y0).
void expectLine(Pixels& px, int32_t width, uint32_t valueMask, const DdDisplay* d, int64_t x0,
                int64_t y0, int64_t x1, int64_t y1, uint32_t colour, const LineState& s,
                bool far = false) {
  // The clip is already in work-surface pixels and is not shifted by the origin, while both ends
  // are (below), so a line at x = 10 with origin -4 is tested against the clip at column 6.
  lineref::Clip c{d->clip.left, d->clip.top, d->clip.right, d->clip.bottom};
  // The all-ones pattern is flagged separately, so dashOn can tell a solid line from a patterned
  // one.
  bool patterned = s.pattern != 0xFFFFFFFF;
  // k counts pixels from (x0, y0) along the line, so dashes start at the first end whatever
  // direction the line runs. Pixels outside the clip are dropped here, after k has advanced.
  auto pixel = [&](int64_t x, int64_t y, int64_t k) {
    if (!c.inside(x, y)) return;
    bool on = lineref::dashOn(s.pattern, patterned, k);
    // An off pixel leaves the surface untouched when the gap colour is -1. Any other gap value
    // paints it.
    if (!on && s.gap == -1) return;
    // Colours are cut to the surface's value bits: a random 32-bit colour keeps only its low 8 or
    // 16 bits.
    uint32_t v = (on ? colour : static_cast<uint32_t>(s.gap)) & valueMask;
    // Row-major index into the snapshot. The width passed in must match the surface (56 in every
    // caller).
    uint32_t& p = px[static_cast<size_t>(y * width + x)];
    // Raster operation 7 XORs into the pixel; every other value, 13 included, replaces it.
    p = s.rop == 7 ? p ^ v : v;
  };
  // The ends are shifted in 64 bits, so an end at INT32_MAX plus an origin of 9 stays exact here.
  x0 += d->originX;
  x1 += d->originX;
  y0 += d->originY;
  y1 += d->originY;
  // Stepping a line from INT32_MIN to INT32_MAX pixel by pixel is too slow, so far lines use the
  // closed form limited to the clip.
  if (far)
    lineref::visiblePixels(x0, y0, x1, y1, c, pixel);
  else
    lineref::stepLine(x0, y0, x1, y1, pixel);
}

// Dash patterns anchored at the first end, upward and reversed lines, gap colours; on 8 and 16
// bits, with and without hardware fills. Each case lists the pixels (on row or column 5) that get
// the colour and those that get the gap colour.
TEST(DdLine, PatternCases) {
  // Example: in "upward vertical of 40", k = 0 is at y = 39. The 16 set bits of 0xFFFF0000 colour
  // y 39..24, the 16 clear bits give the gap colour to y 23..8, and the pattern repeats from k =
  // 32, colouring y 7..0.
  struct Case {
    const char* name;
    int32_t x0, y0, x1, y1;
    LineState s;
    std::vector<std::pair<int, int>> on;   // inclusive ranges of the varying coordinate
    std::vector<std::pair<int, int>> gap;  // drawn in the gap colour
  } cases[] = {
      {"48 pixels 0xFFFF0000", 0, 5, 47, 5, {0xFFFF0000, -1, 13}, {{0, 15}, {32, 47}}, {}},
      {"dashes of 4", 0, 5, 15, 5, {0xF0F0F0F0, -1, 13}, {{0, 3}, {8, 11}}, {}},
      {"dashes of 4 with gaps", 0, 5, 15, 5, {0xF0F0F0F0, 9, 13}, {{0, 3}, {8, 11}}, {{4, 7}, {12, 15}}},
      {"right to left keeps its first end", 10, 5, 0, 5, {0x80000000, -1, 13}, {{10, 10}}, {}},
      {"right to left with gaps", 10, 5, 0, 5, {0xC0000000, 9, 13}, {{9, 10}}, {{0, 8}}},
      {"solid upward vertical", 5, 20, 5, 0, {}, {{0, 20}}, {}},
      {"dashed upward vertical", 5, 20, 5, 0, {0x80000000, -1, 13}, {{20, 20}}, {}},
      {"upward vertical of 40", 5, 39, 5, 0, {0xFFFF0000, 9, 13}, {{24, 39}, {0, 7}}, {{8, 23}}},
      {"downward vertical", 5, 0, 5, 20, {0xC0000000, -1, 13}, {{0, 1}}, {}},
  };
  // Every case runs on 8- and 16-bit screens, once with the hardware colour fill and once without,
  // so both drawing paths must give identical pixels.
  for (int bits : {8, 16})
    for (bool fills : {true, false})
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bits) + (fills ? " fills" : ""));
        DevCaps caps = devCapsFull();
        // Dropping DDCAPS_BLTCOLORFILL alone must clear DD_STATE_HWFILL, as the next assert
        // checks.
        if (!fills) caps.caps &= ~DDCAPS_BLTCOLORFILL;
        Rig rig(bits, 64, 48, caps);
        // Depth 8 on the 8-bit screen; 0 on the 16-bit one, which gives a work surface in the
        // screen's depth.
        DdDisplayPtr d = rig.init(DDSCL_NORMAL, 56, 44, bits == 8 ? 8 : 0);
        ASSERT_TRUE(d);
        ASSERT_EQ(fills, (d->state & DD_STATE_HWFILL) != 0);
        // Background 1 is distinct from the colour 0x42 and the gap colour 9, so every mismatch
        // shows which of the three a pixel got.
        ddClear(d.get(), 1);
        apply(d.get(), c.s);
        EXPECT_EQ(ddLine(d.get(), c.x0, c.y0, c.x1, c.y1, 0x42), 0);
        bool vertical = c.x0 == c.x1;
        for (int y = 0; y < 44; ++y)
          for (int x = 0; x < 56; ++x) {
            // For a vertical line the column is fixed and y varies; for a horizontal one the
            // reverse.
            int fixed = vertical ? x : y, along = vertical ? y : x;
            uint32_t want = 1;
            // Only row or column 5 can change. Gap ranges are applied after colour ranges, and no
            // case lets them overlap.
            if (fixed == 5) {
              for (auto [a, b] : c.on)
                if (along >= a && along <= b) want = 0x42;
              for (auto [a, b] : c.gap)
                if (along >= a && along <= b) want = 9;
            }
            ASSERT_EQ(d->work->buffer().pixel(x, y), want) << x << "," << y;
          }
      }
}

TEST(DdLine, SolidLinesFillInHardwareAndPatternedOnesLoop) {
  // Only the defaults are used: solid pattern, no gap colour, raster operation 13, and the full
  // capability set.
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 56, 44);
  // Counters are reset after init, so only the lines below are counted.
  rig.screen->resetCounters();
  ASSERT_EQ(ddLine(d.get(), 2, 3, 40, 3, 7), 0);
  ASSERT_EQ(ddLine(d.get(), 2, 30, 2, 3, 7), 0);
  // One Blt for each solid line, horizontal or vertical, and no lock.
  EXPECT_EQ(rig.screen->calls(DevOp::Blt), 2u);
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 0u);
  ddSetLinePattern(d.get(), 0xF0F0F0F0);
  ASSERT_EQ(ddLine(d.get(), 2, 5, 40, 5, 7), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::Blt), 2u);
  // The dashed line adds one lock and no Blt: it is drawn by a loop over the locked surface.
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 1u);
  // The fills XOR with raster operation 7, and the loops do the same.
  ddSetLinePattern(d.get(), 0xFFFFFFFF);
  ddSetRop(d.get(), 7);
  // With background 0x0F and colour 0xFF under XOR, every touched pixel reads 0xF0 and every other
  // pixel stays 0x0F.
  ddClear(d.get(), 0x0F);
  // As the loop below checks, this covers x 3..9 on row 4 (seven pixels). The vertical fill covers
  // y 5..9 on column 3 (five pixels), so the loop's later steps recheck (3, 9).
  EXPECT_EQ(ddHLineFill(d.get(), 3, 4, 9, 0xFF), DD_OK);
  EXPECT_EQ(ddVLineFill(d.get(), 3, 5, 9, 0xFF), DD_OK);
  ASSERT_EQ(ddLine(d.get(), 20, 4, 26, 4, 0xFF), 0);  // XOR never takes the fill
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(d->work->buffer().pixel(3 + i, 4), 0xF0u);
    EXPECT_EQ(d->work->buffer().pixel(3, 5 + i >= 10 ? 9 : 5 + i), 0xF0u);
    EXPECT_EQ(d->work->buffer().pixel(20 + i, 4), 0xF0u);
  }
  // Busy fills are not errors; other answers come back (from ddLine, raised).
  rig.screen->plan().script(DevOp::Blt, DevTarget::any(), {DDERR_SURFACEBUSY}, true);
  // A busy surface during a fill is reported as success.
  EXPECT_EQ(ddHLineFill(d.get(), 3, 4, 9, 0xFF), DD_OK);
  rig.screen->plan().clear();
  // Back to raster operation 13, so ddLine takes the fill path again and meets the scripted
  // DDERR_GENERIC.
  ddSetRop(d.get(), 13);
  rig.screen->plan().script(DevOp::Blt, DevTarget::any(), {DDERR_GENERIC}, true);
  EXPECT_EQ(ddLine(d.get(), 2, 3, 40, 3, 7), DDERR_GENERIC);
  rig.screen->plan().clear();
  // Neither failure may leave the work surface locked.
  EXPECT_TRUE(lockIsFree(d.get()));
}

// Random lines, clips, origins, patterns, gap colours and raster operations against the stepping
// rule; then drawing every line a second time in XOR mode restores the picture.
TEST(DdLine, ClippedLinesFollowTheSteppingRule) {
  // A fixed seed makes each failing iteration reproducible from the traced number.
  std::mt19937 rng(30);
  for (int bits : {8, 16}) {
    SCOPED_TRACE(bits);
    Rig rig(bits);
    DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 56, 44, bits == 8 ? 8 : 0);
    // 0xFF or 0xFFFF: the value bits of the work pixels.
    uint32_t mask = (1u << bits) - 1;
    DevBuffer& work = d->work->buffer();
    for (int iter = 0; iter < 300; ++iter) {
      SCOPED_TRACE(iter);
      // Random contents make XOR results and untouched pixels distinguishable from plain writes.
      scramble(work, rng(), mask);
      // Left and top fall in 0..9, right in 20..49 and bottom in 15..44, so the clip always lies
      // within the 56 x 44 surface.
      ddSetClip(d.get(), static_cast<int32_t>(rng() % 10), static_cast<int32_t>(rng() % 10),
                20 + static_cast<int32_t>(rng() % 30), 15 + static_cast<int32_t>(rng() % 30),
                nullptr);
      // Origin offsets run from -4 to 4 on each axis.
      ddSetOrigin(d.get(), static_cast<int32_t>(rng() % 9) - 4, static_cast<int32_t>(rng() % 9) - 4,
                  nullptr);
      LineState s;
      // About a third of the lines are solid; the others get a random pattern.
      s.pattern = rng() % 3 == 0 ? 0xFFFFFFFF : static_cast<uint32_t>(rng());
      s.gap = rng() % 2 ? -1 : static_cast<int32_t>(rng() & mask);
      s.rop = rng() % 2 ? 7 : 13;
      apply(d.get(), s);
      // Coordinates fall in [-span/3, span - span/3): -30..59 for 90, or -133..266 for 400. Every
      // third line therefore reaches well past the surface.
      int span = iter % 3 == 0 ? 400 : 90;
      auto coord = [&] { return static_cast<int32_t>(rng() % static_cast<unsigned>(span)) - span / 3; };
      int32_t x0 = coord(), y0 = coord(), x1 = coord(), y1 = coord();
      // Every 7th line is vertical and every 11th horizontal; iteration 0 is both, a single point.
      if (iter % 7 == 0) x1 = x0;
      if (iter % 11 == 0) y1 = y0;
      uint32_t colour = rng();
      // before is kept to check that a second XOR line restores the picture.
      Pixels before = snapshot(work), want = before;
      expectLine(want, 56, mask, d.get(), x0, y0, x1, y1, colour, s);
      ASSERT_EQ(ddLine(d.get(), x0, y0, x1, y1, colour), 0);
      ASSERT_EQ(snapshot(work), want) << x0 << "," << y0 << " " << x1 << "," << y1;
      // A line must never write past the buffer's edges.
      ASSERT_TRUE(work.guardsIntact());
      // XORing the same value twice cancels (v ^ v = 0), but only if exactly the same pixels with
      // the same dash colours are hit again.
      if (s.rop == 7) {
        ASSERT_EQ(ddLine(d.get(), x0, y0, x1, y1, colour), 0);
        ASSERT_EQ(snapshot(work), before);
      }
    }
    EXPECT_TRUE(lockIsFree(d.get()));
  }
}

// Lines whose ends lie far outside: the closed form agrees with the stepping rule where both can
// run, and then checks lines of any length; the work follows the visible part (the longest lines
// would take minutes to step through).
TEST(DdLine, FarLinesDrawTheVisiblePart) {
  // The first loop compares the two reference methods with each other, before any display is
  // involved.
  std::mt19937 rng(31);
  for (int iter = 0; iter < 24; ++iter) {
    // x0 spans ±200000 and x1 is roughly its mirror, so each line crosses the clip region from far
    // away. Odd iterations swap the axes to make steep lines.
    int64_t x0 = static_cast<int64_t>(rng() % 400000) - 200000, y0 = static_cast<int64_t>(rng() % 300) - 150;
    int64_t x1 = -x0 + static_cast<int64_t>(rng() % 7), y1 = static_cast<int64_t>(rng() % 300) - 150;
    if (iter % 2) std::swap(x0, y0), std::swap(x1, y1);
    lineref::Clip c{3, 2, 50, 40};
    std::set<std::pair<int64_t, int64_t>> stepped, closed;
    // Each pixel is keyed by its column and by y * 1000 + k % 32, so both methods must agree on
    // the pixel and on which pattern bit it gets.
    lineref::stepLine(x0, y0, x1, y1, [&](int64_t x, int64_t y, int64_t k) {
      if (c.inside(x, y)) stepped.insert({x, y * 1000 + k % 32});
    });
    lineref::visiblePixels(x0, y0, x1, y1, c, [&](int64_t x, int64_t y, int64_t k) {
      closed.insert({x, y * 1000 + k % 32});
    });
    ASSERT_EQ(stepped, closed) << iter;
  }
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 56, 44);
  DevBuffer& work = d->work->buffer();
  // The ends reach the int32 extremes, so any step that computes a line's slope or length must
  // survive the full range.
  const int32_t big = INT32_MAX, small = INT32_MIN;
  struct End {
    int32_t x0, y0, x1, y1;
  } ends[] = {
      {small, small, big, big},       {small, big, big, small},    {big, 20, small, 21},
      {20, small, 21, big},           {small, -3, big, 60},        {-5, small + 1, 50, big},
      {small, 10, 30, 11},            {big - 3, big, 10, 10},      {0, 0, big, big / 2},
      {small, small, small + 1, big}, {big, big, big, small},
  };
  // 11 line pairs × 3 patterns × 3 origins gives 99 draws.
  for (const End& e : ends)
    for (uint32_t pattern : {0xFFFFFFFFu, 0xF0F0F0F0u, 0x12345678u})
      for (int32_t origin : {0, -7, 9}) {
        SCOPED_TRACE(std::to_string(e.x0) + "," + std::to_string(e.y0) + " " +
                     std::to_string(e.x1) + "," + std::to_string(e.y1));
        // The origin (o, -o) shifts the two axes in opposite directions, which pushes some ends
        // past INT32_MAX or below INT32_MIN in 64-bit arithmetic.
        ddSetOrigin(d.get(), origin, -origin, nullptr);
        ddSetClip(d.get(), 2, 3, 40, 30, nullptr);
        // Gap colour 5 with a plain copy, so both colours of a dash show.
        LineState s{pattern, 5, 13};
        apply(d.get(), s);
        // The two-argument scramble is seeded from the pattern and the origin, so each draw starts
        // from different contents.
        scramble(work, pattern ^ static_cast<uint32_t>(origin));
        Pixels want = snapshot(work);
        // far = true: only the clipped part is computed, through the closed form.
        expectLine(want, 56, 0xFF, d.get(), e.x0, e.y0, e.x1, e.y1, 0x33, s, true);
        ASSERT_EQ(ddLine(d.get(), e.x0, e.y0, e.x1, e.y1, 0x33), 0);
        ASSERT_EQ(snapshot(work), want);
        ASSERT_TRUE(work.guardsIntact());
      }
}

// A 32-bit work surface is left unchanged even by in-clip dashed lines.
TEST(DdLine, NothingOutsideTheClipOnDeepSurfacesOrWhileSuspended) {
  Rig rig(32);
  DdDisplayPtr deep = rig.init(DDSCL_NORMAL, 40, 30, 0);
  ASSERT_EQ(deep->workDepth, 32);
  ddSetLinePattern(deep.get(), 0xF0F0F0F0);
  Pixels before = snapshot(deep->work->buffer());
  // Both the slanting and the horizontal line return 0 while changing nothing.
  EXPECT_EQ(ddLine(deep.get(), 0, 0, 30, 20, 5), 0);
  EXPECT_EQ(ddLine(deep.get(), 0, 3, 30, 3, 5), 0);
  EXPECT_EQ(snapshot(deep->work->buffer()), before);

  Rig rig8(8);
  DdDisplayPtr d = rig8.init(DDSCL_NORMAL, 40, 30);
  // The clip covers 5..20 on both axes; the next three lines lie wholly outside it.
  ddSetClip(d.get(), 5, 5, 20, 20, nullptr);
  before = snapshot(d->work->buffer());
  // Counters are reset, so the final check covers only these four lines.
  rig8.screen->resetCounters();
  EXPECT_EQ(ddLine(d.get(), 0, 2, 39, 2, 5), 0);   // above the clip
  EXPECT_EQ(ddLine(d.get(), 0, 0, 39, 4, 5), 0);   // slanting, above
  EXPECT_EQ(ddLine(d.get(), 30, 6, 39, 29, 5), 0);  // right of it
  ddSuspend(d.get());
  // Suspended, even a line crossing the clip draws nothing.
  EXPECT_EQ(ddLine(d.get(), 0, 10, 39, 10, 5), 0);
  EXPECT_EQ(snapshot(d->work->buffer()), before);
  // Zero Blt and Lock calls: lines outside the clip and lines drawn while suspended never touch
  // the device.
  EXPECT_EQ(rig8.screen->calls(DevOp::Blt) + rig8.screen->calls(DevOp::Lock), 0u);
}

TEST(DibLine, ClippedLinesAndDegenerateFrames) {
  std::mt19937 rng(32);
  for (int iter = 0; iter < 200; ++iter) {
    // A negative height creates a top-down DIB, so both row orders are tested.
    bool topDown = iter % 2;
    DibPtr dib(dibCreate(37, topDown ? -23 : 23, 8, 0, 1));
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) *dibPixelPtr(dib.get(), nullptr, x, y) = static_cast<uint8_t>(rng());
    // The copy covers stride × 23 bytes, row padding included, so a stray write into padding fails
    // the comparison.
    std::vector<uint8_t> want(dibBits(dib.get()), dibBits(dib.get()) + dibStrideOf(dib.get()) * 23);
    // Coordinates run from -40 to 79 against a 37 × 23 bitmap, so most lines are clipped.
    auto coord = [&] { return static_cast<int32_t>(rng() % 120) - 40; };
    int32_t x0 = coord(), y0 = coord(), x1 = coord(), y1 = coord();
    if (iter % 5 == 0) y1 = y0;
    if (iter % 7 == 0) x1 = x0;
    // Every third line XORs; the others use mode 13, which the check below treats as a plain
    // write.
    int mode = iter % 3 == 0 ? DIB_MODE_XOR : 13;
    uint8_t colour = static_cast<uint8_t>(rng());
    lineref::stepLine(x0, y0, x1, y1, [&](int64_t x, int64_t y, int64_t) {
      if (x < 0 || y < 0 || x >= 37 || y >= 23) return;
      // The byte offset comes from dibPixelPtr, so the expected bytes follow the same row order as
      // the bitmap.
      uint8_t& p = want[static_cast<size_t>(dibPixelPtr(dib.get(), nullptr, x, y) - dibBits(dib.get()))];
      p = mode == DIB_MODE_XOR ? p ^ colour : colour;
    });
    dibLine(dib.get(), nullptr, x0, y0, x1, y1, colour, mode);
    ASSERT_EQ(std::vector<uint8_t>(dibBits(dib.get()), dibBits(dib.get()) + want.size()), want)
        << iter;
  }
  // Outlines in XOR on black: every border pixel exactly once, nothing else.
  struct Size {
    int32_t x, y, w, h;
  } sizes[] = {{4, 4, 0, 5},  {4, 4, 5, 0},  {4, 4, -1, 3}, {4, 4, 3, -2}, {4, 4, 1, 1},
               {4, 4, 1, 6},  {4, 4, 6, 1},  {4, 4, 2, 2},  {4, 4, 2, 5},  {4, 4, 5, 2},
               {4, 4, 3, 3},  {4, 4, 7, 5},  {-2, -1, 6, 4}, {14, 10, 9, 9}};
  for (const Size& s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " at " + std::to_string(s.x));
    DibPtr dib(dibCreate(18, 14, 8, 0, 1));
    // XOR on a zeroed bitmap shows double drawing: a corner drawn twice reads 0 instead of 0x5A.
    dibFrame(dib.get(), nullptr, s.x, s.y, s.w, s.h, 0x5A, DIB_MODE_XOR);
    for (int y = 0; y < 14; ++y)
      for (int x = 0; x < 18; ++x) {
        // A zero or negative width or height draws nothing. Frames at (-2, -1) and (14, 10) are
        // partly outside and must be clipped, not wrapped.
        bool inside = s.w > 0 && s.h > 0 && x >= s.x && x < s.x + s.w && y >= s.y && y < s.y + s.h;
        bool border = inside && (x == s.x || x == s.x + s.w - 1 || y == s.y || y == s.y + s.h - 1);
        ASSERT_EQ(imgGetPixel8(dib.get(), x, y), border ? 0x5A : 0) << x << "," << y;
      }
  }
  DibPtr deep(dibCreate(8, 8, 16, 3, 1));
  dibLine(deep.get(), nullptr, 0, 0, 5, 5, 1, 13);  // other depths raise (nothing linked: returns)
}

}  // namespace
