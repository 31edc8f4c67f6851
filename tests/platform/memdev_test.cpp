// The memory display device against per-pixel references: blits, locks, lost surfaces, modes,
// clip lists, flips, the fault plan, and DIB output and capture through device contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/bytes.h"
#include "platform/memdev.h"

namespace {

using namespace kv;

// Builds a screen of the given mode with full driver caps by default; a test that needs less video
// memory passes its own DevCaps.
std::shared_ptr<DevScreen> screenOf(int bits, int32_t w = 64, int32_t h = 48,
                                    DevCaps caps = devCapsFull()) {
  DevScreenSpec spec;
  spec.mode = {w, h, bits};
  spec.driver = caps;
  return DevScreen::create(spec);
}

// The screen is registered under a fixed GUID only for the devCreateDraw call and unregistered
// right after, so every call can reuse the same GUID; the flip test gets two draw objects on one
// screen this way. It uses EXPECT_EQ rather than ASSERT_EQ because gtest's fatal assertions can
// only be used in functions that return void.
std::shared_ptr<DevDraw> drawOn(const std::shared_ptr<DevScreen>& screen) {
  DevGuid guid;
  guid.bytes[0] = 0x5A;
  devRegisterScreen(guid, screen);
  std::shared_ptr<DevDraw> draw;
  EXPECT_EQ(devCreateDraw(&guid, &draw), DD_OK);
  devUnregisterScreen(guid);
  return draw;
}

// When bits is 0, hasFormat stays unset and the surface takes the device's default format. Extra
// caps such as DDSCAPS_SYSTEMMEMORY are OR'd onto DDSCAPS_OFFSCREENPLAIN. It uses EXPECT_EQ for
// the same void-return reason as drawOn.
std::shared_ptr<DevSurface> offscreen(DevDraw& draw, int32_t w, int32_t h, int bits = 0,
                                      uint32_t caps = 0) {
  DevSurfaceDesc desc;
  desc.caps = DDSCAPS_OFFSCREENPLAIN | caps;
  desc.width = w;
  desc.height = h;
  if (bits != 0) {
    desc.hasFormat = true;
    desc.format = devFormatOf(bits);
  }
  std::shared_ptr<DevSurface> s;
  EXPECT_EQ(draw.createSurface(desc, &s), DD_OK);
  return s;
}

using Pixels = std::vector<uint32_t>;

// Row-major, indexed y * width + x, the layout referenceCopy indexes with dstW and srcW.
Pixels snapshot(const DevBuffer& b) {
  Pixels p;
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x) p.push_back(b.pixel(x, y));
  return p;
}

// The result depends only on the seed, since std::mt19937 is fully specified. The mask keeps
// values to bits the format defines: the low f.bits bits for indexed formats, else the union of
// the red, green and blue masks, so no other bits are ever set.
void scramble(DevBuffer& b, unsigned seed) {
  std::mt19937 rng(seed);
  const DevFormat& f = b.format();
  uint32_t mask = f.indexed() ? (1u << f.bits) - 1 : f.red | f.green | f.blue;
  for (int32_t y = 0; y < b.height(); ++y)
    for (int32_t x = 0; x < b.width(); ++x) b.setPixel(x, y, rng() & mask);
}

// Per-pixel reference of a copy: source rectangle scaled nearest onto the destination rectangle.
Pixels referenceCopy(const Pixels& dstBefore, int32_t dstW, const Pixels& src, int32_t srcW,
                     const DevRect& d, const DevRect& s, int64_t key = -1) {
  Pixels out = dstBefore;
  for (int32_t y = d.top; y < d.bottom; ++y)
    for (int32_t x = d.left; x < d.right; ++x) {
      // The nearest source column is the offset scaled by source width over destination width and
      // truncated, computed in 64 bits so the product cannot overflow. For "stretch up" (dst width
      // 37, src 5..17, width 12), x = 36 gives 5 + 36 * 12 / 37 = 5 + 11 = 16, the last source
      // column.
      int32_t sx = s.left + static_cast<int32_t>(int64_t{x - d.left} * s.width() / d.width());
      int32_t sy = s.top + static_cast<int32_t>(int64_t{y - d.top} * s.height() / d.height());
      uint32_t v = src[static_cast<size_t>(sy * srcW + sx)];
      // A key of -1 means unkeyed; otherwise a source pixel equal to the key leaves the
      // destination pixel as it was.
      if (key >= 0 && v == static_cast<uint32_t>(key)) continue;
      out[static_cast<size_t>(y * dstW + x)] = v;
    }
  return out;
}

TEST(MemDevice, BlitTable) {
  for (int bits : {8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    auto screen = screenOf(bits);
    auto draw = drawOn(screen);
    auto a = offscreen(*draw, 40, 30), b = offscreen(*draw, 40, 30);
    // Fill colours are cut to the pixel width, and 32 bits is a special case because shifting 1u
    // by 32 is undefined in C++. For example, a 0xA5C3E1F7 fill on an 8-bit surface writes 0xF7.
    uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    struct Case {
      const char* name;
      DevRect dst, src;
      bool keyed;
    } copies[] = {
        {"plain", {3, 4, 13, 10}, {20, 10, 30, 16}, false},
        {"keyed", {0, 0, 40, 30}, {0, 0, 40, 30}, true},
        {"stretch up", {0, 0, 37, 29}, {5, 5, 17, 15}, false},
        {"shrink", {10, 10, 17, 13}, {0, 0, 40, 30}, false},
    };
    for (const Case& c : copies) {
      SCOPED_TRACE(c.name);
      // Both surfaces are rescrambled with fixed seeds before each case, so no case depends on the
      // result of an earlier one.
      scramble(a->buffer(), 1);
      scramble(b->buffer(), 2);
      // The key is read from the source picture, so at least one pixel is sure to match it. It is
      // set for every case, but only the keyed case passes DDBLT_KEYSRC.
      uint32_t key = b->buffer().pixel(7, 7);
      ASSERT_EQ(b->setColorKey(DDCKEY_SRCBLT, key, key), DD_OK);
      Pixels want = referenceCopy(snapshot(a->buffer()), 40, snapshot(b->buffer()), 40, c.dst,
                                  c.src, c.keyed ? int64_t{key} : -1);
      ASSERT_EQ(a->blt(&c.dst, b.get(), &c.src, DDBLT_WAIT | (c.keyed ? DDBLT_KEYSRC : 0), nullptr),
                DD_OK);
      EXPECT_EQ(snapshot(a->buffer()), want);
    }
    // Fills: plain into a rectangle, and XOR twice gives the picture back.
    scramble(a->buffer(), 3);
    Pixels before = snapshot(a->buffer());
    DevBltFx fx;
    fx.fillColor = 0xA5C3E1F7;
    DevRect r{5, 6, 33, 21};
    // A plain colour fill takes no source; only r is written, with fillColor & mask.
    ASSERT_EQ(a->blt(&r, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
    Pixels filled = before;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        filled[static_cast<size_t>(y * 40 + x)] = fx.fillColor & mask;
    EXPECT_EQ(snapshot(a->buffer()), filled);
    // PATINVERT with the same fill colour XORs it in. The rectangle already holds fillColor &
    // mask, so one pass zeroes it (checked at its corner (5, 6)) and a second pass restores
    // filled.
    fx.rop = ROP_PATINVERT;
    ASSERT_EQ(a->blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ROP, &fx), DD_OK);
    EXPECT_EQ(a->buffer().pixel(5, 6), 0u);
    ASSERT_EQ(a->blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_ROP, &fx), DD_OK);
    EXPECT_EQ(snapshot(a->buffer()), filled);
    // Rectangles outside a surface, empty ones and other formats are refused, nothing written.
    Pixels now = snapshot(a->buffer());
    // outside ends at column 41 on a 40-wide surface, negative starts at -1, and empty has left ==
    // right. Every refused call must leave the picture exactly as captured in now.
    DevRect outside{30, 20, 41, 25}, negative{-1, 0, 5, 5}, empty{5, 5, 5, 9};
    EXPECT_EQ(a->blt(&outside, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
    // Here both the destination and the source rectangle are bad.
    EXPECT_EQ(a->blt(&negative, b.get(), &empty, 0, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->blt(&r, b.get(), &outside, 0, nullptr), DDERR_INVALIDRECT);
    EXPECT_EQ(a->blt(&empty, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_INVALIDRECT);
    // Picks a depth other than the screen's: 8 maps to 16, everything else to 8, so the two
    // formats always differ.
    auto other = offscreen(*draw, 40, 30, bits == 8 ? 16 : 8);
    EXPECT_EQ(a->blt(nullptr, other.get(), nullptr, 0, nullptr), DDERR_INVALIDPIXELFORMAT);
    EXPECT_EQ(snapshot(a->buffer()), now);
    EXPECT_TRUE(a->guardsIntact());
    EXPECT_TRUE(b->guardsIntact());
  }
}

TEST(MemDevice, OverlappingSelfCopiesInEightDirections) {
  // Naive copies (rows top-down, pixels left to right) only come out right when the destination
  // lies above the source, or on its rows to its left.
  struct Dir {
    const char* name;
    int dx, dy;
    bool naiveRight;
  } dirs[] = {{"N", 0, -3, true},  {"NE", 3, -3, true}, {"E", 3, 0, false}, {"SE", 3, 3, false},
              {"S", 0, 3, false},  {"SW", -3, 3, false}, {"W", -3, 0, true}, {"NW", -3, -3, true}};
  for (int bits : {8, 16, 32}) {
    auto screen = screenOf(bits);
    auto draw = drawOn(screen);
    auto s = offscreen(*draw, 32, 32);
    for (bool naive : {false, true}) {
      // naiveSelfCopy switches the device to the naive copy order. With it false, every direction
      // must come out right.
      screen->plan().naiveSelfCopy = naive;
      for (const Dir& d : dirs) {
        SCOPED_TRACE(std::string(d.name) + (naive ? " naive " : " safe ") + std::to_string(bits));
        scramble(s->buffer(), 7);
        Pixels before = snapshot(s->buffer());
        // dst is src moved 3 pixels in the direction of d, and both stay inside the 32 x 32
        // surface. Naive E: dst column 11 is written from source column 8 before column 11 is read
        // for dst column 14, so the result differs from the reference built from before. For N,
        // dst row k reads source row k + 3, which top-down order has not overwritten yet.
        DevRect src{8, 8, 20, 20}, dst{8 + d.dx, 8 + d.dy, 20 + d.dx, 20 + d.dy};
        Pixels want = referenceCopy(before, 32, before, 32, dst, src);
        ASSERT_EQ(s->blt(&dst, s.get(), &src, DDBLT_WAIT, nullptr), DD_OK);
        // With the safe copy every direction matches the reference; with the naive copy only the
        // directions marked naiveRight do.
        EXPECT_EQ(snapshot(s->buffer()) == want, !naive || d.naiveRight);
        EXPECT_TRUE(s->guardsIntact());
      }
    }
  }
}

TEST(MemDevice, LocksGiveTheRectangleAndRefuseASecondLock) {
  auto screen = screenOf(16);
  auto draw = drawOn(screen);
  auto s = offscreen(*draw, 20, 10);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  DevRect r{3, 2, 10, 8};
  // The lock is on r, so bits points at pixel (3, 2) and bits + pitch at (3, 3). Pitch is at least
  // 20 pixels times 2 bytes at 16 bits.
  ASSERT_EQ(s->lock(&r, DDLOCK_WAIT, &bits, &pitch), DD_OK);
  EXPECT_GE(pitch, 40);
  putU16(bits + pitch, 0xBEEF);  // pixel (3, 3)
  // Non-null sentinels show that a refused lock clears both outputs.
  uint8_t* again = reinterpret_cast<uint8_t*>(1);
  int32_t againPitch = 1;
  EXPECT_EQ(s->lock(nullptr, 0, &again, &againPitch), DDERR_SURFACEBUSY);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(againPitch, 0);
  DevBltFx fx;
  // While the surface is locked, fills and device contexts are refused as well.
  EXPECT_EQ(s->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY);
  DevDC* dc = nullptr;
  EXPECT_EQ(s->getDC(&dc), DDERR_SURFACEBUSY);
  ASSERT_EQ(s->unlock(), DD_OK);
  // A second unlock has no lock to undo.
  EXPECT_EQ(s->unlock(), DDERR_NOTLOCKED);
  // The value written through the lock pointer shows up in the buffer after unlock.
  EXPECT_EQ(s->buffer().pixel(3, 3), 0xBEEFu);
  DevRect outside{15, 5, 21, 6};
  // Column 21 lies past the 20-pixel width.
  EXPECT_EQ(s->lock(&outside, 0, &bits, &pitch), DDERR_INVALIDRECT);
  // A DC out keeps the surface locked until it is released.
  ASSERT_EQ(s->getDC(&dc), DD_OK);
  EXPECT_EQ(s->lock(nullptr, 0, &bits, &pitch), DDERR_SURFACEBUSY);
  DevDC* second = nullptr;
  EXPECT_EQ(s->getDC(&second), DDERR_DCALREADYCREATED);
  ASSERT_EQ(s->releaseDC(dc), DD_OK);
  EXPECT_EQ(s->lock(nullptr, 0, &bits, &pitch), DD_OK);
  s->unlock();
  EXPECT_TRUE(s->guardsIntact());
}

TEST(MemDevice, LostUntilRestoredAndWrongModeAfterAModeChange) {
  auto screen = screenOf(8);
  auto draw = drawOn(screen);
  DevSurfaceDesc pd;
  pd.caps = DDSCAPS_PRIMARYSURFACE;
  std::shared_ptr<DevSurface> primary;
  ASSERT_EQ(draw->createSurface(pd, &primary), DD_OK);
  // video lands in video memory by default, while system is forced into system memory; that
  // placement decides which surfaces are lost below.
  auto video = offscreen(*draw, 16, 16), system = offscreen(*draw, 16, 16, 0, DDSCAPS_SYSTEMMEMORY);
  ASSERT_TRUE(video->inVideoMemory());
  ASSERT_FALSE(system->inVideoMemory());
  DevBltFx fx;
  uint8_t* bits;
  int32_t pitch;
  DevDC* dc;
  // Loses the video-memory surfaces and the primary. The loop repeats every call to show they stay
  // lost without restore, and that a blit fails when either its source or its destination is lost.
  screen->loseSurfaces();
  for (int i = 0; i < 2; ++i) {  // lost stays lost
    EXPECT_EQ(video->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
    EXPECT_EQ(video->lock(nullptr, 0, &bits, &pitch), DDERR_SURFACELOST);
    EXPECT_EQ(video->getDC(&dc), DDERR_SURFACELOST);
    EXPECT_EQ(system->blt(nullptr, video.get(), nullptr, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(primary->blt(nullptr, system.get(), nullptr, 0, nullptr), DDERR_SURFACELOST);
  }
  // The system-memory surface alone keeps working.
  EXPECT_EQ(system->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(video->restore(), DD_OK);
  EXPECT_EQ(primary->restore(), DD_OK);
  EXPECT_EQ(video->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);

  // A scripted loss on one surface lasts until it is restored.
  screen->plan().script(DevOp::Blt, DevTarget::surface(video->id()), {DDERR_SURFACELOST});
  EXPECT_EQ(system->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // The scripted error hits only blits on video, and it marks the surface lost, so a later lock
  // fails too until restore.
  EXPECT_EQ(video->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACELOST);
  EXPECT_TRUE(video->isLost());
  EXPECT_EQ(video->lock(nullptr, 0, &bits, &pitch), DDERR_SURFACELOST);
  EXPECT_EQ(video->restore(), DD_OK);

  // After a mode change, surfaces of the old mode cannot come back; the frame buffer is new.
  auto oldFrame = screen->frameBuffer();
  // A mode change replaces the frame buffer. Surfaces made under the old mode then refuse restore
  // with DDERR_WRONGMODE, while a system-memory surface restores normally. A width of 641 is not
  // accepted. restoreDisplayMode goes back to 64 x 48 x 8, after which the old surfaces restore
  // and the primary is again 64 wide.
  ASSERT_EQ(draw->setDisplayMode(640, 480, 16), DD_OK);
  EXPECT_NE(screen->frameBuffer(), oldFrame);
  EXPECT_EQ(video->restore(), DDERR_WRONGMODE);
  EXPECT_EQ(primary->restore(), DDERR_WRONGMODE);
  EXPECT_EQ(system->restore(), DD_OK);
  EXPECT_EQ(draw->setDisplayMode(641, 480, 16), DDERR_INVALIDMODE);
  ASSERT_EQ(draw->restoreDisplayMode(), DD_OK);
  EXPECT_EQ(screen->mode(), (DevMode{64, 48, 8}));
  EXPECT_EQ(video->restore(), DD_OK);
  EXPECT_EQ(primary->restore(), DD_OK);
  EXPECT_EQ(primary->buffer().width(), 64);
}

TEST(MemDevice, ClipListsOfWindows) {
  auto screen = screenOf(8, 100, 80);
  // The client area is 40 x 30 at (10, 10) on a 100 x 80 screen.
  DevWindow* w = screen->createWindow({10, 10, 50, 40});
  // Visible: the whole client area, or the part of the area asked for.
  EXPECT_EQ(w->clipList(nullptr), (std::vector<DevRect>{{10, 10, 50, 40}}));
  DevRect area{0, 20, 30, 60};
  // The intersection of area with the client: x 10..30, y 20..40.
  EXPECT_EQ(w->clipList(&area), (std::vector<DevRect>{{10, 20, 30, 40}}));
  // Partly covered: what lies around the other window.
  w->setOccluders({{20, 0, 30, 25}});
  // Order matters for vector equality. The strip below the occluder (y 25..40, full width) comes
  // first, then the pieces left and right of it on rows 10..25.
  EXPECT_EQ(w->clipList(nullptr),
            (std::vector<DevRect>{{10, 25, 50, 40}, {10, 10, 20, 25}, {30, 10, 50, 25}}));
  // Covered.
  w->setOccluders({{0, 0, 60, 20}, {0, 20, 60, 45}});
  // The two occluders together cover x 0..60, y 0..45, which contains the whole client.
  EXPECT_TRUE(w->clipList(nullptr).empty());
  // Off the screen, partly and wholly.
  w->setOccluders({});
  w->move({90, 70, 130, 100});
  // Clipped to the screen edges: right 130 becomes 100 and bottom 100 becomes 80.
  EXPECT_EQ(w->clipList(nullptr), (std::vector<DevRect>{{90, 70, 100, 80}}));
  w->move({-50, 10, -10, 30});
  EXPECT_TRUE(w->clipList(nullptr).empty());

  // A blit into the primary surface writes only the clip list.
  auto draw = drawOn(screen);
  DevSurfaceDesc pd;
  pd.caps = DDSCAPS_PRIMARYSURFACE;
  std::shared_ptr<DevSurface> primary;
  ASSERT_EQ(draw->createSurface(pd, &primary), DD_OK);
  std::shared_ptr<DevClipper> clipper;
  ASSERT_EQ(draw->createClipper(&clipper), DD_OK);
  clipper->setWindow(w);
  primary->setClipper(clipper);
  // The window straddles the left and bottom edges. Its visible part is x 0..15, y 70..80, minus
  // the occluded x 0..5, y 75..80.
  w->move({-5, 70, 15, 90});
  w->setOccluders({{0, 75, 5, 80}});
  auto src = offscreen(*draw, 20, 20);
  DevBltFx fx;
  fx.fillColor = 9;
  src->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx);
  DevRect dst = w->client();
  // dst is the whole client rectangle, partly off screen, yet the blit succeeds because the
  // clipper limits the writes. Every pixel outside the visible part must stay 0.
  ASSERT_EQ(primary->blt(&dst, src.get(), nullptr, 0, nullptr), DD_OK);
  const DevBuffer& fb = *screen->frameBuffer();
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      bool visible = x < 15 && y >= 70 && !(x < 5 && y >= 75);
      ASSERT_EQ(fb.pixel(x, y), visible ? 9u : 0u) << x << "," << y;
    }
  // The log records the requested rectangle, not the clipped pieces.
  EXPECT_EQ(screen->presentLog(), (std::vector<DevPresent>{{DevPresent::Blt, dst}}));
  EXPECT_TRUE(fb.guardsIntact());
}

TEST(MemDevice, FlipChainsNeedExclusiveAccessAndSwapPictures) {
  auto screen = screenOf(8, 32, 24);
  DevWindow* w = screen->createWindow({0, 0, 32, 24});
  auto draw = drawOn(screen), other = drawOn(screen);
  DevSurfaceDesc pd;
  pd.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  pd.backBuffers = 1;
  std::shared_ptr<DevSurface> front;
  // A flipping primary chain needs exclusive fullscreen access. Fullscreen without exclusive is
  // refused as a parameter error, and once draw holds exclusive access a second draw object on the
  // same window is refused.
  EXPECT_EQ(draw->createSurface(pd, &front), DDERR_NOEXCLUSIVEMODE);
  EXPECT_EQ(draw->setCooperativeLevel(w, COOP_FULLSCREEN), DDERR_INVALIDPARAMS);
  ASSERT_EQ(draw->setCooperativeLevel(w, COOP_FULLSCREEN | COOP_EXCLUSIVE), DD_OK);
  EXPECT_EQ(other->setCooperativeLevel(w, COOP_FULLSCREEN | COOP_EXCLUSIVE),
            DDERR_EXCLUSIVEMODEALREADYSET);
  ASSERT_EQ(draw->createSurface(pd, &front), DD_OK);
  std::shared_ptr<DevSurface> back;
  ASSERT_EQ(front->getAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
  scramble(back->buffer(), 4);
  // shown is the frame buffer before the flip. The flip must swap the two pictures, not just copy
  // the back buffer forward.
  Pixels picture = snapshot(back->buffer()), shown = snapshot(*screen->frameBuffer());
  ASSERT_EQ(front->flip(nullptr, DDFLIP_WAIT), DD_OK);
  EXPECT_EQ(snapshot(*screen->frameBuffer()), picture);
  EXPECT_EQ(snapshot(back->buffer()), shown);
  // Only the front of the chain can be flipped.
  EXPECT_EQ(back->flip(nullptr, 0), DDERR_NOTFLIPPABLE);
  EXPECT_EQ(screen->presentLog(), (std::vector<DevPresent>{{DevPresent::Flip, {0, 0, 32, 24}}}));
  // Exclusive access ends with its client.
  front.reset();
  // All three references belonging to the first client are dropped before the other client asks
  // again.
  back.reset();
  draw.reset();
  EXPECT_EQ(other->setCooperativeLevel(w, COOP_FULLSCREEN | COOP_EXCLUSIVE), DD_OK);
}

TEST(MemDevice, MemoryPlacementFollowsTheProfile) {
  DevCaps caps = devCapsFull();
  caps.videoMemory = 6000;  // room for one 32 x 32 8-bit surface with its padding
  auto screen = screenOf(8, 64, 48, caps);
  auto draw = drawOn(screen);
  // The first surface takes the video memory. The second asks for no placement and falls back to
  // system memory.
  auto first = offscreen(*draw, 32, 32), second = offscreen(*draw, 32, 32);
  EXPECT_TRUE(first->inVideoMemory());
  EXPECT_FALSE(second->inVideoMemory());
  DevSurfaceDesc d;
  d.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY;
  d.width = d.height = 32;
  std::shared_ptr<DevSurface> s;
  // Asking for video memory explicitly fails instead of falling back, until first is freed.
  EXPECT_EQ(draw->createSurface(d, &s), DDERR_OUTOFVIDEOMEMORY);
  first.reset();
  EXPECT_EQ(draw->createSurface(d, &s), DD_OK);
  // A format other than the screen's never lies in video memory.
  d.hasFormat = true;
  d.format = devFormatOf(16);
  // A 16-bit surface on the 8-bit screen is refused in video memory. With the placement left open
  // it is accepted and lives in system memory.
  EXPECT_EQ(draw->createSurface(d, &s), DDERR_INVALIDPIXELFORMAT);
  d.caps = DDSCAPS_OFFSCREENPLAIN;
  ASSERT_EQ(draw->createSurface(d, &s), DD_OK);
  EXPECT_FALSE(s->inVideoMemory());
  // The live surfaces are second and the last s; assigning s released the surface created before
  // it.
  EXPECT_EQ(screen->liveSurfaces(), 2u);
}

TEST(MemDevice, FaultPlanClockAndPalettes) {
  auto screen = screenOf(8);
  auto draw = drawOn(screen);
  auto a = offscreen(*draw, 8, 8), b = offscreen(*draw, 8, 8);
  DevBltFx fx;
  // b's script supplies one result per blit, in order, and takes precedence while it lasts. The
  // any-target rule, marked with true, then keeps returning DDERR_WRONGMODE, as the three
  // following calls show.
  screen->plan().script(DevOp::Blt, DevTarget::surface(b->id()),
                        {DDERR_SURFACEBUSY, DD_OK, DDERR_WASSTILLDRAWING});
  screen->plan().script(DevOp::Blt, DevTarget::any(), {DDERR_WRONGMODE}, true);
  EXPECT_EQ(b->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_SURFACEBUSY);
  EXPECT_EQ(b->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  EXPECT_EQ(b->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_WASSTILLDRAWING);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(b->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_WRONGMODE);
  // Faulted blits are counted along with the one that succeeded: 3 + 3.
  EXPECT_EQ(screen->calls(DevOp::Blt), 6u);
  // clear drops both rules, so a's blit goes through.
  screen->plan().clear();
  EXPECT_EQ(a->blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
  // The clock records sleeps and vertical-blank waits separately. Two sleeps of 2 ms total 4, and
  // the wait counts only as a vertical-blank wait.
  screen->sleep(2);
  screen->sleep(2);
  ASSERT_EQ(draw->waitForVerticalBlank(DDWAITVB_BLOCKBEGIN), DD_OK);
  EXPECT_EQ(screen->clock().sleeps, 2u);
  EXPECT_EQ(screen->clock().sleptMs, 4u);
  EXPECT_EQ(screen->clock().vblankWaits, 1u);

  // A palette on the primary surface of a shared palette screen reaches entries 10..245; the
  // system keeps its twenty.
  PalEntry entries[256];
  // Entry i has red i, green 1, blue 2, so entries from pal are easy to tell apart in the physical
  // palette.
  for (int i = 0; i < 256; ++i) {
    entries[i][0] = static_cast<uint8_t>(i);
    entries[i][1] = 1;
    entries[i][2] = 2;
    entries[i][3] = 0;
  }
  std::shared_ptr<DevPalette> pal;
  ASSERT_EQ(draw->createPalette(DDPCAPS_8BIT, entries, &pal), DD_OK);
  DevSurfaceDesc pd;
  pd.caps = DDSCAPS_PRIMARYSURFACE;
  std::shared_ptr<DevSurface> primary;
  ASSERT_EQ(draw->createSurface(pd, &primary), DD_OK);
  ASSERT_EQ(primary->setPalette(pal), DD_OK);
  // Entries 9 and 246 still hold the system colours; entry 10 is the first one taken from pal.
  auto phys = screen->physicalPalette();
  EXPECT_EQ(phys[9], DevScreen::systemColours()[9]);
  EXPECT_EQ(phys[10], (std::array<uint8_t, 4>{10, 1, 2, 0}));
  EXPECT_EQ(phys[246], DevScreen::systemColours()[246]);
  PalEntry one = {200, 100, 50, 0};
  // Changing one entry of the attached palette reaches the physical palette at once.
  ASSERT_EQ(pal->setEntries(0, 100, 1, &one), DD_OK);
  EXPECT_EQ(screen->physicalPalette()[100], (std::array<uint8_t, 4>{200, 100, 50, 0}));
  // Starting at 250, 7 entries run past the 256 the palette has.
  EXPECT_EQ(pal->setEntries(0, 250, 7, entries), DDERR_INVALIDPARAMS);
  PalEntry sys[256];
  EXPECT_EQ(screen->systemPaletteEntries(0, 256, sys), 256);
  // Deeper screens have no system palette: nothing is read and nothing changed.
  auto deep = screenOf(32);
  std::memset(sys, 0x77, sizeof sys);
  EXPECT_EQ(deep->systemPaletteEntries(0, 256, sys), 0);
  EXPECT_EQ(sys[0][0], 0x77);
  // GDI failures leave their last error.
  screen->plan().failGdi(DevGdiOp::CreatePalette, {ERROR_NOT_ENOUGH_MEMORY, 0});
  // The failure list is used one call at a time. The first call fails with
  // ERROR_NOT_ENOUGH_MEMORY, the second fails leaving 0 as the last error, and the third succeeds.
  uint8_t lp[4 + 1024] = {0, 3, 0, 1};
  EXPECT_EQ(screen->createPalette(lp), nullptr);
  EXPECT_EQ(devLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(screen->createPalette(lp), nullptr);
  EXPECT_EQ(devLastError(), 0u);
  EXPECT_NE(screen->createPalette(lp), nullptr);
}

// A 40-byte DIB header and colour table in a byte block.
std::vector<uint8_t> dibInfo(int32_t w, int32_t h, int bits, uint32_t compression = 0) {
  // The 40-byte header is followed by 1024 bytes, room for 256 four-byte colour entries. The same
  // space holds 16-bit indices for DIB_PAL_COLORS and the three masks of the 16-bit capture. A
  // negative h marks a top-down DIB.
  std::vector<uint8_t> info(40 + 1024, 0);
  putU32(info.data(), 40);
  putI32(info.data() + 4, w);
  putI32(info.data() + 8, h);
  putU16(info.data() + 12, 1);
  putU16(info.data() + 14, static_cast<uint16_t>(bits));
  putU32(info.data() + 16, compression);
  return info;
}

// Entry i gets red i, green 255 - i and blue i / 2. These are the colours the RGB colour table of
// the DIB test gives, so both usages must produce the same pixels.
std::shared_ptr<DevGdiPalette> greyPalette(DevScreen& screen) {
  uint8_t lp[4 + 1024];
  putU16(lp, 0x300);
  putU16(lp + 2, 256);
  for (int i = 0; i < 256; ++i) {
    lp[4 + 4 * i] = static_cast<uint8_t>(i);
    lp[5 + 4 * i] = static_cast<uint8_t>(255 - i);
    lp[6 + 4 * i] = static_cast<uint8_t>(i / 2);
    lp[7 + 4 * i] = 0;
  }
  return screen.createPalette(lp);
}

TEST(MemDevice, DibOutputThroughDeviceContexts) {
  // An 8-bit DIB 6 x 4 whose pixel (x, y) (y from the top) is index 10 y + x; shown with its
  // source rectangle, a viewport origin and a clip region, bottom-up and top-down, through a
  // palette (8-bit targets get the index, deeper ones its colour) and through the colour table.
  for (int bits : {8, 16, 24, 32}) {
    for (bool topDown : {false, true}) {
      for (int usage : {DIB_PAL_COLORS, DIB_RGB_COLORS}) {
        SCOPED_TRACE(std::to_string(bits) + (topDown ? " top-down " : " bottom-up ") +
                     std::to_string(usage));
        auto screen = screenOf(bits);
        auto draw = drawOn(screen);
        auto s = offscreen(*draw, 20, 12);
        auto pal = greyPalette(*screen);
        // Rows are padded to 8 bytes, because DIB rows are multiples of 4 bytes. A bottom-up DIB
        // stores picture row y at storage row 3 - y.
        std::vector<uint8_t> info = dibInfo(6, topDown ? -4 : 4, 8);
        for (int i = 0; i < 256; ++i) {
          if (usage == DIB_PAL_COLORS) {
            putU16(info.data() + 40 + 2 * i, static_cast<uint16_t>(i));
          } else {
            info[40 + 4 * i] = static_cast<uint8_t>(i / 2);     // blue
            info[41 + 4 * i] = static_cast<uint8_t>(255 - i);  // green
            info[42 + 4 * i] = static_cast<uint8_t>(i);        // red
          }
        }
        std::vector<uint8_t> pixels(8 * 4);
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 6; ++x)
            pixels[static_cast<size_t>((topDown ? y : 3 - y) * 8 + x)] =
                static_cast<uint8_t>(10 * y + x);
        DevDC* dc;
        ASSERT_EQ(s->getDC(&dc), DD_OK);
        dc->selectPalette(pal, true);
        dc->setViewportOrg(2, 1);
        DevRegion clip{{0, 0, 7, 12}};
        dc->selectClipRgn(&clip);
        // Rows 1..2, columns 1..4 of the picture at (3, 2): device (5, 3).
        int32_t srcY = topDown ? 1 : 4 - 1 - 2;
        // ySrc counts from the bottom in a bottom-up DIB: picture rows 1..2 from the top are rows
        // 1..2 from the bottom in this 4-row picture, so 4 - 1 - 2 = 1. The destination (3, 2)
        // plus viewport origin (2, 1) gives device (5, 3). The 4-wide output would reach x 8, but
        // the clip region ends at x 7, so only a 2 x 2 block is written. The return value is the 4
        // scan lines passed.
        EXPECT_EQ(dc->setDIBitsToDevice(3, 2, 4, 2, 1, srcY, 0, 4, pixels.data(), info.data(),
                                        usage),
                  4);
        ASSERT_EQ(s->releaseDC(dc), DD_OK);
        for (int32_t y = 0; y < 12; ++y)
          for (int32_t x = 0; x < 20; ++x) {
            uint32_t want = 0;
            if (x >= 5 && x < 7 && y >= 3 && y < 5) {
              // Device (6, 4) maps to picture (2, 2), which is index 22. An 8-bit surface stores
              // 22; other depths store the packed colour (22, 233, 11).
              unsigned index = 10 * (y - 3 + 1) + (x - 5 + 1);
              want = bits == 8 ? index
                               : devPack(s->format(), index, 255 - index, index / 2);
            }
            ASSERT_EQ(s->buffer().pixel(x, y), want) << x << "," << y;
          }
        EXPECT_TRUE(s->guardsIntact());
      }
    }
  }
}

TEST(MemDevice, CaptureThroughAMemoryBitmap) {
  // BitBlt into a compatible bitmap and GetDIBits read a surface back as 8-, 16-, 24- and 32-bit
  // DIBs, bottom row first.
  for (int bits : {8, 16, 32}) {
    auto screen = screenOf(bits);
    auto draw = drawOn(screen);
    auto s = offscreen(*draw, 16, 8);
    scramble(s->buffer(), 11);
    auto pal = greyPalette(*screen);
    DevDC* dc;
    ASSERT_EQ(s->getDC(&dc), DD_OK);
    dc->selectPalette(pal, true);
    auto mem = dc->createCompatibleDC();
    // The 5 x 3 block at (9, 4) of the surface is copied into a compatible bitmap, which is then
    // read back at each depth.
    auto bmp = dc->createCompatibleBitmap(5, 3);
    ASSERT_TRUE(mem && bmp);
    mem->selectPalette(pal, false);
    mem->selectBitmap(bmp);
    ASSERT_TRUE(mem->bitBlt(0, 0, 5, 3, *dc, 9, 4, ROP_SRCCOPY));
    for (int want : {8, 16, 24, 32}) {
      SCOPED_TRACE(std::to_string(bits) + " -> " + std::to_string(want));
      if (bits != 8 && want == 8) continue;  // nearest colours are the DIB output test's business
      // 16-bit output uses compression 3, with the three masks after the header giving a 5-6-5
      // layout.
      std::vector<uint8_t> info = dibInfo(5, 3, want, want == 16 ? 3 : 0);
      if (want == 16) {
        putU32(info.data() + 40, 0xF800);
        putU32(info.data() + 44, 0x07E0);
        putU32(info.data() + 48, 0x001F);
      }
      // DIB rows are padded to 4 bytes; for 24 bits, (5 * 24 + 31) / 32 * 4 = 16 bytes. Filling
      // with 0xEE keeps unwritten bytes from passing as zero pixels.
      int64_t stride = (5 * want + 31) / 32 * 4;
      std::vector<uint8_t> out(static_cast<size_t>(stride * 3), 0xEE);
      ASSERT_EQ(mem->getDIBits(*bmp, 0, 3, out.data(), info.data(), DIB_RGB_COLORS), 3);
      DevFormat f = want == 8 ? devFormatOf(8) : devFormatOf(want);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
          uint32_t v = s->buffer().pixel(9 + x, 4 + y), want24;
          unsigned r, g, b;
          // On an 8-bit screen a pixel is an index into greyPalette, whose colour is (v, 255 - v,
          // v / 2). 8-bit output keeps the index itself.
          if (bits == 8) {
            r = v, g = 255 - v, b = v / 2;
          } else {
            devUnpack(s->format(), v, &r, &g, &b);
          }
          want24 = want == 8 ? v : devPack(f, r, g, b);
          // Output comes bottom row first, so captured row y sits at storage row 2 - y. Bytes are
          // assembled little-endian.
          const uint8_t* p = out.data() + (2 - y) * stride + x * (want / 8);
          uint32_t got = 0;
          for (int k = want / 8 - 1; k >= 0; --k) got = got << 8 | p[k];
          ASSERT_EQ(got, want24) << x << "," << y;
        }
      if (want == 8) {  // the colour table comes from the palette
        // The colour table is stored blue, green, red. Entry 7 has red 7 and green 255 - 7 = 248,
        // taken from greyPalette.
        EXPECT_EQ(info[40 + 4 * 7 + 2], 7);
        EXPECT_EQ(info[40 + 4 * 7 + 1], 248);
      }
    }
    mem->selectBitmap(nullptr);
    ASSERT_EQ(s->releaseDC(dc), DD_OK);
    EXPECT_TRUE(s->guardsIntact());
    EXPECT_TRUE(bmp->buffer().guardsIntact());
  }
}

TEST(MemDevice, NearestPaletteIndexAndExplicitEntries) {
  auto screen = screenOf(8);
  // Three entries follow the four header bytes: a strong red, a strong blue, and an explicit entry
  // whose first byte names a physical index.
  uint8_t lp[4 + 12] = {0, 3, 3, 0, 250, 0, 0, 0, 0, 0, 255, 0, 5, 0, 0, PC_EXPLICIT};
  auto pal = screen->createPalette(lp);
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->nearestIndex(240, 10, 0), 0);
  EXPECT_EQ(pal->nearestIndex(0, 0, 200), 1);
  // Entry 2 names physical entry 5, the system's dark magenta.
  EXPECT_EQ(pal->nearestIndex(128, 0, 128), 2);
  unsigned r, g, b;
  pal->colour(2, &r, &g, &b);
  EXPECT_EQ(r, 128u);
  EXPECT_EQ(b, 128u);
}

}  // namespace
