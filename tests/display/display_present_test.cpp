// Presenting the work surface: the converting present of 8-bit pictures on deeper screens under
// every kind of clip list, plain blits, flip chains, stretching, and busy screens; the present log
// holds exactly what was presented.
#include "display/ddrows.h"
#include "display/vbmi.h"
#include "tests/display/display_fixture.h"

namespace {

using namespace ddtest;

constexpr uint32_t kMarker = 0x5A5A5A;

void markScreen(DevScreen& screen) {
  DevBuffer& fb = *screen.frameBuffer();
  uint32_t mask = fb.format().indexed() ? 0xFF : fb.format().red | fb.format().green | fb.format().blue;
  for (int32_t y = 0; y < fb.height(); ++y)
    for (int32_t x = 0; x < fb.width(); ++x) fb.setPixel(x, y, kMarker & mask);
}

// The screen pixel of palette entry i of the ramp palette (entry 255 is white).
uint32_t rampPixel(const DevFormat& f, uint32_t i) {
  if (f.indexed()) return i;
  if (i == 255) return devPack(f, 255, 255, 255);
  return devPack(f, i, 255 - i, i / 2);
}

struct ClipCase {
  const char* name;
  DevRect client;
  std::vector<DevRect> occluders;
};
const ClipCase kClips[] = {
    {"visible", {8, 6, 48, 36}, {}},
    {"partly covered", {8, 6, 48, 36}, {{20, 10, 30, 20}, {0, 30, 12, 48}}},
    {"covered", {8, 6, 48, 36}, {{0, 0, 64, 48}}},
    {"partly off-screen", {40, 30, 80, 60}, {}},
    {"off-screen", {100, 100, 140, 130}, {}},
};

bool visible(const ClipCase& c, int32_t x, int32_t y) {
  if (x < c.client.left || x >= c.client.right || y < c.client.top || y >= c.client.bottom)
    return false;
  for (const DevRect& o : c.occluders)
    if (x >= o.left && x < o.right && y >= o.top && y < o.bottom) return false;
  return true;
}

// Checks the frame buffer against the work surface presented from `src` to `dst` (screen
// coordinates) and the present log against what was visible.
void expectPresented(const Rig& rig, const ClipCase& c, DdDisplay* d, const DevRect& dst,
                     const DevRect& src, DevPresent::Kind kind) {
  const DevBuffer& fb = *rig.screen->frameBuffer();
  const DevFormat& f = fb.format();
  uint32_t marker = kMarker & (f.indexed() ? 0xFF : f.red | f.green | f.blue);
  bool any = false;
  for (int32_t y = 0; y < fb.height(); ++y)
    for (int32_t x = 0; x < fb.width(); ++x) {
      uint32_t want = marker;
      if (x >= dst.left && x < dst.right && y >= dst.top && y < dst.bottom && visible(c, x, y)) {
        want = rampPixel(f, d->work->buffer().pixel(src.left + x - dst.left, src.top + y - dst.top));
        any = true;
      }
      ASSERT_EQ(fb.pixel(x, y), want) << x << "," << y;
    }
  std::vector<DevPresent> log;
  DevRect onScreen;
  if (any && devIntersect(&onScreen, dst, fb.bounds())) log.push_back({kind, kind == DevPresent::Lock ? onScreen : dst});
  EXPECT_EQ(rig.screen->presentLog(), log);
  EXPECT_TRUE(fb.guardsIntact());
  EXPECT_TRUE(d->work->guardsIntact());
}

TEST(DdPresent, ConvertingPresentUnderEveryClipList) {
  struct Screen {
    const char* name;
    int bits;
    bool rgb555;
  } screens[] = {{"565", 16, false}, {"555", 16, true}, {"24", 24, false}, {"32", 32, false}};
  auto ramp = rampEntries();
  for (const Screen& s : screens)
    for (const ClipCase& c : kClips)
      for (bool whole : {true, false}) {
        SCOPED_TRACE(std::string(s.name) + " " + c.name + (whole ? " flip" : " rectangle"));
        Rig rig(s.bits, 64, 48, devCapsFull(), s.rgb555, c.client);
        rig.window->setOccluders(c.occluders);
        DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
        ASSERT_TRUE(d->state & DD_STATE_DEEPSCREEN);
        scramble(d->work->buffer(), 9);
        markScreen(*rig.screen);
        rig.screen->clearPresentLog();
        // The origin moves a rectangle's source; a flip shows the whole picture regardless.
        ddSetOrigin(d.get(), 3, 2, nullptr);
        DevRect src, dst;
        if (whole) {
          ASSERT_EQ(ddFlip(d.get(), 2, 1), 0);
          src = {0, 0, 40, 30};
        } else {
          ASSERT_EQ(ddPresentRect(d.get(), 2, 1, 5, 4, 20, 10), 0);
          src = {8, 6, 28, 16};
        }
        dst = {c.client.left + 2 + src.left, c.client.top + 1 + src.top,
               c.client.left + 2 + src.right, c.client.top + 1 + src.bottom};
        expectPresented(rig, c, d.get(), dst, src, DevPresent::Lock);
      }
}

TEST(DdPresent, PlainBlitsOnAScreenOfTheWorkDepth) {
  auto ramp = rampEntries();
  for (const ClipCase& c : kClips) {
    SCOPED_TRACE(c.name);
    Rig rig(8, 64, 48, devCapsFull(), false, c.client);
    rig.window->setOccluders(c.occluders);
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, 8, entriesOf(ramp), 0, 256);
    scramble(d->work->buffer(), 4);
    markScreen(*rig.screen);
    rig.screen->clearPresentLog();
    ASSERT_EQ(ddPresentRect(d.get(), 0, 0, 0, 0, 0, 0), 0);
    DevRect dst{c.client.left, c.client.top, c.client.left + 40, c.client.top + 30};
    const DevBuffer& fb = *rig.screen->frameBuffer();
    for (int32_t y = 0; y < 48; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        uint32_t want = visible(c, x, y) ? d->work->buffer().pixel(x - dst.left, y - dst.top)
                                         : (kMarker & 0xFF);
        ASSERT_EQ(fb.pixel(x, y), want) << x << "," << y;
      }
    EXPECT_EQ(rig.screen->presentLog(), (std::vector<DevPresent>{{DevPresent::Blt, dst}}));
  }
}

TEST(DdPresent, ABusyScreenSkipsThePresent) {
  Rig rig(16);
  auto ramp = rampEntries();
  DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SERIALIZE, 40, 30, 8, entriesOf(ramp), 0, 256);
  scramble(d->work->buffer(), 2);
  markScreen(*rig.screen);
  Pixels before = snapshot(*rig.screen->frameBuffer());
  rig.screen->resetCounters();
  rig.screen->plan().script(DevOp::Lock, DevTarget::primary(),
                            std::vector<HResult>(10, DDERR_SURFACEBUSY));
  EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 10u);
  EXPECT_EQ(rig.screen->clock().sleeps, 9u);
  EXPECT_EQ(snapshot(*rig.screen->frameBuffer()), before);
  EXPECT_TRUE(rig.screen->presentLog().empty());
  // Nine busy answers are waited out; a busy work surface drops the present too.
  rig.screen->resetCounters();
  rig.screen->plan().script(DevOp::Lock, DevTarget::primary(),
                            std::vector<HResult>(9, DDERR_LOCKEDSURFACES));
  EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
  EXPECT_EQ(rig.screen->calls(DevOp::Lock), 11u);
  EXPECT_EQ(rig.screen->presentLog().size(), 1u);
  rig.screen->resetCounters();
  rig.screen->plan().script(DevOp::Lock, DevTarget::offscreen(),
                            {DDERR_SURFACEBUSY, DDERR_SURFACEBUSY});
  EXPECT_EQ(ddPresentRect(d.get(), 0, 0, 0, 0, 4, 4), 0);
  EXPECT_FALSE(d->primary->isLocked());
  // A lost screen is restored and the picture goes out.
  rig.screen->plan().script(DevOp::Lock, DevTarget::primary(), {DDERR_SURFACELOST});
  EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
  EXPECT_EQ(restoreRuns(d.get()), 1u);
  // Without a clip list the whole destination is converted.
  rig.window->setOccluders({{0, 0, 64, 48}});
  rig.screen->plan().script(DevOp::ClipList, DevTarget::any(), {DDERR_GENERIC});
  markScreen(*rig.screen);
  EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
  EXPECT_EQ(rig.screen->frameBuffer()->pixel(8, 6),
            rampPixel(rig.screen->format(), d->work->buffer().pixel(0, 0)));
  // Another answer of the screen is an error.
  rig.window->setOccluders({});
  rig.screen->plan().script(DevOp::Lock, DevTarget::primary(), {DDERR_INVALIDPARAMS});
  EXPECT_EQ(ddFlip(d.get(), 0, 0), DDERR_INVALIDPARAMS);
  EXPECT_TRUE(lockIsFree(d.get()));
}

TEST(DdPresent, FlipChainsStretchesAndDisplaysThatNeverPresent) {
  {  // A flip chain with its own work surface and no scene shows the work surface.
    Rig rig(8);
    DdDisplayPtr d =
        rig.init(DD_MODE_FLIPREQ | DD_MODE_SYSMEM_WORK, 640, 480, 8, nullptr, 0, 0, 640, 480);
    scramble(d->work->buffer(), 6);
    rig.screen->clearPresentLog();
    ASSERT_EQ(ddFlip(d.get(), 0, 0), 0);
    EXPECT_EQ(snapshot(*rig.screen->frameBuffer()), snapshot(d->work->buffer()));
    EXPECT_EQ(rig.screen->presentLog(),
              (std::vector<DevPresent>{{DevPresent::Flip, {0, 0, 640, 480}}}));
    // With a scene's composition surface, that one; a rectangle present flips as well.
    ASSERT_EQ(ddSurfCreate(d.get(), &d->spare, 640, 480, -1, 0), DD_OK);
    scramble(d->spare->buffer(), 7);
    ASSERT_EQ(ddPresentRect(d.get(), 0, 0, 1, 1, 2, 2), 0);
    EXPECT_EQ(snapshot(*rig.screen->frameBuffer()), snapshot(d->spare->buffer()));
  }
  {  // Windowed with a work surface of its own: stretched over the client area.
    Rig rig(8);
    DdDisplayPtr d = rig.init(DDSCL_NORMAL | DD_MODE_SYSMEM_WORK, 20, 15);
    scramble(d->work->buffer(), 8);
    ASSERT_EQ(ddFlip(d.get(), 0, 0), 0);
    const DevBuffer& fb = *rig.screen->frameBuffer();
    for (int32_t y = 6; y < 36; ++y)
      for (int32_t x = 8; x < 48; ++x)
        ASSERT_EQ(fb.pixel(x, y), d->work->buffer().pixel((x - 8) / 2, (y - 6) / 2));
  }
  {  // No primary surface, or suspended: nothing is presented.
    Rig rig(16);
    DdDisplayPtr d = rig.init(DD_MODE_NOPRIMARY, 40, 30);
    EXPECT_EQ(ddFlip(d.get(), 0, 0), 0);
    EXPECT_EQ(ddPresentRect(d.get(), 0, 0, 0, 0, 0, 0), 0);
    DdDisplayPtr e = rig.init(DDSCL_NORMAL, 40, 30);
    ddSuspend(e.get())->state |= DD_STATE_KEEPDRAWING;
    EXPECT_EQ(ddFlip(e.get(), 0, 0), 0);
    EXPECT_TRUE(rig.screen->presentLog().empty());
  }
}

}  // namespace

namespace {

// The row converters of the converting present on rows long enough for the vector loops (where the
// processor has them) and on the plain loops: every pixel through the table, bytes past each row
// untouched.
TEST(DdPresent, RowConvertersMatchThePixelTable) {
  std::mt19937 rng(5);
  uint32_t table32[256];
  uint16_t table16[256];
  for (int i = 0; i < 256; ++i) {
    table32[i] = static_cast<uint32_t>(rng());
    table16[i] = static_cast<uint16_t>(rng());
  }
  for (bool vector : {true, false}) {
    bool was = kvVbmiAllow(vector);
    for (int32_t w : {1, 5, 63, 64, 65, 130, 200})
      for (int bytes : {2, 3, 4}) {
        SCOPED_TRACE(std::to_string(w) + " pixels, " + std::to_string(bytes) + " bytes" +
                     (vector ? "" : ", plain"));
        const int32_t h = 3;
        ptrdiff_t srcPitch = w + 7, dstPitch = ptrdiff_t{w} * bytes + 13;
        std::vector<uint8_t> src(static_cast<size_t>(srcPitch * h));
        for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
        std::vector<uint8_t> dst(static_cast<size_t>(dstPitch * h), 0xA5);
        if (bytes == 2)
          ddRows8to16(dst.data(), dstPitch, src.data(), srcPitch, w, h, table16);
        else if (bytes == 3)
          ddRows8to24(dst.data(), dstPitch, src.data(), srcPitch, w, h, table32);
        else
          dibRows8to32(dst.data(), dstPitch, src.data(), srcPitch, w, h, table32);
        for (int32_t y = 0; y < h; ++y)
          for (ptrdiff_t at = 0; at < dstPitch; ++at) {
            uint8_t want = 0xA5;
            if (at < ptrdiff_t{w} * bytes) {
              uint8_t index = src[static_cast<size_t>(y * srcPitch + at / bytes)];
              uint32_t pixel = bytes == 2 ? table16[index] : table32[index];
              want = static_cast<uint8_t>(pixel >> (8 * (at % bytes)));
            }
            ASSERT_EQ(dst[static_cast<size_t>(y * dstPitch + at)], want) << y << "," << at;
          }
      }
    kvVbmiAllow(was);
  }
}

}  // namespace
