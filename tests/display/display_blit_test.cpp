// Blits, fills, moves, raw pixels, locks, device contexts and the retry rules, on displays over
// the memory device with scripted answers.
#include <functional>

#include "platform/bytes.h"
#include "tests/display/display_fixture.h"

namespace {

using namespace ddtest;

// Short names for the device answers that the scripted sequences below feed to the memory device.
constexpr HResult BUSY = DDERR_SURFACEBUSY, LOCKED = DDERR_LOCKEDSURFACES,
                  LOST = DDERR_SURFACELOST, WRONG = DDERR_WRONGMODE,
                  DRAWING = DDERR_WASSTILLDRAWING;

// One drawing call under test: the device operation it ends in, the surface that operation
// targets, whether it needs the flip-chain display, and the call itself.
struct Op {
  const char* name;
  DevOp devOp;
  DevTarget target;
  bool flipChain;
  std::function<int(DdDisplay*)> run;
};

// "flip" and "present" both call ddFlip: on the flip-chain display it reaches Flip on the primary
// surface, on the plain display a Blt to it, as the tries counted below show.
std::vector<Op> blitOps() {
  return {
      {"fill", DevOp::Blt, DevTarget::offscreen(), false,
       [](DdDisplay* d) { return ddFillRect(d, 1, 1, 10, 10, 5); }},
      {"clear", DevOp::Blt, DevTarget::offscreen(), false,
       [](DdDisplay* d) { return ddClear(d, 5); }},
      {"move", DevOp::Blt, DevTarget::offscreen(), false,
       [](DdDisplay* d) { return ddCopyRect(d, 20, 15, 0, 0, 10, 10); }},
      {"flip", DevOp::Flip, DevTarget::primary(), true,
       [](DdDisplay* d) { return ddFlip(d, 0, 0); }},
      {"present", DevOp::Blt, DevTarget::primary(), false,
       [](DdDisplay* d) { return ddFlip(d, 0, 0); }},
      {"present rectangle", DevOp::Blt, DevTarget::primary(), false,
       [](DdDisplay* d) { return ddPresentRect(d, 0, 0, 2, 2, 5, 5); }},
  };
}

// The flip-chain display is set up with DD_MODE_FLIPREQ and a 640 x 480 size; the other is a
// serialized 40 x 30 window, so the display's lock can be checked.
DdDisplayPtr displayFor(Rig& rig, bool flipChain) {
  return flipChain ? rig.init(DD_MODE_FLIPREQ, 40, 30, 8, nullptr, 0, 0, 640, 480)
                   : rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30);
}

// Trace of the rule: a busy or locked first answer sleeps once and tries again; a lost one
// restores without sleeping and tries again; the second answer is the last, with a busy one taken
// as 0 and a lost one restored and returned; WRONG and DRAWING come back at once.
TEST(DdRetry, ResultSequencesOfBlitsAndFlips) {
  struct Seq {
    std::vector<HResult> answers;
    uint64_t tries, restores, sleeps;
    int result;
  } seqs[] = {
      {{}, 1, 0, 0, 0},
      {{BUSY}, 2, 0, 1, 0},
      {{LOCKED, LOCKED}, 2, 0, 1, 0},
      {{LOST}, 2, 1, 0, 0},
      {{LOST, LOST}, 2, 2, 0, LOST},
      {{BUSY, LOST}, 2, 1, 1, LOST},
      {{LOST, BUSY}, 2, 1, 0, 0},
      {{WRONG}, 1, 0, 0, WRONG},
      {{DRAWING}, 1, 0, 0, DRAWING},
  };
  // Each operation meets each sequence on a fresh rig, so no scripted answer or counter leaks into
  // the next case.
  for (const Op& op : blitOps())
    for (const Seq& s : seqs) {
      SCOPED_TRACE(std::string(op.name) + " " + std::to_string(s.answers.size()) + " answers, first " +
                   std::to_string(s.answers.empty() ? 0 : s.answers[0]));
      Rig rig(8);
      DdDisplayPtr d = displayFor(rig, op.flipChain);
      // Counters are reset after setup so that only the calls made by the operation itself are
      // counted.
      rig.screen->resetCounters();
      rig.screen->plan().script(op.devOp, op.target, s.answers);
      EXPECT_EQ(op.run(d.get()), s.result);
      EXPECT_EQ(rig.screen->calls(op.devOp), s.tries);
      EXPECT_EQ(restoreRuns(d.get()), s.restores);
      EXPECT_EQ(rig.screen->clock().sleeps, s.sleeps);
      // Even the failing sequences must leave the display's lock released.
      EXPECT_TRUE(lockIsFree(d.get()));
    }
}

// Locks differ from blits: a LOCKED answer on the retry is returned, and a lost answer after a
// busy one (or a busy one after a lost one) earns a third try, as {BUSY, LOST} gives 3 locks, 1
// restore, 1 sleep and 0.
TEST(DdRetry, ResultSequencesOfLocks) {
  // ddLock answers what the lock rule leaves (busy included); ddPutPixels drops busy locks.
  struct Seq {
    std::vector<HResult> answers;
    uint64_t locks, restores, sleeps;
    int result;
  } seqs[] = {
      {{}, 1, 0, 0, 0},
      {{BUSY}, 2, 0, 1, 0},
      {{BUSY, LOCKED}, 2, 0, 1, LOCKED},
      {{LOST}, 2, 1, 0, 0},
      {{LOST, LOST}, 2, 2, 0, LOST},
      {{BUSY, LOST}, 3, 1, 1, 0},
      {{LOST, BUSY}, 3, 1, 1, 0},
      {{WRONG}, 1, 0, 0, WRONG},
      {{DRAWING}, 1, 0, 0, DRAWING},
  };
  // A zeroed 4 x 4 source for ddPutPixels, with a pitch of 4.
  uint8_t pixels[4 * 4] = {};
  for (bool put : {false, true})
    for (const Seq& s : seqs) {
      SCOPED_TRACE(std::string(put ? "put " : "lock ") + std::to_string(s.answers.size()));
      Rig rig(8);
      DdDisplayPtr d = displayFor(rig, false);
      rig.screen->resetCounters();
      rig.screen->plan().script(DevOp::Lock, DevTarget::offscreen(), s.answers);
      // ddPutPixels reports 0 where ddLock would report a busy answer, and passes any other answer
      // through.
      if (put) {
        EXPECT_EQ(ddPutPixels(d.get(), 0, 0, pixels, 4, 0, 0, 4, 4), ddBusy(s.result) ? 0 : s.result);
      } else {
        int r = ddLock(d.get());
        EXPECT_EQ(r, s.result);
        // The bits pointer is set and the display's lock kept only when the lock succeeded;
        // ddUnlock then returns both.
        EXPECT_EQ(d->lockedBits != nullptr, r == 0);
        EXPECT_EQ(lockIsFree(d.get()), r != 0);
        ddUnlock(d.get());
      }
      // Whichever call was made, afterwards no bits, no pitch, no display lock and no surface lock
      // remain.
      EXPECT_EQ(rig.screen->calls(DevOp::Lock), s.locks);
      EXPECT_EQ(restoreRuns(d.get()), s.restores);
      EXPECT_EQ(rig.screen->clock().sleeps, s.sleeps);
      EXPECT_EQ(d->lockedBits, nullptr);
      EXPECT_EQ(d->lockedPitch, 0);
      EXPECT_TRUE(lockIsFree(d.get()));
      EXPECT_FALSE(d->work->isLocked());
    }
}

// A suspended display reports success for every drawing call without reaching the device, while
// ddLock reports BUSY and hands out no bits.
TEST(DdRetry, ASuspendedDisplayDrawsNothingAndItsLocksAreBusy) {
  uint8_t pixels[16] = {};
  for (const Op& op : blitOps()) {
    SCOPED_TRACE(op.name);
    Rig rig(8);
    DdDisplayPtr d = displayFor(rig, op.flipChain);
    ddSuspend(d.get());
    rig.screen->resetCounters();
    // 0 comes back although the device saw no call of the operation's kind.
    EXPECT_EQ(op.run(d.get()), 0);
    EXPECT_EQ(rig.screen->calls(op.devOp), 0u);
  }
  Rig rig(8);
  DdDisplayPtr d = displayFor(rig, false);
  ddSuspend(d.get());
  rig.screen->resetCounters();
  EXPECT_EQ(ddLock(d.get()), BUSY);
  EXPECT_EQ(d->lockedBits, nullptr);
  // ddPutPixels turns the busy lock into 0 without calling Lock on the device.
  EXPECT_EQ(ddPutPixels(d.get(), 0, 0, pixels, 4, 0, 0, 4, 4), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 0u);
  EXPECT_TRUE(lockIsFree(d.get()));
  // While drawing is kept on, fills and locks work; presents still skip.
  d->state |= DD_STATE_KEEPDRAWING;
  EXPECT_EQ(ddFillRect(d.get(), 0, 0, 1, 1, 3), 0);
  EXPECT_EQ(d->work->buffer().pixel(0, 0), 3u);
  ASSERT_EQ(ddLock(d.get()), 0);
  ddUnlock(d.get());
  EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
  // The single Blt counted is the fill's; the ddFlip above added none.
  EXPECT_EQ(rig.screen->calls(DevOp::Blt), 1u);
}

// Setting a mode directly on the device leaves the display's surfaces lost; the next fill replaces
// the work and spare surfaces with new ones of the same size and depth and draws into the new work
// surface.
TEST(DdRetry, SurfacesMadeUnderAnotherModeAreRecreated) {
  Rig rig(8);
  DdDisplayPtr d = displayFor(rig, false);
  ASSERT_EQ(ddSurfCreate(d.get(), &d->spare, 40, 30, -1, 0), DD_OK);
  uint32_t work = d->work->id(), spare = d->spare->id();
  ASSERT_EQ(rig.screen->setMode({640, 480, 8}), DD_OK);
  EXPECT_TRUE(d->work->isLost());
  EXPECT_EQ(ddFillRect(d.get(), 0, 0, 4, 4, 7), 0);
  EXPECT_NE(d->work->id(), work);
  EXPECT_NE(d->spare->id(), spare);
  EXPECT_EQ(d->work->width(), 40);
  EXPECT_EQ(d->work->format().bits, 8);
  EXPECT_EQ(d->work->buffer().pixel(3, 3), 7u);
  EXPECT_TRUE(d->state & DD_STATE_HWBLT);
  // The primary surface of the old mode stays lost: presents fail until the mode is set again.
  EXPECT_EQ(ddFlip(d.get(), 0, 0), LOST);
  // Setting the mode through the display again makes presents work.
  ASSERT_EQ(ddSetMode(d.get(), DDSCL_NORMAL, 0, 0, 8, 40, 30, nullptr, 0, 0), 0);
  EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
  EXPECT_EQ(rig.screen->liveSurfaces(), 2u);
}

// With a clip of x 5..14 and y 6..13, a zero width and height fill exactly that area.
TEST(DdFill, OriginClipAndWholeSurface) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  auto at = [&](int x, int y) { return d->work->buffer().pixel(x, y); };
  // The previous clip is the whole surface, hence its width of 40.
  DibRect previous;
  ddSetClip(d.get(), 5, 6, 10, 8, &previous);
  EXPECT_EQ(previous.w, 40);
  // A zero size fills the whole clip rectangle.
  ASSERT_EQ(ddFillRect(d.get(), 0, 0, 0, 0, 9), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(at(x, y), (x >= 5 && x < 15 && y >= 6 && y < 14) ? 9u : 0u) << x << "," << y;
  // Outside the clip rectangle: nothing, not even a blit.
  rig.screen->resetCounters();
  // A rectangle wholly outside the clip returns 0 without any blit.
  EXPECT_EQ(ddFillRect(d.get(), 20, 0, 5, 5, 1), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::Blt), 0u);
  // The origin moves the rectangle; the clip cuts it.
  ddSetOrigin(d.get(), 10, 10, nullptr);
  // With the origin at (10, 10) the fill covers 10..19 on both axes, and the clip leaves x 10..14
  // and y 10..13, as the four probes check.
  ASSERT_EQ(ddFillRect(d.get(), 0, 0, 10, 10, 2), 0);
  EXPECT_EQ(at(10, 10), 2u);
  EXPECT_EQ(at(14, 13), 2u);
  EXPECT_EQ(at(15, 13), 0u);
  EXPECT_EQ(at(14, 14), 0u);
  // Clearing takes neither origin nor clip.
  ASSERT_EQ(ddClear(d.get(), 4), 0);
  // The clear sets all 40 x 30 pixels.
  EXPECT_EQ(snapshot(d->work->buffer()), Pixels(40 * 30, 4));
  // Coordinates near the ends of the range do not wrap.
  EXPECT_EQ(ddFillRect(d.get(), INT32_MAX - 3, INT32_MAX - 3, INT32_MAX, INT32_MAX, 1), 0);
  EXPECT_EQ(snapshot(d->work->buffer()), Pixels(40 * 30, 4));
  EXPECT_TRUE(d->work->guardsIntact());
}

// A rectangle is cut to the surface: (-5, -5, 10, 10) keeps (0, 0, 5, 5), and the clip region
// holds the same rectangle.
TEST(DdSetClip, RectangleRegionAndReset) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  ddSetClip(d.get(), -5, -5, 10, 10, nullptr);
  EXPECT_EQ(d->clip, (DdRect{0, 0, 5, 5}));
  ASSERT_TRUE(d->clipRegion);
  EXPECT_EQ(d->clipRegion->rect, d->clip);
  // A rectangle wholly off the surface leaves an empty clip.
  ddSetClip(d.get(), 100, 100, 5, 5, nullptr);
  EXPECT_EQ(d->clip, (DdRect{}));
  DibRect previous;
  // A negative width resets the clip to the whole surface, drops the region, and reports the empty
  // clip that stood before.
  ddSetClip(d.get(), 3, 3, -1, 5, &previous);
  EXPECT_EQ(d->clip, (DdRect{0, 0, 40, 30}));
  EXPECT_FALSE(d->clipRegion);
  EXPECT_EQ(previous.x, 0);
  EXPECT_EQ(previous.w, 0);
  ddSetClip(d.get(), 2, 2, 5, 5, nullptr);
  // A rectangle equal to the whole surface also drops the region.
  ddSetClip(d.get(), 0, 0, 40, 30, &previous);
  EXPECT_FALSE(d->clipRegion);
  EXPECT_EQ(previous.x, 2);
  EXPECT_EQ(previous.h, 5);
}

// With DD_STATE_SOFTMOVE, overlapping moves whose target is not above the source are done in
// software under one lock; upward moves and moves without overlap use a single device blit.
TEST(DdCopyRect, SoftwareMovesDownwardsAndBlitsOtherwise) {
  Rig rig(16);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 16);
  d->state |= DD_STATE_SOFTMOVE;
  struct Move {
    int dx, dy, sx, sy, w, h;
    bool software;
  } moves[] = {
      {5, 5, 0, 0, 10, 10, true},     // down and right
      {3, 0, 0, 0, 10, 10, true},     // same rows, to the right
      {0, -5, 0, 0, 10, 10, false},   // off the top: cut, and upwards
      {-4, 2, 0, 0, 10, 10, true},    // down and left
      {0, 20, 0, 0, 10, 10, false},   // no overlap
      {33, 27, 35, 25, 10, 10, true},  // the source cut at the surface's corner
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
    // Scrambling the buffer first makes any misplaced pixel show in the comparison.
    scramble(d->work->buffer(), 3, 0xFFFF);
    Pixels before = snapshot(d->work->buffer()), want = before;
    // The expected picture takes every source pixel from the snapshot before the move, so an
    // overlapping move must act as if it read the whole source first.
    for (int y = 0; y < m.h; ++y)
      for (int x = 0; x < m.w; ++x) {
        // Sources and targets are cut to the 40 x 30 surface; the negative-source test is not
        // needed because no source in the table is negative.
        int sx = m.sx + x, sy = m.sy + y, tx = m.dx + x, ty = m.dy + y;
        if (sx < 40 && sy < 30 && tx >= 0 && ty >= 0 && tx < 40 && ty < 30)
          want[static_cast<size_t>(ty * 40 + tx)] = before[static_cast<size_t>(sy * 40 + sx)];
      }
    rig.screen->resetCounters();
    ASSERT_EQ(ddCopyRect(d.get(), m.dx, m.dy, m.sx, m.sy, m.w, m.h), 0);
    EXPECT_EQ(snapshot(d->work->buffer()), want);
    EXPECT_EQ(rig.screen->calls(DevOp::Lock), m.software ? 1u : 0u);
    EXPECT_EQ(rig.screen->calls(DevOp::Blt), m.software ? 0u : 1u);
  }
  // Nothing to move.
  rig.screen->resetCounters();
  // A source starting at x 40 lies past the right edge, and a zero width moves nothing; neither
  // reaches the device.
  EXPECT_EQ(ddCopyRect(d.get(), 0, 0, 40, 0, 5, 5), 0);
  EXPECT_EQ(ddCopyRect(d.get(), 0, 0, 0, 0, 0, 5), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::Blt), 0u);
  // A busy lock drops the software move.
  rig.screen->plan().script(DevOp::Lock, DevTarget::any(), {BUSY, BUSY});
  EXPECT_EQ(ddCopyRect(d.get(), 5, 5, 0, 0, 10, 10), 0);
  EXPECT_TRUE(d->work->guardsIntact());
}

// The origin applies but the 2 x 2 clip does not: x 34 plus origin 1 puts the first column at 35,
// which is why nothing lands at column 34.
TEST(DdPutPixels, CutToTheBufferAndTheSurfaceNotTheClip) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  std::vector<uint8_t> buffer(16 * 8);
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i + 1);
  ddSetClip(d.get(), 0, 0, 2, 2, nullptr);
  ddSetOrigin(d.get(), 1, 0, nullptr);
  // Columns 4..23 of rows 2..4 asked for: the buffer holds columns up to 15; at (34, -1) the
  // surface keeps columns 35..39 and rows 0..1 (buffer rows 3 and 4).
  ASSERT_EQ(ddPutPixels(d.get(), 34, -1, buffer.data(), 16, 4, 2, 20, 3), 0);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      uint32_t want = 0;
      if (x >= 35 && y < 2) want = buffer[static_cast<size_t>((3 + y) * 16 + 4 + (x - 35))];
      ASSERT_EQ(d->work->buffer().pixel(x, y), want) << x << "," << y;
    }
  // Source row 16 lies past the buffer's 8 rows, so nothing is drawn and 0 is returned.
  EXPECT_EQ(ddPutPixels(d.get(), 0, 0, buffer.data(), 16, 16, 0, 4, 4), 0);  // beyond the rows
  EXPECT_TRUE(d->work->guardsIntact());
}

// A key of 200 sets both ends of the colour key to 200; -1 asks for no key.
TEST(DdSurfCreate, OffscreenWithAColourKey) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  std::shared_ptr<DevSurface> s;
  ASSERT_EQ(ddSurfCreate(d.get(), &s, 12, 10, 200, DDSCAPS_SYSTEMMEMORY), DD_OK);
  EXPECT_EQ(s->caps() & (DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY),
            DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
  uint32_t low, high;
  EXPECT_TRUE(s->colorKey(&low, &high));
  EXPECT_EQ(low, 200u);
  EXPECT_EQ(high, 200u);
  ASSERT_EQ(ddSurfCreate(d.get(), &s, 12, 10, -1, 0), DD_OK);
  EXPECT_FALSE(s->colorKey(&low, &high));
  // A key that cannot be set gives no surface.
  rig.screen->plan().script(DevOp::SetColorKey, DevTarget::any(), {DDERR_GENERIC});
  // When setting the key fails, the call returns that failure and the caller's pointer is left
  // empty.
  EXPECT_EQ(ddSurfCreate(d.get(), &s, 12, 10, 1, 0), DDERR_GENERIC);
  EXPECT_FALSE(s);
  // Texture caps are refused with DDERR_INVALIDCAPS.
  EXPECT_EQ(ddSurfCreate(d.get(), &s, 12, 10, -1, DDSCAPS_TEXTURE), DDERR_INVALIDCAPS);
  EXPECT_EQ(rig.screen->liveSurfaces(), 2u);
}

// The DC carries the display's palette, the display keeps the address of the caller's DC variable,
// and the display's lock is held until the DC is released.
TEST(DdGetDC, PaletteOriginAndClipRegionAndTheLockUntilRelease) {
  Rig rig(8);
  auto ramp = rampEntries();
  DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30, 8, entriesOf(ramp), 0, 256);
  ddSetOrigin(d.get(), 7, 3, nullptr);
  ddSetClip(d.get(), 0, 0, 8, 30, nullptr);
  DevDC* dc = nullptr;
  ASSERT_EQ(ddGetDC(d.get(), &dc), 0);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(dc->palette(), d->dcPalette);
  EXPECT_EQ(d->dcOut, &dc);
  EXPECT_TRUE(d->holdsDc());
  EXPECT_FALSE(lockIsFree(d.get()));
  // A 2 x 2 picture at logical (0, 0) lands at the origin; the region keeps column 7 only.
  uint8_t info[40 + 512] = {};
  putU32(info, 40);
  putI32(info + 4, 2);
  putI32(info + 8, -2);
  putU16(info + 12, 1);
  putU16(info + 14, 8);
  for (int i = 0; i < 256; ++i) putU16(info + 40 + 2 * i, static_cast<uint16_t>(i));
  // Each row is padded to 4 bytes: row 0 holds 11, 12 and row 1 holds 13, 14.
  uint8_t bits[8] = {11, 12, 0, 0, 13, 14, 0, 0};
  EXPECT_EQ(dc->setDIBitsToDevice(0, 0, 2, 2, 0, 0, 0, 2, bits, info, DIB_PAL_COLORS), 2);
  ASSERT_EQ(ddReleaseDC(d.get(), dc), 0);
  EXPECT_FALSE(d->holdsDc());
  EXPECT_TRUE(lockIsFree(d.get()));
  // Origin (7, 3) places the picture at x 7..8, y 3..4; the clip region ends at x 7, so column 8
  // stays 0.
  EXPECT_EQ(d->work->buffer().pixel(7, 3), 11u);
  EXPECT_EQ(d->work->buffer().pixel(7, 4), 13u);
  EXPECT_EQ(d->work->buffer().pixel(8, 3), 0u);
  // Releasing when no DC is out, or releasing null, returns 0.
  EXPECT_EQ(ddReleaseDC(d.get(), dc), 0);  // nothing out any more
  EXPECT_EQ(ddReleaseDC(d.get(), nullptr), 0);
}

TEST(DdGetDC, RetriesAndEveryFailureReleasesTheLock) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30);
  // A non-null start value shows that the failed call clears the caller's pointer.
  DevDC* dc = reinterpret_cast<DevDC*>(1);
  // A surface still drawing 40,000 times: the answer stands.
  rig.screen->resetCounters();
  // The final true keeps answering DRAWING, so 40000 calls are the limit of the wait.
  rig.screen->plan().script(DevOp::GetDC, DevTarget::any(), {DRAWING}, true);
  EXPECT_EQ(ddGetDC(d.get(), &dc), DRAWING);
  EXPECT_EQ(rig.screen->calls(DevOp::GetDC), 40000u);
  EXPECT_EQ(dc, nullptr);
  EXPECT_FALSE(d->holdsDc());
  EXPECT_TRUE(lockIsFree(d.get()));
  // Lost surfaces are restored; 39,999 answers of still drawing are waited out.
  rig.screen->plan().clear();
  rig.screen->resetCounters();
  // The 39,999 scripted answers stay one under that limit; the LOST among them costs one restore,
  // and the call after the script succeeds.
  std::vector<HResult> answers(39999, DRAWING);
  answers[5] = LOST;
  rig.screen->plan().script(DevOp::GetDC, DevTarget::any(), answers);
  ASSERT_EQ(ddGetDC(d.get(), &dc), 0);
  EXPECT_EQ(restoreRuns(d.get()), 1u);
  // Giving it back follows the same rule; a final failure still releases the lock.
  rig.screen->plan().script(DevOp::ReleaseDC, DevTarget::any(), {DRAWING, LOST, WRONG});
  // Of DRAWING, LOST and WRONG, the last is returned; the display still gives up the DC and its
  // lock.
  EXPECT_EQ(ddReleaseDC(d.get(), dc), WRONG);
  EXPECT_FALSE(d->holdsDc());
  EXPECT_TRUE(lockIsFree(d.get()));
  // The failed release left the DC with the surface, so releasing it there directly succeeds.
  EXPECT_EQ(d->work->releaseDC(dc), DD_OK);  // the surface still had it
  // No work surface: -81, and the lock is not kept.
  DdDisplay* raw = nullptr;
  // A display that is only opened has no work surface and no mode flags; serialize is set by hand
  // so the lock can be checked.
  ASSERT_EQ(ddOpen(&raw, rig.window, nullptr), 0);
  DdDisplayPtr bare(raw);
  bare->modeFlags = DD_MODE_SERIALIZE;
  EXPECT_EQ(ddGetDC(bare.get(), &dc), ERR_NOTMAPPED);
  EXPECT_EQ(dc, nullptr);
  EXPECT_TRUE(lockIsFree(bare.get()));
}

// DdLocked locks the work surface for its scope, exposing row 0 and the buffer's pitch, and holds
// the display's lock until the scope ends.
TEST(DdLock, HoldsTheDisplaysLockUntilUnlocked) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30);
  {
    DdLocked locked(d.get());
    ASSERT_EQ(locked.result(), 0);
    EXPECT_EQ(locked.bits(), d->work->buffer().row(0));
    EXPECT_EQ(locked.pitch(), d->work->buffer().pitch());
    EXPECT_FALSE(lockIsFree(d.get()));
    // The lock is re-entrant: operations holding it may draw.
    EXPECT_EQ(ddFillRect(d.get(), 0, 0, 1, 1, 1), 0);  // busy surface: dropped
  }
  EXPECT_TRUE(lockIsFree(d.get()));
  EXPECT_EQ(d->lockedBits, nullptr);
  // A second unlock with nothing locked leaves the surface unlocked.
  ddUnlock(d.get());  // nothing locked: nothing happens
  EXPECT_FALSE(d->work->isLocked());
}

}  // namespace
