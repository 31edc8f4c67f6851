/*
 * Copies a rectangle of a device context into a new DIB. ddCaptureRect borrows the work surface's
 * device context and selects the display's palette into it. dibFromDC then blits the area into a
 * compatible memory bitmap and reads it back as device-independent bits. Both use small structs
 * whose destructors put selected objects back and release the context on every way out, exceptions
 * included. A missing work surface or a failed getDC gives null without raising; later failures
 * are raised through excGuard.
 */
#include "display/ddcapture.h"

namespace {

// Raises the device's last error code, or ERR_OS when the device reports 0, so a raise never
// carries code 0.
[[noreturn]] void raiseLastError(const char* file, int line) {
  uint32_t error = kv::devLastError();
  ExcThrow(error != 0 ? static_cast<int>(error) : ERR_OS, file, line);
}

}  // namespace

Dib* dibFromDC(kv::DevDC* dc, int32_t x, int32_t y, int32_t width, int32_t height, int depth,
               std::shared_ptr<kv::DevGdiPalette> palette) {
  return excGuard(EXC_HERE, "dibFromDC", [&]() -> Dib* {
    std::unique_ptr<kv::DevDC> memory = dc->createCompatibleDC();
    // A failed memory context returns null, while a failed bitmap or blit raises.
    if (!memory) return nullptr;
    std::shared_ptr<kv::DevBitmap> bitmap = dc->createCompatibleBitmap(width, height);
    if (!bitmap) raiseLastError(EXC_HERE);
    // The memory context gets its old objects back on every way out.
    struct Selected {
      kv::DevDC* dc;
      std::shared_ptr<kv::DevGdiPalette> palette;
      std::shared_ptr<kv::DevBitmap> bitmap;
      bool withPalette;
      ~Selected() {
        dc->selectBitmap(std::move(bitmap));
        if (withPalette) dc->selectPalette(std::move(palette), false);
      }
    } selected{memory.get(), nullptr, nullptr, palette != nullptr};
    if (palette) selected.palette = memory->selectPalette(palette, false);
    selected.bitmap = memory->selectBitmap(bitmap);
    if (!memory->bitBlt(0, 0, width, height, *dc, x, y, kv::ROP_SRCCOPY)) raiseLastError(EXC_HERE);
    // With depth 0, the context's planes times bits per pixel decide; 1 plane at 32 bits gives a
    // 32-bit DIB. Any result up to 8 becomes an 8-bit DIB.
    int bits = depth != 0 ? depth
                          : memory->getDeviceCaps(kv::GDI_PLANES) *
                                memory->getDeviceCaps(kv::GDI_BITSPIXEL);
    DibPtr dib;
    if (bits <= 8)
      dib.reset(dibCreate(width, height, 8, 256, 1));
    else if (bits == 16)
      dib.reset(dibCreate(width, height, 16, 3, 1));
    else
      dib.reset(dibCreate(width, height, bits, 0, 1));
    if (memory->getDIBits(*bitmap, 0, static_cast<uint32_t>(height), dibBits(dib.get()),
                          dibBytes(dib.get()), kv::DIB_RGB_COLORS) == 0)
      EXC_THROW(ERR_OS);
    return dib.release();
  });
}

Dib* ddCaptureRect(DdDisplay* d, int32_t x, int32_t y, int32_t width, int32_t height, int depth) {
  if (!d->work) return nullptr;
  std::shared_ptr<kv::DevSurface> surface = d->work;
  kv::DevDC* dc = nullptr;
  if (surface->getDC(&dc) != kv::DD_OK) return nullptr;
  struct Release {
    kv::DevSurface* s;
    kv::DevDC* dc;
    std::shared_ptr<kv::DevGdiPalette> old;
    ~Release() {
      dc->selectPalette(std::move(old), true);
      s->releaseDC(dc);
    }
  } release{surface.get(), dc, dc->selectPalette(d->dcPalette, true)};
  return excGuard(EXC_HERE, "ddCaptureRect", [&]() -> Dib* {
    return dibFromDC(dc, x, y, width, height, depth, d->dcPalette);
  });
}
