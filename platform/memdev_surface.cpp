// Surfaces of the memory display device: creation, locks, fills, copies, flips, lost surfaces.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/memdev.h"

namespace kv {

namespace {

// Ids are handed out in construction order starting at 1, and the counter is atomic so that
// surfaces created on different threads still get distinct ids.
std::atomic<uint32_t> g_nextId{1};

// Only a non-empty rectangle that lies wholly within `bounds` passes, so a zero-size lock or blt
// rectangle is rejected as invalid rather than treated as a no-op.
bool inside(const DevRect& r, const DevRect& bounds) {
  return !r.empty() && r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
         r.bottom <= bounds.bottom;
}

// A row of `n` bytes filled with a pixel value repeated (48 bytes hold whole pixels of every
// depth), or XORed with it.
struct Pattern {
  uint8_t bytes[48];
  // Byte i takes byte (i % pixelBytes) of the value, low byte first; for example, 0x00112233 with
  // 3-byte pixels gives 33 22 11 repeated sixteen times. Since 48 is divisible by 1, 2, 3 and 4,
  // the pattern ends on a pixel boundary.
  Pattern(uint32_t value, int pixelBytes) {
    for (int i = 0; i < 48; ++i)
      bytes[i] = static_cast<uint8_t>(value >> (8 * (i % pixelBytes)));
  }
  // Whole 48-byte blocks are written first and then a partial tail; every block starts on a pixel
  // boundary, so the tail is simply the head of the pattern (n = 150 gives three blocks and a
  // 6-byte tail).
  void fill(uint8_t* p, size_t n) const {
    size_t i = 0;
    for (; i + 48 <= n; i += 48) std::memcpy(p + i, bytes, 48);
    std::memcpy(p + i, bytes, n - i);
  }
  // Rows of 2- and 4-byte pixels: four bytes of the pattern at a time, through the C library's
  // wide fill (4-byte wide characters here), which runs at memset's speed.
  void fillWords(uint8_t* p, size_t n) const {
    // The first four pattern bytes are reinterpreted as one wchar_t, so the build stops on a
    // platform whose wchar_t is not 4 bytes.
    static_assert(sizeof(wchar_t) == 4);
    wchar_t word;
    // With 2-byte pixels, these four bytes hold two copies of the pixel, so each word written
    // still lands on pixel boundaries.
    std::memcpy(&word, bytes, 4);
    size_t words = n / 4;
    std::wmemset(reinterpret_cast<wchar_t*>(p), word, words);
    // The remaining n % 4 bytes come from the pattern's start; for example, three 2-byte pixels
    // give n = 6, one word and a 2-byte tail.
    std::memcpy(p + 4 * words, bytes, n - 4 * words);
  }
  // Uses the same block-then-tail walk as fill, XORing each destination byte with the pattern so
  // that a second pass restores the original.
  void xorIn(uint8_t* p, size_t n) const {
    size_t i = 0;
    for (; i + 48 <= n; i += 48)
      for (size_t k = 0; k < 48; ++k) p[i + k] ^= bytes[k];
    for (size_t k = 0; i + k < n; ++k) p[i + k] ^= bytes[k];
  }
};

// Copies one byte after another, never looking at the overlap: what a blitter without overlap
// handling does.
void naiveCopy(uint8_t* dst, const uint8_t* src, size_t n) {
  // Volatile accesses must each happen in program order, so the compiler cannot turn this loop
  // into memmove; an overlapping forward copy then rereads bytes it has already written.
  volatile uint8_t* d = dst;
  const volatile uint8_t* s = src;
  for (size_t i = 0; i < n; ++i) d[i] = s[i];
}

}  // namespace

// madeIn_ records the screen mode at creation; restore later compares it with the current mode.
// Registration lets the screen reach every live surface.
DevSurface::DevSurface(std::shared_ptr<DevScreen> screen, std::shared_ptr<DevBuffer> buffer,
                       uint32_t caps)
    : screen_(std::move(screen)),
      buffer_(std::move(buffer)),
      id_(g_nextId.fetch_add(1)),
      caps_(caps),
      madeIn_(screen_->mode()) {
  screen_->registerSurface(this);
}

// Gives back whatever video memory this surface was charged (videoBytes_ is set only where memory
// was taken) and keeps the palette's primary-holder count in step with setPalette.
DevSurface::~DevSurface() {
  screen_->unregisterSurface(this);
  screen_->giveVideoMemory(videoBytes_);
  if (palette_ && isPrimary()) --palette_->onPrimary_;
}

// Takes one of two paths: a primary surface shares the screen's frame buffer and may get one
// flipping back buffer, while any other request becomes an off-screen plain surface in video or
// system memory. On failure, *out stays empty.
HResult DevDraw::createSurface(const DevSurfaceDesc& desc, std::shared_ptr<DevSurface>* out) {
  out->reset();
  // The screen's fault hook can fail the call before any other check runs.
  if (HResult r = screen_->fault(DevOp::CreateSurface, nullptr); r != DD_OK) return r;
  DevFormat screenFormat = screen_->format();
  if ((desc.caps & DDSCAPS_PRIMARYSURFACE) != 0) {
    bool flip = (desc.caps & DDSCAPS_FLIP) != 0;
    std::shared_ptr<DevSurface> back;
    if (flip) {
      // A flipping primary must be complex with exactly one back buffer, and it may only be
      // created by the draw object that holds exclusive mode.
      if ((desc.caps & DDSCAPS_COMPLEX) == 0 || desc.backBuffers != 1) return DDERR_INVALIDPARAMS;
      if (screen_->exclusiveOwner() != this) return DDERR_NOEXCLUSIVEMODE;
      DevMode m = screen_->mode();
      auto buffer = std::make_shared<DevBuffer>(m.width, m.height, screenFormat);
      // The charge is pitch times height in 64 bits; for example, a 2560-byte pitch over 1024 rows
      // is 2,621,440 bytes.
      uint64_t bytes = static_cast<uint64_t>(buffer->pitch()) * static_cast<uint64_t>(m.height);
      if (!screen_->takeVideoMemory(bytes)) return DDERR_OUTOFVIDEOMEMORY;
      back.reset(new DevSurface(screen_, std::move(buffer),
                                DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX |
                                    DDSCAPS_VIDEOMEMORY));
      // Set after construction so that the destructor returns exactly this amount.
      back->videoBytes_ = bytes;
    }
    uint32_t caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY |
                    (flip ? DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_FRONTBUFFER : 0);
    // The primary uses the screen's own frame buffer and is charged no video memory of its own.
    std::shared_ptr<DevSurface> s(new DevSurface(screen_, screen_->frameBuffer(), caps));
    s->back_ = std::move(back);
    *out = std::move(s);
    return DD_OK;
  }
  // These capabilities belong only to the primary chain and are refused on an ordinary surface.
  if ((desc.caps & (DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER | DDSCAPS_OVERLAY |
                    DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_FLIP)) != 0)
    return DDERR_INVALIDCAPS;
  if (desc.width <= 0 || desc.height <= 0 || desc.width > 16384 || desc.height > 16384)
    return DDERR_INVALIDPARAMS;
  DevFormat format = desc.hasFormat ? desc.format : screenFormat;
  if (format.bits != 8 && format.bits != 16 && format.bits != 24 && format.bits != 32)
    return DDERR_INVALIDPIXELFORMAT;
  auto buffer = std::make_shared<DevBuffer>(desc.width, desc.height, format);
  uint64_t bytes = static_cast<uint64_t>(buffer->pitch()) * static_cast<uint64_t>(desc.height);
  bool video = false;
  // Placement rules: an explicit system-memory request never uses video memory; an explicit video
  // request must match the screen format and fit, or fail; otherwise the surface goes to video
  // memory if the format matches and memory is free, and falls back to system memory if not.
  if ((desc.caps & DDSCAPS_SYSTEMMEMORY) == 0) {
    bool sameFormat = format == screenFormat;
    if ((desc.caps & DDSCAPS_VIDEOMEMORY) != 0) {
      if (!sameFormat) return DDERR_INVALIDPIXELFORMAT;
      if (!screen_->takeVideoMemory(bytes)) return DDERR_OUTOFVIDEOMEMORY;
      video = true;
    } else {
      video = sameFormat && screen_->takeVideoMemory(bytes);
    }
  }
  // The reported caps replace the requested memory flags with the actual placement.
  uint32_t caps = (desc.caps & ~(DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY)) |
                  DDSCAPS_OFFSCREENPLAIN | (video ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  std::shared_ptr<DevSurface> s(new DevSurface(screen_, std::move(buffer), caps));
  if (video) s->videoBytes_ = bytes;
  *out = std::move(s);
  return DD_OK;
}

HResult DevSurface::getDesc(DevSurfaceDesc* out) const {
  out->caps = caps_;
  out->width = width();
  out->height = height();
  out->hasFormat = true;
  out->format = format();
  out->backBuffers = back_ ? 1 : 0;
  out->pitch = buffer_->pitch();
  return DD_OK;
}

// A fault here also marks the surface lost. Primary and video-memory surfaces can only be restored
// in the mode they were made in. The primary takes up whatever frame buffer the screen holds now,
// and its back buffer is un-lost along with it.
HResult DevSurface::restore() {
  HResult r = screen_->fault(DevOp::Restore, this);
  if (r != DD_OK) {
    if (r == DDERR_SURFACELOST) lost_ = true;
    return r;
  }
  if (!lost_) return DD_OK;
  if ((isPrimary() || inVideoMemory()) && !(madeIn_ == screen_->mode())) return DDERR_WRONGMODE;
  lost_ = false;
  if (isPrimary()) buffer_ = screen_->frameBuffer();
  if (back_) back_->lost_ = false;
  return DD_OK;
}

// The outputs are cleared first so that every failure leaves null and 0. Only one lock may be held
// at a time; the pointer addresses the rectangle's top-left pixel, and the pitch is that of the
// whole buffer.
HResult DevSurface::lock(const DevRect* rect, uint32_t flags, uint8_t** bits, int32_t* pitch) {
  *bits = nullptr;
  *pitch = 0;
  HResult r = screen_->fault(DevOp::Lock, this);
  if (r == DDERR_SURFACELOST) lost_ = true;
  if (r != DD_OK) return r;
  if (lost_) return DDERR_SURFACELOST;
  if (isLocked()) return DDERR_SURFACEBUSY;
  DevRect area = rect != nullptr ? *rect : bounds();
  if (!inside(area, bounds())) return DDERR_INVALIDRECT;
  locked_ = true;
  // This is remembered so that unlock reports a primary change only for locks that could write.
  lockWrites_ = (flags & DDLOCK_READONLY) == 0;
  lockRect_ = area;
  *bits = buffer_->at(area.left, area.top);
  *pitch = buffer_->pitch();
  return DD_OK;
}

// On the primary, only the locked rectangle is logged as presented, and only after a writable
// lock.
HResult DevSurface::unlock() {
  if (!locked_) return DDERR_NOTLOCKED;
  locked_ = false;
  if (isPrimary() && lockWrites_) screen_->logPresent({DevPresent::Lock, lockRect_});
  return DD_OK;
}

// The checks run in a fixed order (fault, lost, busy, rectangle), so a lost surface reports lost
// even while it is locked.
HResult DevSurface::blt(const DevRect* dst, DevSurface* src, const DevRect* srcRect,
                        uint32_t flags, const DevBltFx* fx) {
  HResult r = screen_->fault(DevOp::Blt, this);
  if (r == DDERR_SURFACELOST) lost_ = true;
  if (r != DD_OK) return r;
  if (lost_ || (src != nullptr && src->lost_)) return DDERR_SURFACELOST;
  if (isLocked() || (src != nullptr && src->isLocked())) return DDERR_SURFACEBUSY;
  DevRect d = dst != nullptr ? *dst : bounds();
  if (d.empty()) return DDERR_INVALIDRECT;
  // Kept between calls: scenes restore and present many small rectangles a pass, each a blt.
  thread_local std::vector<DevRect> pieces;
  pieces.clear();
  // A clipped primary draws only the window's clip pieces of d, and d itself is not checked
  // against the surface bounds; any other destination must lie inside the surface.
  if (isPrimary() && clipper_ && clipper_->window() != nullptr) {
    pieces = clipper_->window()->clipList(&d);
  } else {
    if (!inside(d, bounds())) return DDERR_INVALIDRECT;
    pieces.push_back(d);
  }
  // The only raster operation accepted is PATINVERT, which becomes an XOR fill.
  if ((flags & DDBLT_COLORFILL) != 0) {
    if (fx == nullptr) return DDERR_INVALIDPARAMS;
    bool xorIn = (flags & DDBLT_ROP) != 0 && fx->rop == ROP_PATINVERT;
    if ((flags & DDBLT_ROP) != 0 && !xorIn) return DDERR_UNSUPPORTED;
    r = fill(d, fx->fillColor, xorIn, pieces);
  } else {
    // A copy needs a source and takes no raster operation. The source key is used only when
    // DDBLT_KEYSRC is passed and the source has a key.
    if (src == nullptr || (flags & DDBLT_ROP) != 0) return DDERR_INVALIDPARAMS;
    DevRect s = srcRect != nullptr ? *srcRect : src->bounds();
    if (!inside(s, src->bounds())) return DDERR_INVALIDRECT;
    if (!(src->format() == format())) return DDERR_INVALIDPIXELFORMAT;
    r = copyFrom(d, *src, s, (flags & DDBLT_KEYSRC) != 0 && src->hasKey_, pieces);
  }
  // The whole destination rectangle is logged, not the individual clip pieces.
  if (r == DD_OK && isPrimary()) screen_->logPresent({DevPresent::Blt, d});
  return r;
}

HResult DevSurface::fill(const DevRect& dst, uint32_t color, bool xorIn,
                         const std::vector<DevRect>& pieces) {
  (void)dst;
  int pb = format().bytes();
  // The colour is cut to the pixel depth, so 0x12345 on a 16-bit surface fills 0x2345.
  if (format().bits < 32) color &= (uint32_t{1} << format().bits) - 1;
  Pattern pattern(color, pb);
  for (const DevRect& p : pieces) {
    size_t n = static_cast<size_t>(p.width()) * static_cast<size_t>(pb);
    for (int32_t y = p.top; y < p.bottom; ++y) {
      uint8_t* row = buffer_->at(p.left, y);
      // One-byte pixels use memset, 3-byte pixels need the 48-byte pattern, and 2- and 4-byte
      // pixels take the wide fill.
      if (xorIn)
        pattern.xorIn(row, n);
      else if (pb == 1)
        std::memset(row, static_cast<int>(color), n);
      else if (pb == 3)
        pattern.fill(row, n);
      else
        pattern.fillWords(row, n);
    }
  }
  return DD_OK;
}

HResult DevSurface::copyFrom(const DevRect& d, DevSurface& src, const DevRect& s, bool keyed,
                             const std::vector<DevRect>& pieces) {
  const int pb = format().bytes();
  // Surfaces sharing one buffer (including a blt onto itself) count as a self-copy, where source
  // and destination may overlap.
  const bool self = src.buffer_ == buffer_;
  const bool naive = self && screen_->naiveSelfCopy();
  const bool stretch = d.width() != s.width() || d.height() != s.height();
  DevBuffer* from = src.buffer_.get();
  // A self-copy that must not see its own writes reads from a copy of the source, unless the
  // rows can simply be moved in the right order.
  std::unique_ptr<DevBuffer> copy;
  DevRect sr = s;
  // Stretched or keyed copies walk pixel by pixel, so an overlapping self-copy could read its own
  // output; the source rectangle is snapshotted first and sr is remapped to the snapshot's origin.
  if (self && !naive && (stretch || keyed)) {
    copy = std::make_unique<DevBuffer>(s.width(), s.height(), format());
    for (int32_t y = 0; y < s.height(); ++y)
      std::memcpy(copy->row(y), from->at(s.left, s.top + y),
                  static_cast<size_t>(s.width()) * static_cast<size_t>(pb));
    from = copy.get();
    sr = {0, 0, s.width(), s.height()};
  }
  for (const DevRect& p : pieces) {
    if (!stretch && !keyed) {
      // The piece's offset inside d maps back onto the source; for example, a piece at (10,5) in a
      // d starting at (0,0) reads from sr.left+10, sr.top+5.
      int32_t sx = sr.left + (p.left - d.left), sy = sr.top + (p.top - d.top);
      size_t n = static_cast<size_t>(p.width()) * static_cast<size_t>(pb);
      // When the destination rows lie below the source rows, copying from the bottom up reads each
      // source row before it is overwritten; memmove handles overlap within a row.
      bool upwards = self && !naive && p.top > sy;  // destination below: last row first
      for (int32_t i = 0; i < p.height(); ++i) {
        int32_t k = upwards ? p.height() - 1 - i : i;
        uint8_t* out = buffer_->at(p.left, p.top + k);
        const uint8_t* in = from->at(sx, sy + k);
        if (naive)
          naiveCopy(out, in, n);
        else if (self)
          std::memmove(out, in, n);
        else
          std::memcpy(out, in, n);
      }
      continue;
    }
    for (int32_t y = p.top; y < p.bottom; ++y) {
      // Nearest-neighbour scaling by truncation: a destination 4 rows high from a source 2 rows
      // high maps offsets 0,1,2,3 to source rows 0,0,1,1.
      int32_t yy = sr.top + static_cast<int32_t>(int64_t{y - d.top} * sr.height() / d.height());
      for (int32_t x = p.left; x < p.right; ++x) {
        int32_t xx = sr.left + static_cast<int32_t>(int64_t{x - d.left} * sr.width() / d.width());
        uint32_t v = from->pixel(xx, yy);
        // The key range is inclusive; matching source pixels leave the destination unchanged.
        if (keyed && v >= src.keyLow_ && v <= src.keyHigh_) continue;
        buffer_->setPixel(x, y, v);
      }
    }
  }
  return DD_OK;
}

// Target and flags are ignored. The contents of the front and back buffers are swapped row by row,
// so the primary keeps the screen's frame buffer; only width×bytes per row are swapped, leaving
// pitch padding untouched.
HResult DevSurface::flip(DevSurface* target, uint32_t flags) {
  (void)target;
  (void)flags;
  HResult r = screen_->fault(DevOp::Flip, this);
  if (r == DDERR_SURFACELOST) lost_ = true;
  if (r != DD_OK) return r;
  if (!isPrimary() || !back_) return DDERR_NOTFLIPPABLE;
  if (lost_ || back_->lost_) return DDERR_SURFACELOST;
  if (isLocked() || back_->isLocked()) return DDERR_SURFACEBUSY;
  size_t n = static_cast<size_t>(width()) * static_cast<size_t>(format().bytes());
  for (int32_t y = 0; y < height(); ++y)
    std::swap_ranges(buffer_->row(y), buffer_->row(y) + n, back_->buffer_->row(y));
  screen_->logPresent({DevPresent::Flip, bounds()});
  return DD_OK;
}

// Only the back buffer can be found, and only when BACKBUFFER is among the requested caps.
HResult DevSurface::getAttachedSurface(uint32_t caps, std::shared_ptr<DevSurface>* out) {
  out->reset();
  if (!back_ || (caps & DDSCAPS_BACKBUFFER) == 0) return DDERR_NOTFOUND;
  *out = back_;
  return DD_OK;
}

// An overlay key requires an overlay surface, and at least one key kind must be named. The range
// low..high is inclusive, and once set here the key is never cleared.
HResult DevSurface::setColorKey(uint32_t flags, uint32_t low, uint32_t high) {
  if (HResult r = screen_->fault(DevOp::SetColorKey, this); r != DD_OK) return r;
  if ((flags & DDCKEY_SRCOVERLAY) != 0 && (caps_ & DDSCAPS_OVERLAY) == 0)
    return DDERR_INVALIDPARAMS;
  if ((flags & (DDCKEY_SRCBLT | DDCKEY_SRCOVERLAY)) == 0) return DDERR_INVALIDPARAMS;
  hasKey_ = true;
  keyLow_ = low;
  keyHigh_ = high;
  return DD_OK;
}

// The stored range is returned even when no key is set; the return value tells whether it applies.
bool DevSurface::colorKey(uint32_t* low, uint32_t* high) const {
  *low = keyLow_;
  *high = keyHigh_;
  return hasKey_;
}

// A palette can be attached only to an indexed format, while null detaches on any format.
// onPrimary_ counts the primaries holding the palette and is kept in step with the destructor; the
// screen realizes the palette only for the primary.
HResult DevSurface::setPalette(std::shared_ptr<DevPalette> palette) {
  if (palette && !format().indexed()) return DDERR_INVALIDPIXELFORMAT;
  if (palette_ && isPrimary()) --palette_->onPrimary_;
  palette_ = std::move(palette);
  if (palette_ && isPrimary()) {
    ++palette_->onPrimary_;
    screen_->realize(*palette_);
  }
  return DD_OK;
}

HResult DevSurface::setClipper(std::shared_ptr<DevClipper> clipper) {
  clipper_ = std::move(clipper);
  return DD_OK;
}

// Only one device context can exist at a time, and none while the surface is locked. The context
// draws into the same buffer.
HResult DevSurface::getDC(DevDC** out) {
  *out = nullptr;
  HResult r = screen_->fault(DevOp::GetDC, this);
  if (r == DDERR_SURFACELOST) lost_ = true;
  if (r != DD_OK) return r;
  if (lost_) return DDERR_SURFACELOST;
  if (dc_) return DDERR_DCALREADYCREATED;
  if (locked_) return DDERR_SURFACEBUSY;
  dc_ = std::make_unique<DevDC>(screen_, buffer_);
  *out = dc_.get();
  return DD_OK;
}

// The argument must be the context handed out. Because a context's drawing area is not tracked,
// the whole primary is logged as presented.
HResult DevSurface::releaseDC(DevDC* dc) {
  HResult r = screen_->fault(DevOp::ReleaseDC, this);
  if (r == DDERR_SURFACELOST) lost_ = true;
  if (r != DD_OK) return r;
  if (!dc_ || dc != dc_.get()) return DDERR_INVALIDPARAMS;
  dc_.reset();
  if (isPrimary()) screen_->logPresent({DevPresent::Lock, bounds()});
  return DD_OK;
}

}  // namespace kv
