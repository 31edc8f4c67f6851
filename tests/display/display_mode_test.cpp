// Creating displays and setting their modes: the editor's configurations on every screen depth,
// capability profiles, full screen and flip chains, failures, tear-down, and the blitter probe.
#include "display/ddcapture.h"
#include "platform/bytes.h"
#include "tests/display/display_fixture.h"

namespace {

using namespace ddtest;

// 5 screens × 3 configurations = 15 displays, each with an 8-bit work surface and the ramp
// palette.
TEST(DdSetMode, EditorConfigurationsOnEveryScreen) {
  struct Screen {
    const char* name;
    int bits;
    bool rgb555;
  } screens[] = {{"8", 8, false}, {"565", 16, false}, {"555", 16, true}, {"24", 24, false},
                 {"32", 32, false}};
  struct Config {
    const char* name;
    uint32_t flags;
  } configs[] = {{"map view", DDSCL_NORMAL | DD_MODE_SERIALIZE},
                 {"preview", DDSCL_NORMAL},
                 {"no primary", DD_MODE_NOPRIMARY}};
  // Judging by the values checked in these tests, ramp entry i is (i, 255 - i, i / 2); for
  // example, entry 100 is (100, 155, 50).
  auto ramp = rampEntries();
  for (const Screen& s : screens)
    for (const Config& c : configs) {
      SCOPED_TRACE(std::string(s.name) + " " + c.name);
      Rig rig(s.bits, 64, 48, devCapsFull(), s.rgb555);
      DdDisplayPtr d = rig.init(c.flags, 40, 30, 8, entriesOf(ramp), 0, 256);
      ASSERT_TRUE(d);
      bool primary = (c.flags & DD_MODE_NOPRIMARY) == 0;
      // The work surface is called deep when there is no primary or the screen is not 8-bit; such
      // a work surface is kept out of video memory.
      bool deep = !primary || s.bits != 8;
      // DDSCL_NORMAL is always added, even to the no-primary configuration.
      EXPECT_EQ(d->modeFlags, c.flags | DDSCL_NORMAL);
      EXPECT_EQ(d->screenDepth, primary ? s.bits : 0);
      EXPECT_EQ(d->workDepth, 8);
      EXPECT_EQ(d->workPixelBytes, 1);
      EXPECT_EQ(d->work->width(), 40);
      EXPECT_EQ(d->work->format().bits, 8);
      EXPECT_EQ((d->state & DD_STATE_DEEPSCREEN) != 0, deep);
      EXPECT_EQ(d->work->inVideoMemory(), !deep);
      // With the full capability set, the only state bits besides the deep-screen flag are ready
      // and the three hardware bits.
      EXPECT_EQ(d->state & ~DD_STATE_DEEPSCREEN,
                DD_STATE_READY | DD_STATE_HWBLT | DD_STATE_HWFILL | DD_STATE_HWSTRETCH);
      EXPECT_EQ(d->primary != nullptr, primary);
      EXPECT_EQ(d->clipper->window(), rig.window);
      if (primary) {
        EXPECT_EQ(d->primary->clipper(), d->clipper);
      }
      // The palette goes on the primary only for a primary on an 8-bit screen; otherwise it goes
      // on the work surface.
      if (primary && s.bits == 8)
        EXPECT_EQ(d->primary->palette(), d->palette);
      else
        EXPECT_EQ(d->work->palette(), d->palette);
      // The pixel table of the screen: caller entry 100 is (100, 155, 50).
      DevFormat f = devFormatOf(s.bits, s.rgb555);
      // Pixel tables exist only with a primary: 16-bit for a 16-bit screen, 32-bit for 24- and
      // 32-bit screens.
      EXPECT_EQ(d->pixel16 != nullptr, primary && s.bits == 16);
      EXPECT_EQ(d->pixel32 != nullptr, primary && s.bits > 16);
      if (d->pixel16) {
        EXPECT_EQ(d->pixel16.get()[100], devPack(f, 100, 155, 50));
      }
      if (d->pixel32) {
        EXPECT_EQ(d->pixel32.get()[100], devPack(f, 100, 155, 50));
      }
      EXPECT_EQ(d->clip, (DdRect{0, 0, 40, 30}));
      EXPECT_FALSE(d->clipRegion);
      EXPECT_EQ(d->linePattern, 0xFFFFFFFFu);
      EXPECT_EQ(d->lineBkColor, -1);
      // Read at the offsets of a 40-byte bitmap info header: size 40, width 40, height -30
      // (negative, so rows run top-down), and 8 bits at offset 14. After the header come 16-bit
      // colour indices, where entry i holds i.
      EXPECT_EQ(kv::getU32(d->workInfo), 40u);
      EXPECT_EQ(kv::getI32(d->workInfo + 4), 40);
      EXPECT_EQ(kv::getI32(d->workInfo + 8), -30);
      EXPECT_EQ(kv::getU16(d->workInfo + 14), 8);
      EXPECT_EQ(kv::getU16(d->workInfo + 40 + 2 * 200), 200);
      EXPECT_EQ(snapshot(d->work->buffer()), Pixels(40 * 30, 0));  // the probe cleared it
      EXPECT_TRUE(lockIsFree(d.get()));
    }
}

TEST(DdSetMode, CapabilityProfiles) {
  // Builds capabilities with only the blit flags, svbCaps and the amount of video memory set;
  // every other field keeps its default.
  auto caps = [](uint32_t c, uint32_t svb, uint64_t video) {
    DevCaps k;
    k.caps = c;
    k.svbCaps = svb;
    k.videoMemory = video;
    return k;
  };
  DevCaps everything = devCapsFull();
  everything.caps |= DDCAPS_OVERLAY | DDCAPS_OVERLAYSTRETCH;
  everything.caps2 = DDCAPS2_PRIMARYGAMMA;
  everything.maxVisibleOverlays = 2;
  everything.curVisibleOverlays = 1;
  // With both overlays already visible, none of the overlay state bits are set.
  DevCaps busyOverlays = everything;
  busyOverlays.curVisibleOverlays = 2;
  // With destination-size alignment and a minimum overlay stretch of 1000, only DD_STATE_OVERLAY
  // remains of the three overlay bits.
  DevCaps restricted = everything;
  restricted.caps |= DDCAPS_ALIGNSIZEDEST;
  restricted.minOverlayStretch = 1000;
  // HW and OV group the hardware-blit bits and the overlay bits used in the expected states.
  constexpr uint32_t HW = DD_STATE_HWBLT | DD_STATE_HWFILL | DD_STATE_HWSTRETCH;
  constexpr uint32_t OV = DD_STATE_OVERLAY | DD_STATE_OVERLAYSTRETCH | DD_STATE_OVERLAYFREE;
  struct Profile {
    const char* name;
    DevCaps caps;
    int screenBits;
    uint32_t flags;
    int depth;
    uint32_t state;
    bool workInVideo;
    int workDepth;
  } profiles[] = {
      {"no hardware", caps(0, 0, 0), 8, DDSCL_NORMAL, 8, 0, false, 8},
      {"everything", everything, 8, DDSCL_NORMAL, 8, HW | OV | DD_STATE_GAMMA, true, 8},
      {"overlays in use", busyOverlays, 8, DDSCL_NORMAL, 8, HW | DD_STATE_GAMMA, true, 8},
      {"aligned, limited overlays", restricted, 8, DDSCL_NORMAL, 8,
       HW | DD_STATE_OVERLAY | DD_STATE_GAMMA, true, 8},
      {"video memory full", caps(devCapsFull().caps, DDCAPS_BLT, 100), 8, DDSCL_NORMAL, 8, HW,
       false, 8},
      {"no blits from system memory", caps(devCapsFull().caps, 0, 100), 8, DDSCL_NORMAL, 8,
       DD_STATE_HWFILL | DD_STATE_HWSTRETCH, false, 8},
      {"work in system memory without stretching",
       caps(DDCAPS_BLT | DDCAPS_BLTCOLORFILL, 0, 1 << 20), 8, DDSCL_NORMAL | DD_MODE_SYSMEM_WORK,
       8, DD_STATE_HWFILL, false, 8},
      {"16-bit work", devCapsFull(), 16, DDSCL_NORMAL, 16, HW, true, 16},
      {"screen's depth", devCapsFull(), 32, DDSCL_NORMAL, 0, HW, true, 32},
  };
  for (const Profile& p : profiles) {
    SCOPED_TRACE(p.name);
    Rig rig(p.screenBits, 64, 48, p.caps);
    DdDisplayPtr d = rig.init(p.flags, 40, 30, p.depth);
    ASSERT_TRUE(d);
    // Every state bit except DD_STATE_READY must match exactly. For example, "no blits from system
    // memory" (svbCaps 0) loses DD_STATE_HWBLT but keeps fill and stretch.
    EXPECT_EQ(d->state & ~DD_STATE_READY, p.state);
    EXPECT_TRUE(d->state & DD_STATE_READY);
    EXPECT_EQ(d->work->inVideoMemory(), p.workInVideo);
    EXPECT_EQ(d->workDepth, p.workDepth);
    EXPECT_EQ(d->workPixelBytes, p.workDepth / 8);
    // A 16-bit work surface on the default 565 screen gets a pixel table with red mask 0xF800 and
    // green shift 5.
    if (p.workDepth == 16) {
      ASSERT_TRUE(d->pixel16);
      EXPECT_EQ(d->redMask, 0xF800u);
      EXPECT_EQ(d->greenShift, 5);
    }
    if (p.workDepth == 32) {
      EXPECT_TRUE(d->pixel32);
    }
  }
}

TEST(DdSetMode, FullScreenAndFlipChains) {
  Rig rig(8);
  {  // Full screen needs a size: without one the display stays windowed.
    // No screen size is passed, so DDSCL_FULLSCREEN is dropped and the 64 × 48 × 8 desktop mode
    // stays.
    DdDisplayPtr d = rig.init(DDSCL_FULLSCREEN, 40, 30);
    EXPECT_EQ(d->modeFlags, DDSCL_NORMAL);
    EXPECT_EQ(d->draw->cooperativeLevel(), COOP_NORMAL);
    EXPECT_EQ(rig.screen->mode(), (DevMode{64, 48, 8}));
  }
  {  // Flag 0x40: a full-screen flip chain whose back buffer is the work surface.
    DdDisplayPtr d = rig.init(DD_MODE_FLIPREQ, 40, 30, 8, nullptr, 0, 0, 640, 480);
    // The mode flags gain the flip, full-screen and exclusive bits.
    EXPECT_EQ(d->modeFlags, DD_MODE_FLIPREQ | DD_MODE_FLIP | DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
    EXPECT_EQ(rig.screen->mode(), (DevMode{640, 480, 8}));
    EXPECT_EQ(d->draw->cooperativeLevel(), COOP_FULLSCREEN | COOP_EXCLUSIVE | 0x40);
    std::shared_ptr<DevSurface> back;
    ASSERT_EQ(d->primary->getAttachedSurface(DDSCAPS_BACKBUFFER, &back), DD_OK);
    // The work surface is the attached back buffer itself, so there is no separate back buffer,
    // and the work size becomes the 640 × 480 screen size instead of the 40 × 30 asked for.
    EXPECT_EQ(d->work, back);
    EXPECT_FALSE(d->back);
    EXPECT_EQ(d->workWidth, 640);
    EXPECT_EQ(d->workHeight, 480);
    EXPECT_EQ(d->screenDepth, 8);
  }
  EXPECT_EQ(rig.screen->mode(), (DevMode{64, 48, 8}));  // ddDestroy gave the desktop back
  {  // With its own work surface, the attached one is the back buffer.
    DdDisplayPtr d =
        rig.init(DD_MODE_FLIPREQ | DD_MODE_SYSMEM_WORK, 100, 80, 16, nullptr, 0, 0, 640, 480);
    EXPECT_EQ(d->work->width(), 100);
    EXPECT_EQ(d->back->width(), 640);
    EXPECT_EQ(d->workDepth, 16);
    EXPECT_TRUE(d->pixel16);
  }
  {  // Full screen without a flip chain; the mode-change flag does it windowed too.
    DdDisplayPtr d = rig.init(DDSCL_FULLSCREEN, 40, 30, 16, nullptr, 0, 0, 800, 600);
    EXPECT_EQ(rig.screen->mode(), (DevMode{800, 600, 16}));
    std::shared_ptr<DevSurface> back;
    // Full screen without the flip flag attaches no back buffer.
    EXPECT_EQ(d->primary->getAttachedSurface(DDSCAPS_BACKBUFFER, &back), DDERR_NOTFOUND);
    EXPECT_EQ(d->screenDepth, 16);
  }
  {
    // DD_MODE_SETMODE changes the screen to 640 × 480 × 32 while the display stays windowed.
    DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SETMODE, 40, 30, 32, nullptr, 0, 0, 640, 480);
    EXPECT_EQ(rig.screen->mode(), (DevMode{640, 480, 32}));
    EXPECT_EQ(d->modeFlags, DDSCL_NORMAL | DD_MODE_SETMODE);
  }
}

TEST(DdSetMode, ASecondModeAndDestroyLeaveNoSurfaceBehind) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30);
  // Two live surfaces after init.
  EXPECT_EQ(rig.screen->liveSurfaces(), 2u);
  // What an attached scene adds: a spare surface, with the work surface exchanged.
  ASSERT_EQ(ddSurfCreate(d.get(), &d->spare, 40, 30, -1, 0), DD_OK);
  d->sceneCopy = 1;
  d->rgb565.reset(static_cast<uint8_t*>(memAllocClear(65536)));
  // Argument order here is screen width, screen height, depth, work width, work height, then the
  // palette entries, first index and count.
  ASSERT_EQ(ddSetMode(d.get(), DDSCL_NORMAL, 0, 0, 8, 20, 10, nullptr, 0, 0), 0);
  EXPECT_EQ(rig.screen->liveSurfaces(), 2u);
  // The mode change discards the spare surface and the 65536-byte table.
  EXPECT_FALSE(d->spare);
  EXPECT_FALSE(d->rgb565);
  EXPECT_EQ(d->sceneCopy, 0);  // no exchange to undo on the new surfaces
  EXPECT_EQ(d->work->width(), 20);
  // Destroying the display releases every surface it made.
  d.reset();
  EXPECT_EQ(rig.screen->liveSurfaces(), 0u);
  // A null display is accepted.
  ddDestroy(nullptr);
}

TEST(DdSetMode, AFailedModeSetLeavesTheDisplayWindowedAndNotReady) {
  Rig rig(8);
  DdDisplay* raw = nullptr;
  // ddOpen only opens; no mode is set yet.
  ASSERT_EQ(ddOpen(&raw, rig.window, nullptr), 0);
  DdDisplayPtr d(raw);
  // The screen has no 333 × 222 mode, so the mode set is refused and the display stays windowed
  // and not ready.
  EXPECT_EQ(ddSetMode(d.get(), DDSCL_FULLSCREEN, 333, 222, 8, 40, 30, nullptr, 0, 0),
            DDERR_INVALIDMODE);
  EXPECT_EQ(d->modeFlags, DDSCL_NORMAL);
  EXPECT_EQ(d->state & DD_STATE_READY, 0u);
  EXPECT_EQ(d->draw->cooperativeLevel(), COOP_NORMAL);
  // A failure after the screen mode changed gives the desktop mode back.
  rig.screen->plan().script(DevOp::CreateSurface, DevTarget::any(), {DDERR_OUTOFVIDEOMEMORY});
  EXPECT_EQ(ddSetMode(d.get(), DDSCL_FULLSCREEN | DD_MODE_SERIALIZE, 640, 480, 8, 40, 30, nullptr,
                      0, 0),
            DDERR_OUTOFVIDEOMEMORY);
  EXPECT_EQ(rig.screen->mode(), (DevMode{64, 48, 8}));
  // The full-screen flag is dropped, but DD_MODE_SERIALIZE is kept.
  EXPECT_EQ(d->modeFlags, DDSCL_NORMAL | DD_MODE_SERIALIZE);
  EXPECT_EQ(d->state & DD_STATE_READY, 0u);
  EXPECT_TRUE(lockIsFree(d.get()));
  // The same display can still get a windowed mode after the failures.
  ASSERT_EQ(ddSetMode(d.get(), DDSCL_NORMAL, 0, 0, 8, 40, 30, nullptr, 0, 0), 0);
  EXPECT_TRUE(d->state & DD_STATE_READY);
  d.reset();
  // ddInit destroys what it made and leaves the output null.
  rig.screen->plan().script(DevOp::CreateSurface, DevTarget::any(), {DD_OK, DDERR_OUTOFMEMORY});
  // A non-null sentinel proves that ddInit writes null on failure.
  DdDisplay* out = reinterpret_cast<DdDisplay*>(1);
  EXPECT_EQ(ddInit(&out, rig.window, DDSCL_NORMAL, 0, 0, 8, 40, 30, nullptr, 0, 0),
            DDERR_OUTOFMEMORY);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(rig.screen->liveSurfaces(), 0u);
}

TEST(DdCreate, PicksTheScreenOfTheDriverAndListsItsModes) {
  Rig rig(8);
  DevScreenSpec spec;
  spec.mode = {320, 200, 8};
  // Mode i is (320 + i) × 200 at depth 8 × (1 + i % 4); mode 44 is 364 wide at depth 8, since 44 %
  // 4 = 0.
  for (int i = 0; i < 45; ++i) spec.modes.push_back({320 + i, 200, 8 * (1 + i % 4)});
  auto other = DevScreen::create(spec);
  DevGuid guid;
  guid.bytes = {1, 2, 3};
  // The screen is registered under a driver id that ddCreate looks up.
  devRegisterScreen(guid, other);
  DevWindow* w = other->createWindow({0, 0, 100, 100});
  DdDisplay* d = nullptr;
  DdModeList* modes = nullptr;
  ASSERT_EQ(ddCreate(&d, &guid, w, &modes), 0);
  EXPECT_EQ(&d->draw->screen(), other.get());
  EXPECT_EQ(d->window, w);
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->count, 45);
  // 45 modes go into a list with room for 50, with a zeroed entry after the last one (entry 45 has
  // width 0).
  EXPECT_EQ(modes->capacity, 50);
  EXPECT_EQ(ddModes(modes)[44].width, 364);
  EXPECT_EQ(ddModes(modes)[44].depth, 8);
  EXPECT_EQ(ddModes(modes)[45].width, 0);
  EXPECT_EQ(d->draw->cooperativeLevel(), COOP_NORMAL);
  memFree(modes);
  ddDestroy(d);
  // An unknown driver, or listing modes without a window, fails with both outputs null.
  guid.bytes[0] = 9;
  d = reinterpret_cast<DdDisplay*>(1);
  modes = reinterpret_cast<DdModeList*>(1);
  EXPECT_EQ(ddCreate(&d, &guid, w, &modes), DDERR_INVALIDDIRECTDRAWGUID);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(modes, nullptr);
  // Asking for the mode list without a window is rejected.
  EXPECT_EQ(ddOpen(&d, nullptr, &modes), DDERR_INVALIDPARAMS);
  EXPECT_EQ(d, nullptr);
  // Unregistering keeps this screen out of later tests.
  devUnregisterScreen(DevGuid{{1, 2, 3}});
}

// Overlapping moves in eight directions with ddCopyRect against a snapshot.
void expectMovesRight(DdDisplay* d) {
  struct Dir {
    int dx, dy;
  } dirs[] = {{0, -3}, {3, -3}, {3, 0}, {3, 3}, {0, 3}, {-3, 3}, {-3, 0}, {-3, -3}};
  // Only 8- and 16-bit work surfaces are passed in, so the mask is 0xFF or 0xFFFF.
  uint32_t mask = d->workDepth == 8 ? 0xFF : 0xFFFF;
  for (const Dir& m : dirs) {
    SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
    scramble(d->work->buffer(), 5, mask);
    Pixels before = snapshot(d->work->buffer()), want = before;
    // The expected result moves a 12 × 12 block from (8, 8) by 3 pixels, computed from the
    // untouched snapshot. Because the shift is smaller than the block, source and destination
    // overlap, and every direction must come out as if the source were read before being
    // overwritten.
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        want[static_cast<size_t>((8 + m.dy + y) * 40 + 8 + m.dx + x)] =
            before[static_cast<size_t>((8 + y) * 40 + 8 + x)];
    // The argument order is destination x, destination y, source x, source y, then width and
    // height.
    ASSERT_EQ(ddCopyRect(d, 8 + m.dx, 8 + m.dy, 8, 8, 12, 12), 0);
    EXPECT_EQ(snapshot(d->work->buffer()), want);
  }
}

TEST(DdSetMode, TheProbeFindsBlittersThatGetOverlapsWrong) {
  for (int bits : {8, 16, 32})
    for (bool naive : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + (naive ? " naive" : " safe"));
      Rig rig(bits);
      // With naiveSelfCopy, the device's self-copy handles overlapping rectangles incorrectly; the
      // probe must catch this by setting DD_STATE_SOFTMOVE.
      rig.screen->plan().naiveSelfCopy = naive;
      DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, bits);
      // Only 8- and 16-bit work surfaces are judged.
      EXPECT_EQ((d->state & DD_STATE_SOFTMOVE) != 0, naive && bits != 32);
      // The probe's test pattern is cleared away again.
      EXPECT_EQ(snapshot(d->work->buffer()), Pixels(40 * 30, 0));
      // With or without SOFTMOVE, ddCopyRect must move overlapping blocks correctly.
      if (bits != 32) expectMovesRight(d.get());
    }
  // A work surface of 14 x 14 or less is not probed.
  for (int32_t side : {14, 15}) {
    Rig rig(8);
    rig.screen->plan().naiveSelfCopy = true;
    // The width is varied while the height stays 40, so the 15-wide surface is probed and the
    // 14-wide one is not.
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, side, 40);
    EXPECT_EQ((d->state & DD_STATE_SOFTMOVE) != 0, side == 15);
  }
}

TEST(DdSetMode, TheProbeIgnoresTheCallersOrigin) {
  for (bool naive : {false, true}) {
    Rig rig(8);
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
    // The naive blitter is switched on only after init, so the second ddSetMode's probe is the one
    // judged.
    rig.screen->plan().naiveSelfCopy = naive;
    // An origin of (20, 12) would move the probe's rectangles if it were applied.
    ddSetOrigin(d.get(), 20, 12, nullptr);
    ASSERT_EQ(ddSetMode(d.get(), DDSCL_NORMAL, 0, 0, 8, 40, 30, nullptr, 0, 0), 0);
    EXPECT_EQ((d->state & DD_STATE_SOFTMOVE) != 0, naive);
    DdPoint origin;
    // ddSetOrigin reports the previous origin through its last argument, which shows the mode
    // change kept (20, 12).
    ddSetOrigin(d.get(), 0, 0, &origin);
    EXPECT_EQ(origin.x, 20);
    EXPECT_EQ(origin.y, 12);
  }
}

TEST(DdSetMode, SuspendResumeAndOrigin) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  // ddSuspend returns the display it was given.
  EXPECT_EQ(ddSuspend(d.get()), d.get());
  EXPECT_TRUE(ddSuspended(d.get()));
  // DD_STATE_KEEPDRAWING makes ddSuspended report false even while the display is suspended.
  d->state |= DD_STATE_KEEPDRAWING;
  EXPECT_FALSE(ddSuspended(d.get()));
  ddResume(d.get());
  EXPECT_EQ(d->state & DD_STATE_SUSPENDED, 0u);
}

}  // namespace
