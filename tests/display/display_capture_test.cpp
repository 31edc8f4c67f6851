// Capturing rectangles of device contexts and of the work surface into new Dibs.
#include "display/ddcapture.h"
#include "platform/bytes.h"
#include "tests/display/display_fixture.h"

namespace {

using namespace ddtest;

// Pixel (x, y) of a captured Dib, y counted from the top.
uint32_t dibPixel(const Dib* dib, int32_t x, int32_t y) {
  // dibPixelPtr is given a null second argument, the same form the other tests use for pixels
  // stored inside the Dib.
  const unsigned char* p = dibPixelPtr(dib, nullptr, x, y);
  uint32_t v = 0;
  // Bytes are read from the highest down, each shifted in below the last, so the value is
  // little-endian: 24-bit bytes 0x10, 0x20, 0x30 give 0x302010.
  for (int k = dibBitCount(dib) / 8 - 1; k >= 0; --k) v = v << 8 | p[k];
  return v;
}

TEST(DdCaptureRect, TheWorkSurfaceAtEveryDepthWithoutTheOrigin) {
  struct Case {
    int screenBits, depth, captureDepth, dibBits;
  } cases[] = {{8, 8, 8, 8},    {8, 8, 0, 8},    {8, 8, 32, 32},  {16, 16, 16, 16},
               {16, 16, 0, 16}, {32, 0, 32, 32}, {32, 0, 24, 24}, {16, 16, 32, 32}};
  auto ramp = rampEntries();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.screenBits) + " -> " + std::to_string(c.captureDepth));
    Rig rig(c.screenBits);
    DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30, c.depth, entriesOf(ramp), 0, 256);
    const DevFormat& f = d->work->format();
    // The mask keeps scrambled values inside the work surface's pixel format: whole bytes as
    // indices, or only the red, green and blue bits of a direct format.
    scramble(d->work->buffer(), 12, f.indexed() ? 0xFF : f.red | f.green | f.blue);
    // The origin is moved to (9, 9), yet the expected pixels below are read at (3 + x, 4 + y) of
    // the buffer, so the capture rectangle must ignore the origin.
    ddSetOrigin(d.get(), 9, 9, nullptr);
    DibPtr dib(ddCaptureRect(d.get(), 3, 4, 7, 5, c.captureDepth));
    ASSERT_TRUE(dib);
    EXPECT_EQ(dibWidth(dib.get()), 7);
    EXPECT_EQ(dibHeight(dib.get()), 5);
    ASSERT_EQ(dibBitCount(dib.get()), c.dibBits);
    if (c.dibBits == 16) {
      uint32_t masks[3];
      ASSERT_TRUE(dibMasks(dib.get(), masks));
      EXPECT_EQ(masks[0], 0xF800u);
    }
    // When the depths differ, the expected value is the source colour repacked in this format:
    // through the context's palette for indexed sources, or unpacked from the source format.
    DevFormat out = devFormatOf(c.dibBits);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        uint32_t v = d->work->buffer().pixel(3 + x, 4 + y), want = v;
        if (c.dibBits != f.bits) {
          unsigned r, g, b;
          if (f.indexed()) {
            d->dcPalette->colour(static_cast<int>(v), &r, &g, &b);
          } else {
            devUnpack(f, v, &r, &g, &b);
          }
          want = devPack(out, r, g, b);
        }
        ASSERT_EQ(dibPixel(dib.get(), x, y), want) << x << "," << y;
      }
    // The ramp gives entry i the colour (i, 255 - i, i / 2), and the table stores blue, green,
    // red, reserved: entry 100 has red 100 at offset 2 and green 155 at offset 1.
    if (c.dibBits == 8) {  // the colours are the display's
      EXPECT_EQ(dibColors(dib.get())[4 * 100 + 2], 100);
      EXPECT_EQ(dibColors(dib.get())[4 * 100 + 1], 155);
    }
    // Capturing must leave the surface unlocked and write nothing outside the buffer's guards.
    EXPECT_FALSE(d->work->isLocked());
    EXPECT_TRUE(d->work->guardsIntact());
  }
}

TEST(DibFromDC, FailuresLeaveNothingBehind) {
  Rig rig(8);
  DdDisplayPtr d = rig.init(DDSCL_NORMAL, 40, 30);
  DevDC* dc = nullptr;
  ASSERT_EQ(d->work->getDC(&dc), DD_OK);
  auto pal = d->dcPalette;
  // Each failure below is checked afterwards against this count, so every failed capture must drop
  // the references to the palette it took.
  long uses = pal.use_count();
  // No memory context: null without an error.
  rig.screen->plan().failGdi(DevGdiOp::CreateDC, {ERROR_NOT_ENOUGH_MEMORY});
  ExcClearFirstRaise();
  EXPECT_EQ(dibFromDC(dc, 0, 0, 4, 4, 8, pal), nullptr);
  EXPECT_EQ(ExcGetFirstRaise().code, 0);
  // No bitmap or no copy: the last error, or -253 without one; a failed read: -253.
  struct Fail {
    DevGdiOp op;
    uint32_t lastError;
    int code;
  } fails[] = {{DevGdiOp::CreateBitmap, ERROR_NOT_ENOUGH_MEMORY, 8},
               {DevGdiOp::CreateBitmap, 0, ERR_OS},
               {DevGdiOp::BitBlt, ERROR_INVALID_PARAMETER, 87},
               {DevGdiOp::GetDIBits, ERROR_INVALID_PARAMETER, ERR_OS}};
  for (const Fail& f : fails) {
    rig.screen->plan().failGdi(f.op, {f.lastError});
    // excRun gives the code of the error that was raised, so each scripted last error is checked
    // as the raised code.
    int code = excRun([&] { dibFromDC(dc, 0, 0, 4, 4, 8, pal); });
    EXPECT_EQ(code, f.code);
  }
  EXPECT_EQ(pal.use_count(), uses);  // the memory context let the palette go
  ASSERT_EQ(d->work->releaseDC(dc), DD_OK);
  // A work surface that gives no context captures nothing.
  rig.screen->plan().script(DevOp::GetDC, DevTarget::any(), {DDERR_SURFACEBUSY});
  EXPECT_EQ(ddCaptureRect(d.get(), 0, 0, 4, 4, 8), nullptr);
  EXPECT_FALSE(d->work->isLocked());
}

}  // namespace
