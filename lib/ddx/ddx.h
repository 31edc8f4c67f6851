// The display record and what the base library does with it: builds its palettes and pixel
// table, sets and gets palette entries, lends out (and takes back) a device context on the work
// surface that carries the display's palette, origin and clip region, and brings back lost
// surfaces. The display library (display/) creates displays and draws with them;
// message boxes reach a display through ExcDisplay.
//
// A display draws through the memory display device (platform/memdev.h). Its lock is a recursive
// mutex taken when the mode has DD_MODE_SERIALIZE; it is held across calls only from ddLock to
// ddUnlock and from ddGetDC to ddReleaseDC.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "lib/exc/exc.h"
#include "lib/mem/mem.h"
#include "platform/memdev.h"

using kv::PalEntry;
using DdRect = kv::DevRect;  // {left, top, right, bottom}

// Mode flags; DDSCL_FULLSCREEN, DDSCL_NORMAL and DD_MODE_FLIP come with ExcDisplay. The low byte
// holds cooperative-level bits; the library's own bits are removed before the level is set.
constexpr uint32_t DDSCL_EXCLUSIVE = 0x10;
constexpr uint32_t DD_MODE_FLIPREQ = 0x40;
constexpr uint32_t DD_MODE_SYSMEM_WORK = 0x1000000;
constexpr uint32_t DD_MODE_SERIALIZE = 0x4000000;
constexpr uint32_t DD_MODE_SETMODE = 0x8000000;
constexpr uint32_t DD_MODE_SYSMEM_SPARE = 0x10000000;
constexpr uint32_t DD_MODE_NOPRIMARY = 0x20000000;
constexpr uint32_t DD_MODE_LEVEL_MASK = 0xC0FFFFFF;

// State flags, set by a mode set.
constexpr uint32_t DD_STATE_READY = 0x1;
constexpr uint32_t DD_STATE_HWBLT = 0x2;
constexpr uint32_t DD_STATE_HWFILL = 0x4;
constexpr uint32_t DD_STATE_HWSTRETCH = 0x8;
constexpr uint32_t DD_STATE_SOFTMOVE = 0x10;
constexpr uint32_t DD_STATE_OVERLAY = 0x20;
constexpr uint32_t DD_STATE_OVERLAYSTRETCH = 0x40;
constexpr uint32_t DD_STATE_OVERLAYFREE = 0x80;
constexpr uint32_t DD_STATE_SUSPENDED = 0x100;
constexpr uint32_t DD_STATE_GAMMA = 0x400;
constexpr uint32_t DD_STATE_DEEPSCREEN = 0x800;
constexpr uint32_t DD_STATE_KEEPDRAWING = 0x1000;

// The display's lock: a recursive mutex that also tells how deep its owner holds it (tests check
// that every operation gives back what it took).
class DdMutex {
 public:
  void lock() {
    m_.lock();
    ++depth_;
  }
  bool try_lock() {
    if (!m_.try_lock()) return false;
    ++depth_;
    return true;
  }
  void unlock() {
    --depth_;
    m_.unlock();
  }
  // Holds of the calling thread when it owns the lock; 0 when the lock is free.
  int depth() const { return depth_; }

 private:
  std::recursive_mutex m_;
  int depth_ = 0;  // changed only by the owner
};

// LOGPALETTE buffers: u16 version 0x300, u16 count, 256 entries.
constexpr size_t DD_LOGPALETTE_SIZE = 4 + 4 * 256;

// The display context: one device bound to one window, with a primary surface (or none), the
// work surface every primitive draws into, an optional flip chain, the palettes and the tables
// that turn palette indices into pixels of deeper screens. Owned by whoever created it (ddCreate)
// and freed by ddDestroy.
struct DdDisplay final : ExcDisplay {
  std::shared_ptr<kv::DevGdiPalette> logPalette;  // built from the display palette
  kv::DevWindow* window = nullptr;                // where it presents; the clipper's window
  uint32_t modeFlags = 0;  // DDSCL_ and DD_MODE_ bits
  uint32_t state = 0;      // DD_STATE_ bits
  int32_t originX = 0, originY = 0;  // added to every coordinate given to the primitives
  int32_t workWidth = 0, workHeight = 0;
  int32_t workDepth = 0;    // 8, 16, 24 or 32
  int32_t screenDepth = 0;  // 0 without a primary surface
  int32_t workPixelBytes = 0;
  std::shared_ptr<kv::DevDraw> draw;  // the driver object
  std::shared_ptr<kv::DevSurface> primary;
  std::shared_ptr<kv::DevClipper> clipper;
  std::shared_ptr<kv::DevPalette> palette;  // 256 entries
  std::shared_ptr<kv::DevSurface> work;
  std::shared_ptr<kv::DevSurface> spare;  // added by an attached scene
  std::shared_ptr<kv::DevSurface> back;   // flip chain's back buffer when the work surface is apart
  // The work surface as a top-down DIB: 40-byte header, then the indices 0..255 as u16 entries.
  uint8_t workInfo[40 + 4 * 256] = {};
  uint8_t* lockedBits = nullptr;  // while ddLock holds the work surface
  int32_t lockedPitch = 0;
  std::shared_ptr<kv::DevSurface> lockedSurface;  // the surface ddLock locked
  bool lockedSerial = false;                       // ddLock kept the display's lock
  // The device context handed out by ddGetDC: where it was stored, its surface, the palette it
  // had before, and whether ddGetDC took the lock for it.
  kv::DevDC** dcOut = nullptr;
  std::shared_ptr<kv::DevSurface> dcSurface;
  std::shared_ptr<kv::DevGdiPalette> dcOldPalette;
  bool dcLocked = false;
  kv::DevDC** dcRetake = nullptr;  // where a DC released for a message box goes back
  DdRect clip;                     // the primitives' clip
  std::unique_ptr<kv::DevRegion> clipRegion;  // the same for device contexts; null: no clip
  int32_t rop = 0;                 // 7: XOR
  uint32_t lineFlags = 0;          // bit 0: a dash pattern is set
  uint32_t linePattern = 0;        // -1: solid
  int32_t lineBkColor = 0;         // -1: gaps untouched
  int32_t sceneCopy = 0;           // an attached scene exchanged the work and spare surfaces
  std::shared_ptr<kv::DevGdiPalette> dcPalette;  // selected into device contexts
  // Pixel value of each palette index: u16 on 16-bit displays, u32 on 24- and 32-bit ones.
  MemPtr<uint16_t> pixel16;
  MemPtr<uint32_t> pixel32;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  int32_t redShift = 0, greenShift = 0, blueShift = 0;
  MemPtr<uint8_t> rgb565;  // nearest index of each 5-6-5 colour; null unless made
  std::shared_ptr<kv::DevGdiPalette> nearestPalette;
  DdMutex lock;
  int32_t vblankRequest = 0;

  // What message boxes need (lib/exc).
  unsigned mode() const override { return modeFlags; }
  void clearMode(unsigned bits) override { modeFlags &= ~bits; }
  void setCooperativeLevel(unsigned level) override;
  void restoreDisplayMode() override;
  bool holdsDc() const override { return dcOut != nullptr; }
  void releaseDc() override;
  void retakeDc() override;
  void palGetEntries(unsigned char (*entries)[4], int first, int count) override;
  void palSetEntries(const unsigned char (*entries)[4], int first, int count) override;
  void setPalette(const unsigned char (*entries)[4], int first, int count) override;
};

// Suspended for drawing: DD_STATE_SUSPENDED set and DD_STATE_KEEPDRAWING clear.
inline bool ddSuspended(const DdDisplay* d) {
  return (d->state & (DD_STATE_SUSPENDED | DD_STATE_KEEPDRAWING)) == DD_STATE_SUSPENDED;
}

// Holds the display's lock for a scope when the display serialises. `keep` leaves it held past
// the scope (ddLock, ddGetDC), for ddUnlock or ddReleaseDC to give back.
class DdSerial {
 public:
  explicit DdSerial(DdDisplay* d) : d_((d->modeFlags & DD_MODE_SERIALIZE) != 0 ? d : nullptr) {
    if (d_ != nullptr) d_->lock.lock();
  }
  ~DdSerial() {
    if (d_ != nullptr) d_->lock.unlock();
  }
  DdSerial(const DdSerial&) = delete;
  DdSerial& operator=(const DdSerial&) = delete;
  bool holds() const { return d_ != nullptr; }
  bool keep() {
    bool held = d_ != nullptr;
    d_ = nullptr;
    return held;
  }

 private:
  DdDisplay* d_;
};

// The rows of the palette range a caller may set: [first, first + count) cut to the table, and
// on a windowed palette screen to 10..245 (the system keeps the rest); `skip` caller entries are
// passed over. False when nothing is left.
bool ddPalRange(const DdDisplay* d, int* first, int* count, int* skip);

// Builds the pixel table from `count` entries for indices first.. (entries[0] is index first):
// u16 on 16-bit displays, u32 on deeper ones, following the screen, or the work surface when
// there is no primary surface; nothing on 8-bit displays. 0, or -2 (not raised) when the table
// cannot be allocated.
int ddPalXlatBuild(DdDisplay* d, const PalEntry* entries, int first, int count);
// Rebuilds the logical and DC palettes, the nearest-colour palette and the pixel table from the
// display palette (or the system palette) with the caller's range over it. 1, or 0 when a GDI
// palette cannot be made; a pixel table that cannot be allocated raises -2.
int ddPalBuild(DdDisplay* d, uint8_t* logPalette, const PalEntry* entries, int first, int count);
// Replaces the palette: 0 or an error (returned).
int ddSetPalette(DdDisplay* d, const PalEntry* entries, int first, int count);
// Changes a range of entries (palette animation): 0 or an error (returned).
int ddPalSetEntries(DdDisplay* d, const PalEntry* entries, int first, int count, int waitVBlank);
// Reads entries of the display palette: the device's result, or -81 without a palette.
int ddPalGetEntries(DdDisplay* d, PalEntry* out, int first, int count);
// The same with PC_EXPLICIT entries replaced by the physical palette entry they name.
int ddPalGetEntriesSys(DdDisplay* d, PalEntry* out, int first, int count);

// Hands out a device context of the work surface in *out with the DC palette, the origin and the
// clip region; the display's lock (when it serialises) stays held until ddReleaseDC. 0, or
// raises (-81 without a work surface; the device's result when the surface refuses 40,000
// times), leaving *out null and the lock released.
int ddGetDC(DdDisplay* d, kv::DevDC** out);
// Takes the context back; 0, or raises the device's final result. A null DC or no DC out: 0.
int ddReleaseDC(DdDisplay* d, kv::DevDC* dc);

// Restores the primary, work, spare and back-buffer surfaces that exist, recreating the work and
// spare surfaces made under another screen mode; the result of the last step.
kv::HResult ddRestore(DdDisplay* d);
// Replaces the work (workFlag 1) or spare surface by a new off-screen surface of the work size;
// the device's result.
kv::HResult ddSurfRecreate(DdDisplay* d, int workFlag);
// DD_STATE_HWBLT from the work surface's memory and the driver's caps.
void ddUpdateHwBlt(DdDisplay* d);

// For tests: the allocator of pixel tables (memCalloc by default); returns the previous one.
using DdTableAlloc = void* (*)(size_t size);
DdTableAlloc ddSetTableAlloc(DdTableAlloc alloc);
